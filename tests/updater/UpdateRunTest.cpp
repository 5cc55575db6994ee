/*
 * Drives an UpdateRun against a fake FTP server and checks what it reports and what it leaves on
 * disk. The fixture member gives each test a fresh program folder and server. A test starts the
 * server, publishes an archive with its latest.txt and signature, scripts the dialog answers, then
 * builds the run and waits for its finished signal. The checks pair the outcome text with the
 * content of the program file, so a refused or cancelled update must also have left "old program"
 * in place. Listeners have to be connected before the run starts, or they miss the first texts.
 */
#include "updater/UpdateRun.h"

#include "ScriptedDialogs.h"
#include "SizeHidingRelay.h"
#include "UpdaterFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace tv;
using tv::test::ScriptedDialogs;
using tv::test::SizeHidingRelay;
using tv::test::UpdaterFixture;

// The update run driven without any window.
class UpdateRunTest : public QObject {
    Q_OBJECT

    UpdaterFixture f;

    // What the run reported, in order.
    struct Recorder {
        // Order is kept within each list but not between them: a status text and a version text
        // can't be compared for which came first.
        QStringList status, version, progress;
        QList<bool> gauge;
        explicit Recorder(UpdateRun& run)
        {
            // The lambdas hold this recorder's address, so it must stay where it is for as long as
            // the run emits. Passing the run as context drops the connections with it.
            connect(&run, &UpdateRun::statusTextChanged, &run, [this](const QString& t) { status << t; });
            connect(&run, &UpdateRun::versionTextChanged, &run, [this](const QString& t) { version << t; });
            connect(&run, &UpdateRun::progressTextChanged, &run, [this](const QString& t) { progress << t; });
            connect(&run, &UpdateRun::gaugeVisibleChanged, &run, [this](bool v) { gauge << v; });
        }
    };

    // wait() counts signals that arrive while it waits, so finished has to come after start() has
    // returned; one emitted inside start() would end in the 30 second timeout. A failed QVERIFY
    // leaves just this helper: the test is marked failed, but the caller's next lines still run.
    static void runToEnd(UpdateRun& run)
    {
        QSignalSpy done(&run, &UpdateRun::finished);
        QVERIFY(run.start());
        QVERIFY(done.wait(30000));
    }

private slots:
    void init() { f.init(); }
    void cleanup() { f.cleanup(); }

    // With an empty argument list start() must return false, explain itself in the version text
    // and leave the network alone. Such a run counts as not finished, yet it may be closed at
    // once.
    void withoutArgumentsNothingRuns()
    {
        f.startServer();
        UpdateRun run({}, f.path("updater"), f.options());
        Recorder seen(run);
        QVERIFY(!run.start());
        // Lets the event loop turn for 100 ms, so that a connection queued by start() would show
        // up in the count below.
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
        UpdateRun run(f.arguments(), f.path("updater"), f.options());
        // Replaces the check for a running program, so the result doesn't depend on the processes
        // of the test machine.
        run.isProgramRunning = [](const QString&) { return false; };
        Recorder seen(run);
        runToEnd(run);
        QCOMPARE(run.outcome(), QStringLiteral("Done! Updates have been applied successfully."));
        QCOMPARE(f.read(f.path("vanedesk")), QByteArray("new program"));
        // The whole list is compared, so an added, missing or reordered status text fails here.
        // The empty entries are the moments when the text is cleared.
        QCOMPARE(
            seen.status,
            (QStringList{"Checking for updates ...", "Check Server for program updates, please wait ...",
                         "Connected with the server ...", "", "New version available: 2.0.0.0",
                         "Downloading updates, Please wait ...", "Applying the new updates, Please wait ...", ""}));
        QCOMPARE(seen.version.first(), QStringLiteral("Checking for updates ..."));
        // The archive holds one 11-byte program and is far smaller than 1024 bytes, which is shown
        // as 0 KB.
        QCOMPARE(seen.version.at(1), QStringLiteral("Current Version: 1.0.0.1, New version: 2.0.0.0, Size: 0 KB "));
        QCOMPARE(seen.version.at(2),
                 QStringLiteral("Current Version: 1.0.0.1, New version: 2.0.0.0, Size: 0 KB (signed: 2.0.0.0)"));
        QCOMPARE(seen.version.last(), run.outcome());
        QCOMPARE(seen.progress.last(), QString());
        QVERIFY(!run.isBusy());
        QVERIFY(run.linkAddress().isEmpty());
        QVERIFY(run.requestClose());
        // Counted after requestClose(), so the one question is the one answered during the run;
        // closing a finished run asks nothing.
        QCOMPARE(dialogs.asked.size(), 1);
    }

    // A server sending more than it announced is cut off at the announced
    // size (with a margin) or at the ceiling, before the bytes reach the disk,
    // also when it does not tell the size before sending.
    void downloadStopsAtAnnouncedSize_data()
    {
        // Each row sets the size written in latest.txt, the ceiling for the run, whether the
        // server's size answer is hidden, and the error expected. The archive itself is the same
        // in all rows.
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<qint64>("ceiling");
        QTest::addColumn<bool>("hideSize");
        QTest::addColumn<QString>("outcome");
        const QString announcedText =
            "Error: The update archive is larger than the 100000 bytes the server announced; the download was stopped.";
        const QString ceilingText =
            "Error: The update archive is larger than the 200000 bytes an update may have; the download was stopped.";
        // The message names the announced 100000 bytes without the margin, although the transfer
        // may go on until the margin is used up too.
        QTest::newRow("far more than announced") << qint64(100000) << DefaultMaxArchiveBytes << false << announcedText;
        QTest::newRow("far more than announced, size not told")
            << qint64(100000) << DefaultMaxArchiveBytes << true << announcedText;
        // Here the announced size plus the margin is expected to reach the 200000 ceiling, so the
        // error names the ceiling. By the limit formula in the test, a margin under 20000 would
        // make the announced size the lower limit.
        QTest::newRow("announced, but beyond the ceiling") << qint64(180000) << qint64(200000) << false << ceilingText;
        QTest::newRow("beyond the ceiling, size not told") << qint64(180000) << qint64(200000) << true << ceilingText;
        // 300000 is above 200000 before a byte is fetched, so this row expects a refusal from
        // latest.txt alone.
        QTest::newRow("announcing more than the ceiling")
            << qint64(300000) << qint64(200000) << false
            << "Error: The server announces an update archive of 300000 bytes, more than the 200000 bytes an update "
               "may have.";
    }
    void downloadStopsAtAnnouncedSize()
    {
        QFETCH(qint64, announced);
        QFETCH(qint64, ceiling);
        QFETCH(bool, hideSize);
        QFETCH(QString, outcome);
        // 4 << 20 gives 4194304 bytes, many times the largest announced size of 300000. The
        // content is no zip, so the run has to end before it tries to unpack it.
        const QByteArray archive(4 << 20, 'a');
        f.server->chunkSize = 16384;
        f.startServer();
        // The relay needs the port of the server, so it's built after startServer().
        SizeHidingRelay relay(f.server->port());
        if (hideSize) {
            QVERIFY(relay.start());
            // Overwrites the settings file that startServer() wrote, so the run connects to the
            // relay instead of the server.
            f.writeUpdateSettings(relay.hostText());
        }
        // The third line carries the announced size, chosen apart from the real archive size; the
        // fourth is the manual address that linkAddress() must return after the error.
        f.publish(archive, "2.0.0.0\r\nnotes\r\n" + QByteArray::number(announced) + "\r\nhttps://example.com/m\r\n");
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::Yes;
        UpdateRunOptions options = f.options();
        options.maxArchiveBytes = ceiling;
        UpdateRun run(f.arguments(), f.path("updater"), options);
        run.isProgramRunning = [](const QString&) { return false; };
        int mostKb = 0;
        connect(&run, &UpdateRun::gaugeValueChanged, this, [&](int kb) { mostKb = qMax(mostKb, kb); });
        runToEnd(run);
        QCOMPARE(run.outcome(), outcome);
        // The gauge counts in KB, so the byte limit is divided by 1024. With a ceiling of 200000
        // the gauge may show 195 at most.
        const qint64 limit = qMin(announced + ArchiveSizeMargin, ceiling);
        QVERIFY2(mostKb <= limit / 1024, qPrintable(QString::number(mostKb)));
        // The closing $ keeps requests for updates.zip.sig out of the list, so fetching the
        // signature doesn't count as asking for the archive.
        const QStringList asked = f.server->commandsSeen().filter(QRegularExpression("^(SIZE|RETR) .*updates\\.zip$"));
        if (announced > ceiling)
            QVERIFY(asked.isEmpty());
        if (hideSize)
            QVERIFY(mostKb > 0); // the transfer ran until the limit
        QVERIFY(!QFile::exists(run.localArchivePath()));
        QCOMPARE(run.linkAddress(), QStringLiteral("https://example.com/m"));
        QCOMPARE(f.read(f.path("vanedesk")), QByteArray("old program"));
        // A Yes was ready in the script, so an empty list proves that the run stopped without
        // asking, not that the answer was missing.
        QVERIFY(dialogs.asked.isEmpty());
    }

    // What latest.txt offers and the archive are vouched for together: an
    // archive signed for another version or size, or another archive under a
    // signature, is refused before the operator is asked anything.
    void refusesArchiveNotSignedAsOffered_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome");
        // The "size" text keeps %1 and %2 open, because the zip is built in the test function and
        // its size isn't known here.
        QTest::newRow("older signed archive offered as new")
            << "older"
            << "Error: The update archive is signed as version 1.9.0.0, not as the offered version 2.0.0.0; the "
               "archive was not applied.";
        QTest::newRow("size announced otherwise than signed")
            << "size"
            << "Error: The update archive is signed with a size of %1 bytes, not the %2 bytes the server announced; "
               "the archive was not applied.";
        QTest::newRow("another archive under the signature")
            << "swap"
            << "Error: The signature of the update archive is not valid; the archive was not applied.";
        QTest::newRow("signed version edited to the offered one")
            << "edit"
            << "Error: The signature of the update archive is not valid; the archive was not applied.";
    }
    void refusesArchiveNotSignedAsOffered()
    {
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        const QByteArray zip = f.zipOf({{"vanedesk", "version 1.9 program"}});
        f.startServer();
        QByteArray latest = f.latestFor(zip);
        if (kind == "size") {
            // Announces ten bytes more than the archive has, while the archive and its signature
            // keep the true size. The error names the signed size first and the announced one
            // second.
            latest = f.latestFor(zip + "0123456789");
            outcome = outcome.arg(zip.size()).arg(zip.size() + 10);
        }
        f.publish(zip, latest, true, kind == "older" || kind == "edit" ? "1.9.0.0" : "2.0.0.0");
        if (kind == "swap") {
            // Both texts have 11 bytes, so the size stays equal and the signature check alone can
            // tell the archives apart. This relies on the entry's text standing uncompressed in
            // the zip.
            QByteArray other = zip;
            other.replace("version 1.9", "version 6.6");
            QCOMPARE(other.size(), zip.size());
            f.server->files.insert("/updates/updates.zip", other);
        }
        // The edited signature file names the offered version, so the version comparison would
        // pass; the signature no longer covers that text and must fail.
        if (kind == "edit") {
            QByteArray sig = f.server->files.value("/updates/updates.zip.sig");
            QVERIFY(sig.contains("\n1.9.0.0\n"));
            f.server->files.insert("/updates/updates.zip.sig", sig.replace("\n1.9.0.0\n", "\n2.0.0.0\n"));
        }
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::Yes;
        UpdateRun run(f.arguments(), f.path("updater"), f.options());
        run.isProgramRunning = [](const QString&) { return false; };
        runToEnd(run);
        QCOMPARE(run.outcome(), outcome);
        QVERIFY(dialogs.asked.isEmpty());
        QCOMPARE(f.read(f.path("vanedesk")), QByteArray("old program"));
        // Unlike the size errors of the download test, these refusals offer no manual address.
        QVERIFY(run.linkAddress().isEmpty());
    }

    void closingDuringRunAsksAndCancels()
    {
        const QByteArray archive(1048576, 'a');
        // 1048576 bytes in chunks of 16384 make 64 chunks; at 10 ms between them the transfer
        // lasts long enough to be closed midway.
        f.server->chunkSize = 16384;
        f.server->chunkIntervalMs = 10;
        f.startServer();
        f.publish(archive, f.latestFor(archive));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::Yes;
        UpdateRun run(f.arguments(), f.path("updater"), f.options());
        bool asked = false;
        bool closeAllowed = false;
        connect(&run, &UpdateRun::progressTextChanged, this, [&](const QString& t) {
            // 256 KB are reached after 16 of the 64 chunks. The flag keeps later progress texts
            // from asking again.
            if (!asked && t.contains(" 256 /")) {
                asked = true;
                // Closing is put off to the next turn of the event loop, so the question and the
                // cancelling don't run inside the signal that the run is still emitting.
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

// Runs with a core application and no display; the event loop it provides is needed by the timers
// and sockets.
QTEST_GUILESS_MAIN(UpdateRunTest)
#include "UpdateRunTest.moc"
