/*
 * Checks how the separate updater program is started and when the user is asked about it.
 * OnlineUpdate1Click takes a guard and a start function as arguments, so the tests record the
 * launch instead of performing it, and ScriptedDialogs collects the messages and supplies the
 * answers. One test does start real processes, to pin down the error codes. The last part drives
 * AutoUpdateTimer through its three callbacks, from showing the window to the launch.
 */
#include "update/AutoUpdateTimer.h"
#include "update/PackageManagedUpdates.h"
#include "update/UpdaterLaunch.h"

#include "ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;
using tv::test::ScriptedDialogs;

class UpdaterLaunchTest : public QObject {
    Q_OBJECT

    UpdaterLaunchRequest request(const QString& folder)
    {
        // The program path contains a blank on purpose, so the quoting of the command line is put
        // to the test.
        return {folder, QStringLiteral("1.0.0.1"), QStringLiteral("Tallyvane"), folder + QStringLiteral("/vane desk"),
                folder + QStringLiteral("/Skin/Longhorn.skn")};
    }

    // An empty file is enough where the code under test just looks whether a path exists. It gets
    // no execute permission, which realStartOfNonExecutable() relies on.
    static void touch(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
    }

private slots:
    void commandLineHasSixArguments()
    {
        const UpdaterLaunchRequest r = request(QStringLiteral("/opt/tv"));
        // List elements carry no quotes, since each is passed as one argument. The single-string
        // form below quotes the program, the title and both paths, and leaves the two switches and
        // the version bare.
        QCOMPARE(UpdaterArguments(r), (QStringList{"AUTOCLOSE", "AUTORUN", "1.0.0.1", "Tallyvane", "/opt/tv/vane desk",
                                                   "/opt/tv/Skin/Longhorn.skn"}));
        QCOMPARE(UpdaterCommandLine(r), QStringLiteral("\"/opt/tv/updater\" AUTOCLOSE AUTORUN 1.0.0.1 \"Tallyvane\" "
                                                       "\"/opt/tv/vane desk\" \"/opt/tv/Skin/Longhorn.skn\""));
    }

    void missingUpdaterStartsNothing()
    {
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        bool started = false;
        // The empty braces pass no guard, which counts as consent. The start function returns an
        // empty optional to report success.
        const QString error = OnlineUpdate1Click(request(dir.path()), {}, [&](const QString&, const QStringList&) {
            started = true;
            return std::optional<int>();
        });
        QVERIFY(!started);
        QCOMPARE(dialogs.messageTexts(),
                 QStringList{QStringLiteral("Online Updater Program not found!\r\nPlease consult Support.")});
        QCOMPARE(dialogs.asked.first().icon, MsgIcon::Error);
        // The text shown to the user is also the return value, so a caller can tell failure from
        // success without looking at the dialog.
        QCOMPARE(error, dialogs.messageTexts().first());
    }

    void startsUpdaterOrShowsStartError_data()
    {
        QTest::addColumn<int>("code"); // -1: started
        QTest::addColumn<QString>("text");
        QTest::newRow("started") << -1 << QString();
        // Zero is an error here, so success cannot be reported as 0; that is why the start
        // function returns an optional.
        QTest::newRow("0") << 0 << "The system is out of memory or resources.";
        QTest::newRow("2") << 2 << "The specified file was not found.";
        QTest::newRow("3") << 3 << "The specified path was not found.";
        QTest::newRow("11") << 11 << "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
        // A code without a text of its own falls back to its number.
        QTest::newRow("5") << 5 << "Error Code: 5";
    }
    void startsUpdaterOrShowsStartError()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QTemporaryDir dir;
        touch(UpdaterProgramPath(dir.path()));
        ScriptedDialogs dialogs;
        QString program;
        QStringList args;
        const QString error = OnlineUpdate1Click(request(dir.path()), {}, [&](const QString& p, const QStringList& a) {
            program = p;
            args = a;
            return code < 0 ? std::optional<int>() : std::optional<int>(code);
        });
        QCOMPARE(program, UpdaterProgramPath(dir.path()));
        QCOMPARE(args.size(), 6);
        QCOMPARE(error, text);
        // An empty text means that the updater started, and then no dialog may appear.
        QCOMPARE(dialogs.messageTexts(), text.isEmpty() ? QStringList() : QStringList{text});
    }

    void cancelledGuardStartsNothing()
    {
        QTemporaryDir dir;
        // The updater exists, so the guard's refusal is the one thing left that can stop the
        // start. It does so without a message, unlike a missing updater.
        touch(UpdaterProgramPath(dir.path()));
        ScriptedDialogs dialogs;
        bool started = false;
        OnlineUpdate1Click(
            request(dir.path()), [] { return false; },
            [&](const QString&, const QStringList&) {
                started = true;
                return std::optional<int>();
            });
        QVERIFY(!started);
        QVERIFY(dialogs.asked.isEmpty());
    }

    // An installed copy is updated by the package manager: nothing starts and
    // nothing is asked but the one message saying so.
    void installedCopyPointsToThePackageManager()
    {
        QTemporaryDir dir;
        touch(UpdaterProgramPath(dir.path()));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("System")));
        touch(dir.filePath(QStringLiteral("System/installed-copy")));
        // The check also accepts the folder with a trailing slash.
        QVERIFY(UpdatesComeFromPackageManager(dir.path() + QLatin1Char('/')));
        ScriptedDialogs dialogs;
        bool started = false;
        bool guarded = false;
        const QString shown = OnlineUpdate1Click(
            request(dir.path()),
            [&] {
                guarded = true;
                return true;
            },
            [&](const QString&, const QStringList&) {
                started = true;
                return std::optional<int>();
            });
        // The guard must not run either: the package manager case is decided before the guard gets
        // to ask or do anything.
        QVERIFY(!started && !guarded);
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.first().text, PackageManagerUpdateText());
        QCOMPARE(shown, PackageManagerUpdateText());
        QVERIFY(shown.contains(QStringLiteral("package manager")));
    }

    void realStartOfNonExecutable()
    {
        QTemporaryDir dir;
        touch(dir.filePath("plain"));
        // The file exists but cannot be executed, which gives 5. Below, a missing name in an
        // existing folder gives 2, and a missing folder gives 3.
        QCOMPARE(StartDetachedProcess(dir.filePath("plain"), {}), std::optional<int>(5));
        QCOMPARE(StartDetachedProcess(dir.filePath("none"), {}), std::optional<int>(2));
        QCOMPARE(StartDetachedProcess(dir.filePath("no/none"), {}), std::optional<int>(3));
        QCOMPARE(StartDetachedProcess(QStringLiteral("/bin/true"), {}), std::optional<int>());
    }

    void newVersionMessageShowsWholeKilobytes()
    {
        // 1500000 / 1024 is 1464.8; the fraction is dropped, not rounded, so the message says
        // 1464.
        UpdateCheckResult r{true, QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.2"), 1500000};
        QCOMPARE(NewVersionMessage(r),
                 QStringLiteral("A New Version of Tallyvane is available for download!\r\n\r\nCurrent Version: 1.0.0.1"
                                "\r\nNew Version: 1.0.0.2\r\nUpdate Size: 1464\r\n\r\nWould you like to run the Online "
                                "Update Now?"));
    }

    void autoCheckRules_data()
    {
        QTest::addColumn<bool>("checkedAtShow");
        QTest::addColumn<bool>("checkedAtFire");
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("answer"); // MsgResult
        QTest::addColumn<int>("checks");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("launches");
        // The box is read when the window is shown, and if it is off the timer does not start.
        // Ticking it later has no effect until the window is shown again.
        QTest::newRow("off at show, on later") << false << true << true << int(MsgResult::Yes) << 0 << 0 << 0;
        // The box is read again when the timer fires, so unticking it in between prevents the
        // check itself, not just the message.
        QTest::newRow("switched off before firing") << true << false << true << int(MsgResult::Yes) << 0 << 0 << 0;
        QTest::newRow("nothing new") << true << true << false << int(MsgResult::Yes) << 1 << 0 << 0;
        QTest::newRow("offered, No") << true << true << true << int(MsgResult::No) << 1 << 1 << 0;
        QTest::newRow("offered, Yes") << true << true << true << int(MsgResult::Yes) << 1 << 1 << 1;
    }
    void autoCheckRules()
    {
        QFETCH(bool, checkedAtShow);
        QFETCH(bool, checkedAtFire);
        QFETCH(bool, available);
        QFETCH(int, answer);
        QFETCH(int, checks);
        QFETCH(int, messages);
        QFETCH(int, launches);
        ScriptedDialogs dialogs;
        // The answer is queued before the timer runs, because the dialog is answered from inside
        // the wait below. Rows that expect no message leave it unused.
        dialogs.messageAnswers << MsgResult(answer);
        AutoUpdateTimer timer;
        // Set before windowShown(), which starts the timer.
        timer.setInterval(10);
        int checked = 0, launched = 0;
        timer.isBoxChecked = [&] { return checkedAtFire; };
        timer.checkForUpdate = [&] {
            ++checked;
            return UpdateCheckResult{available, "1.0.0.1", "1.0.0.2", 2048};
        };
        timer.runOnlineUpdate = [&] { ++launched; };
        timer.windowShown(checkedAtShow);
        // Runs the event loop so that the timer can fire. 100 ms leaves room for about ten
        // intervals of 10 ms, so a repeating timer would show up as more than one check.
        QTest::qWait(100);
        QVERIFY(!timer.isActive()); // one shot
        QCOMPARE(checked, checks);
        QCOMPARE(dialogs.asked.size(), messages);
        QCOMPARE(launched, launches);
        if (messages) {
            QCOMPARE(dialogs.asked.first().icon, MsgIcon::Information);
            QCOMPARE(dialogs.asked.first().buttons, MsgButtons::YesNo);
        }
    }
};

QTEST_GUILESS_MAIN(UpdaterLaunchTest)
#include "UpdaterLaunchTest.moc"
