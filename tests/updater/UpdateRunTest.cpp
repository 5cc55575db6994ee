#include "updater/UpdateRun.h"

#include "ScriptedDialogs.h"
#include "UpdaterFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace tv;
using tv::test::ScriptedDialogs;
using tv::test::UpdaterFixture;

// The update run driven without any window.
class UpdateRunTest : public QObject {
    Q_OBJECT

    UpdaterFixture f;

    // What the run reported, in order.
    struct Recorder {
        QStringList status, version, progress;
        QList<bool> gauge;
        explicit Recorder(UpdateRun& run)
        {
            connect(&run, &UpdateRun::statusTextChanged, &run, [this](const QString& t) { status << t; });
            connect(&run, &UpdateRun::versionTextChanged, &run, [this](const QString& t) { version << t; });
            connect(&run, &UpdateRun::progressTextChanged, &run, [this](const QString& t) { progress << t; });
            connect(&run, &UpdateRun::gaugeVisibleChanged, &run, [this](bool v) { gauge << v; });
        }
    };

    static void runToEnd(UpdateRun& run)
    {
        QSignalSpy done(&run, &UpdateRun::finished);
        QVERIFY(run.start());
        QVERIFY(done.wait(30000));
    }

private slots:
    void init() { f.init(); }
    void cleanup() { f.cleanup(); }

    void withoutArgumentsNothingRuns()
    {
        f.startServer();
        UpdateRun run({}, f.path("updater"), f.timings());
        Recorder seen(run);
        QVERIFY(!run.start());
        QTest::qWait(100);
        QCOMPARE(seen.version, QStringList{"Error: Please check the online updates from the application it self."});
        QVERIFY(!run.isFinished());
        QCOMPARE(f.server->connectionCount(), 0);
        QVERIFY(run.requestClose());
    }

    void appliesUpdateReportingEachStep()
    {
        const QByteArray zip = f.zipOf({{"vanedesk", "new program", 0755}});
        f.startServer();
        f.publish(zip, f.latestFor(zip));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::Yes;
        UpdateRun run(f.arguments(), f.path("updater"), f.timings());
        run.isProgramRunning = [](const QString&) { return false; };
        Recorder seen(run);
        runToEnd(run);
        QCOMPARE(run.outcome(), QStringLiteral("Done! Updates have been applied successfully."));
        QCOMPARE(f.read(f.path("vanedesk")), QByteArray("new program"));
        QCOMPARE(
            seen.status,
            (QStringList{"Checking for updates ...", "Check Server for program updates, please wait ...",
                         "Connected with the server ...", "", "New version available: 2.0.0.0",
                         "Downloading updates, Please wait ...", "Applying the new updates, Please wait ...", ""}));
        QCOMPARE(seen.version.first(), QStringLiteral("Checking for updates ..."));
        QCOMPARE(seen.version.at(1), QStringLiteral("Current Version: 1.0.0.1, New version: 2.0.0.0, Size: 0 KB "));
        QCOMPARE(seen.version.last(), run.outcome());
        QCOMPARE(seen.progress.last(), QString());
        QVERIFY(!run.isBusy());
        QVERIFY(run.linkAddress().isEmpty());
        QVERIFY(run.requestClose());
        QCOMPARE(dialogs.asked.size(), 1);
    }

    void closingDuringRunAsksAndCancels()
    {
        const QByteArray archive(1048576, 'a');
        f.server->chunkSize = 16384;
        f.server->chunkIntervalMs = 10;
        f.startServer();
        f.publish(archive, f.latestFor(archive));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::Yes;
        UpdateRun run(f.arguments(), f.path("updater"), f.timings());
        bool asked = false;
        bool closeAllowed = false;
        connect(&run, &UpdateRun::progressTextChanged, this, [&](const QString& t) {
            if (!asked && t.contains(" 256 /")) {
                asked = true;
                QTimer::singleShot(0, &run, [&] { closeAllowed = run.requestClose(); });
            }
        });
        runToEnd(run);
        QVERIFY(closeAllowed);
        QCOMPARE(dialogs.messageTexts(), QStringList{"Are you sure you want to Cancel Program Update?"});
        QVERIFY(run.outcome().startsWith("Error: "));
        QCOMPARE(f.read(f.path("vanedesk")), QByteArray("old program"));
    }
};

QTEST_GUILESS_MAIN(UpdateRunTest)
#include "UpdateRunTest.moc"
