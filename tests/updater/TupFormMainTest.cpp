/*
 * Drives the updater window through whole runs against a scripted FTP server and checks its
 * labels, button, link and gauge, the questions asked and the files left on disk. A test prepares
 * the fixture first: server settings, then startServer(), then publish(), with deliberate damage
 * to published files after that. ScriptedDialogs holds the answers in the order the questions will
 * come and records what was asked. window() builds a run with its form, and run() also shows it
 * and waits for the finished signal; the tests then read the widgets by object name.
 */
#include "base/ProfileFile.h"
#include "update/UpdateSettings.h"
#include "updater/TupFormMain.h"
#include "updater/UpdateRun.h"

#include "ScriptedDialogs.h"
#include "UpdaterFixture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tv;
using tv::test::ScriptedDialogs;
using tv::test::UpdaterFixture;

// The window over a run: what the operator sees of it and what closing does.
class TupFormMainTest : public QObject {
    Q_OBJECT

    UpdaterFixture f;

    // The form works on *run, so run is declared first: members are destroyed in reverse order and
    // the form goes before the run it refers to. Moving a Window moves only the pointers, so that
    // reference stays good.
    struct Window {
        std::unique_ptr<UpdateRun> run;
        std::unique_ptr<TupFormMain> form;

        // findChild gives null for an unknown name, so the names here must match those the form
        // sets.
        QLabel* label(const char* name) const { return form->findChild<QLabel*>(QString::fromLatin1(name)); }
        QLabel* versionLabel() const { return label("bsSkinStdLabelCurrent"); }
        QLabel* statusPanel() const { return label("bsSkinStatusPanelStatus"); }
        QLabel* linkLabel() const { return label("bsSkinLinkLabelWebLink"); }
        QProgressBar* gauge() const { return form->findChild<QProgressBar*>(QStringLiteral("bsSkinGauge1")); }
        QPushButton* button() const { return form->findChild<QPushButton*>(QStringLiteral("ButtonUpdate")); }
    };

    // Does not show the form, so a test can still set callbacks and connect to the run's signals
    // before anything happens.
    Window window(const QStringList& arguments, const UpdateRunOptions& options = UpdaterFixture::options())
    {
        Window w;
        w.run = std::make_unique<UpdateRun>(arguments, f.path("updater"), options);
        w.form = std::make_unique<TupFormMain>(*w.run, QString());
        return w;
    }
    // Runs the updater window to its end.
    Window run(std::function<bool(const QString&)> running = {})
    {
        Window w = window(f.arguments());
        // Set before show(), so the run never sees its default check. Without a callback from the
        // test, the program counts as not running.
        w.run->isProgramRunning = running ? running : [](const QString&) { return false; };
        QSignalSpy done(w.run.get(), &UpdateRun::finished);
        w.form->show();
        // QVERIFY returns from the enclosing function without a value, which run() cannot do as it
        // returns a Window. Inside the lambda a timeout is still recorded as a failure, and the
        // window goes back to the test as it stands after 30 seconds.
        [&] { QVERIFY(done.wait(30000)); }();
        return w;
    }
    // The progress label's texts in order (clearing it is not counted).
    static void collectProgress(UpdateRun& run, QStringList& texts)
    {
        connect(&run, &UpdateRun::progressTextChanged, &run, [&texts](const QString& t) {
            if (!t.isEmpty())
                texts << t;
        });
    }

private slots:
    void init() { f.init(); }
    void cleanup() { f.cleanup(); }

    void controlsCarryTheirNames()
    {
        const Window w = window({});
        QVERIFY(w.versionLabel());
        QVERIFY(w.label("bsSkinStatus"));
        QVERIFY(w.linkLabel());
        QVERIFY(w.gauge());
        QVERIFY(w.button());
        QVERIFY(w.statusPanel());
        QCOMPARE(w.form->windowTitle(), QStringLiteral("Online Update"));
    }

    void withoutArgumentsOnlyOffersClosing()
    {
        f.startServer();
        ScriptedDialogs dialogs;
        Window w = window({}, {10, 10, {}});
        w.form->show();
        // Gives the event loop time in which a wrongly started run would reach the server; the
        // connection count of 0 below means something only after this wait.
        QTest::qWait(200);
        QCOMPARE(w.versionLabel()->text(),
                 QStringLiteral("Error: Please check the online updates from the application it self."));
        QVERIFY(w.button()->isHidden());
        QVERIFY(w.gauge()->isHidden());
        QCOMPARE(f.server->connectionCount(), 0);
        // close() returns true only if the form accepts it, and the empty list shows that nobody
        // was asked.
        QVERIFY(w.form->close());
        QVERIFY(dialogs.asked.isEmpty());
    }

    void appliesSignedUpdateAfterProgramEnds()
    {
        const QByteArray zip = f.zipOf({{"vanedesk", "new program", 0755}, {"Skin/New.skn", "skin"}});
        f.startServer();
        f.publish(zip, f.latestFor(zip));
        ScriptedDialogs dialogs;
        // Yes agrees to apply the update; the two Ok answers go to the two questions about the
        // running program.
        dialogs.messageAnswers << MsgResult::Yes << MsgResult::Ok << MsgResult::Ok;
        int checks = 0;
        Window w = run([&](const QString& p) {
            [&] { QCOMPARE(p, f.path("vanedesk")); }();
            // Checks 1 and 2 say running and bring one question each, check 3 says ended. With the
            // question about applying, that makes the three dialogs expected below.
            return ++checks <= 2; // running twice, then ended
        });
        QCOMPARE(w.versionLabel()->text(), QStringLiteral("Done! Updates have been applied successfully."));
        QCOMPARE(f.read(f.path("vanedesk")), QByteArray("new program"));
        QCOMPARE(f.read(f.path("Skin/New.skn")), QByteArray("skin"));
        QCOMPARE(dialogs.asked.size(), 3);
        QCOMPARE(dialogs.asked.at(0).icon, MsgIcon::Confirmation);
        QCOMPARE(dialogs.asked.at(0).text,
                 QStringLiteral("Downloading the new updates completed!\r\n\r\nWould you like to Apply the Updates "
                                "Now?\r\n\r\nBefore answer to Yes, please make sure to close \"Tallyvane\"."));
        QCOMPARE(dialogs.asked.at(1).text,
                 QStringLiteral("The Program \"vanedesk\" is running!\r\n\r\nTo Apply the new Updates, you should "
                                "shutdown Tallyvane.\r\n\r\nPlease shutdown the program and click OK, else click "
                                "Cancel to abort the update."));
        QCOMPARE(dialogs.asked.at(2).text, dialogs.asked.at(1).text);
        QCOMPARE(w.button()->text(), QStringLiteral("&Close"));
        QVERIFY(w.button()->isEnabled());
        QVERIFY(w.linkLabel()->isHidden());
        QVERIFY(w.form->close()); // no question once finished
        // Still three, so the close above added no question.
        QCOMPARE(dialogs.asked.size(), 3);
        const ProfileFile ini(f.path("vanedesk.ini"));
        QVERIFY(ini.keyNames("Proxy").size() == 5);
        QCOMPARE(ini.readInteger("Setings", "MessageDelay", -1), 0);
    }

    // The outcome column is the start of the expected version label, not all of it, as some
    // messages go on with details. The link column says whether the manual download link must be
    // showing at the end.
    void outcomes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("link");
        QTest::newRow("same version") << "same"
                                      << "No New version or updates available!" << false;
        QTest::newRow("three lines") << "three"
                                     << "Error: Server Error (0020), Please check Later!" << false;
        // This row shows the link while "three lines" does not: its version file still has the
        // fourth line with the address, only the size is unusable.
        QTest::newRow("bad size") << "badsize"
                                  << "Error: Server Error (1220), Please check Later!" << true;
        QTest::newRow("no version file") << "nolatest"
                                         << "Error: Server Error (0010), Please check Later!" << false;
        QTest::newRow("answer No") << "no"
                                   << "Error: Online Update Aborted!" << true;
        QTest::newRow("program keeps running, Cancel") << "cancel"
                                                       << "Error: Update Aborted!" << false;
        QTest::newRow("wrong signature") << "wrongsig"
                                         << "Error: The signature of the update archive is not valid" << false;
        QTest::newRow("no signature") << "nosig"
                                      << "Error: The update archive is not signed" << false;
        QTest::newRow("escaping entries") << "escape"
                                          << "Error: The update archive was refused" << false;
        QTest::newRow("not a zip") << "notzip"
                                   << "Error: The update archive cannot be opened" << false;
        QTest::newRow("no settings file") << "nosettings"
                                          << "Error: Settings File not found!" << false;
        QTest::newRow("refused log-on") << "logon"
                                        << "Error: Unable to Connect to the Internet!.\r\nError Msg: " << false;
        // Only the prefix is fixed here, so whichever error text the stalled transfer ends in will
        // do.
        QTest::newRow("server stalls") << "stall"
                                       << "Error: " << true;
    }
    void outcomes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        QFETCH(bool, link);
        // Starts from a good update; the row's kind then spoils one thing. The archive must be
        // final before latestFor() is called, because the version file is made from it.
        QByteArray zip = f.zipOf({{"vanedesk", "new program"}});
        if (kind == "escape")
            zip = f.zipOf({{"vanedesk", "new program"}, {"../outside.txt", "x"}});
        // The junk is published with a signature like a real archive, so the run gets as far as
        // opening it and fails there, not at the signature check.
        if (kind == "notzip")
            zip = QByteArray(5000, 'j');
        QByteArray latest = f.latestFor(zip);
        if (kind == "same")
            latest = "1.0.0.1\r\nn\r\n10\r\nhttps://example.com/manual\r\n";
        if (kind == "three")
            latest = "2.0.0.0\r\nn\r\n10\r\n";
        if (kind == "badsize")
            latest = "2.0.0.0\r\nn\r\n10 KB\r\nhttps://example.com/manual\r\n";
        if (kind == "stall")
            f.server->stallAfterBytes = 100;
        if (kind == "logon")
            f.server->password = "other";
        f.startServer();
        f.publish(zip, latest, kind != "nosig");
        // Must follow publish(), which puts the signature on the server. Flipping the lowest bit
        // of the first byte keeps the length, so the signature is present and well sized but does
        // not match.
        if (kind == "wrongsig") {
            QByteArray sig = f.server->files.value("/updates/updates.zip.sig");
            sig[0] = char(sig[0] ^ 1);
            f.server->files.insert("/updates/updates.zip.sig", sig);
        }
        if (kind == "nolatest")
            f.server->files.remove("/updates/latest.txt");
        if (kind == "nosettings")
            QFile::remove(UpdateSettingsFilePath(f.folder->path()));
        ScriptedDialogs dialogs;
        // Cancel is used only by the "cancel" row, where the program is reported as running at
        // each check. Rows that fail before the first question leave both answers unused.
        dialogs.messageAnswers << (kind == "no" ? MsgResult::No : MsgResult::Yes) << MsgResult::Cancel;
        Window w = run([&](const QString&) { return kind == "cancel"; });
        QVERIFY2(w.versionLabel()->text().startsWith(outcome), qPrintable(w.versionLabel()->text()));
        // Holds for all rows: whatever stops the update, the installed program stays as it was.
        QCOMPARE(f.read(f.path("vanedesk")), QByteArray("old program"));
        // The file would land beside the program folder. The condition limits the check to the row
        // whose archive has such an entry.
        QVERIFY(!QFile::exists(f.path("../outside.txt")) || kind != "escape");
        QCOMPARE(!w.linkLabel()->isHidden(), link);
        if (link) {
            QCOMPARE(w.run->linkAddress(), QStringLiteral("https://example.com/manual"));
            QCOMPARE(w.run->linkCaption(), QStringLiteral("Manually download \"Tallyvane\""));
        }
        // Declining to apply keeps the complete download on disk.
        if (kind == "no")
            QCOMPARE(f.read(w.run->localArchivePath()), zip);
        // However the run ended, the window must be left idle with a button that closes it.
        QCOMPARE(w.button()->text(), QStringLiteral("&Close"));
        QVERIFY(!w.run->isBusy());
    }

    void progressRunsFromZeroToWholeSize()
    {
        // 1048576 bytes are 1024 KB, sent in 8 chunks of 128 KB. The content is no ZIP, which does
        // not matter since the answer No ends the run before the archive is opened.
        const QByteArray archive(1048576, 'a');
        f.server->chunkSize = 131072;
        f.startServer();
        f.publish(archive, f.latestFor(archive));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::No;
        Window w = window(f.arguments());
        QStringList texts;
        // Connected before show(), or the text for 0 KB could be missed.
        collectProgress(*w.run, texts);
        QSignalSpy done(w.run.get(), &UpdateRun::finished);
        w.form->show();
        QVERIFY(done.wait(30000));
        QVERIFY(texts.size() >= 3);
        QCOMPARE(texts.first(), QStringLiteral("Downloading Updates 0 / 1024 KB , 0.0 %"));
        // The full size is reported twice: first as ordinary progress with "100.0 %", then by the
        // closing text with "100 %".
        QCOMPARE(texts.at(texts.size() - 2), QStringLiteral("Downloading Updates 1024 / 1024 KB , 100.0 %"));
        QCOMPARE(texts.last(), QStringLiteral("Completed 1024 / 1024 KB , 100 %"));
    }

    void gaugeShowsOnlyWhileDownloading()
    {
        const QByteArray archive(262144, 'a');
        f.server->chunkSize = 65536;
        f.startServer();
        f.publish(archive, f.latestFor(archive));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::No;
        Window w = window(f.arguments());
        // Visibility has to be noted as each text arrives, because the gauge is hidden both before
        // and after the download and a look at the end would tell nothing.
        QStringList seen; // each status or progress text with whether the gauge showed then
        const auto note = [&](const QString& t) {
            if (!t.isEmpty())
                seen << (w.gauge()->isVisible() ? "shown: " : "hidden: ") + t;
        };
        connect(w.run.get(), &UpdateRun::statusTextChanged, this, note);
        connect(w.run.get(), &UpdateRun::progressTextChanged, this, note);
        QSignalSpy done(w.run.get(), &UpdateRun::finished);
        w.form->show();
        // Showing the window alone must not bring up the gauge.
        QVERIFY(w.gauge()->isHidden());
        QVERIFY(done.wait(30000));
        QVERIFY(w.gauge()->isHidden());
        // The five status texts before the first byte come with the gauge hidden; the sixth text,
        // progress at 0 KB, is the first to find it shown.
        QCOMPARE(seen.mid(0, 5),
                 (QStringList{"hidden: Checking for updates ...",
                              "hidden: Check Server for program updates, please wait ...",
                              "hidden: Connected with the server ...", "hidden: New version available: 2.0.0.0",
                              "hidden: Downloading updates, Please wait ..."}));
        QCOMPARE(seen.at(5), QStringLiteral("shown: Downloading Updates 0 / 256 KB , 0.0 %"));
        // The closing text still finds the gauge shown, so it is hidden only after that text has
        // been sent.
        QCOMPARE(seen.last(), QStringLiteral("shown: Completed 256 / 256 KB , 100 %"));
    }

    void closingDuringDownloadAsks()
    {
        const QByteArray archive(1048576, 'a');
        // 1024 KB in chunks of 16 KB are 64 chunks, sent 10 ms apart, so the download lasts long
        // enough to be interrupted twice: at 64 KB after 4 chunks and at 512 KB after 32.
        f.server->chunkSize = 16384;
        f.server->chunkIntervalMs = 10;
        f.startServer();
        f.publish(archive, f.latestFor(archive));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::No << MsgResult::Yes;
        Window w = window(f.arguments());
        int closes = 0;
        TupFormMain* form = w.form.get();
        connect(w.run.get(), &UpdateRun::progressTextChanged, this, [&](const QString& t) {
            // first close answered No: the download goes on; the second, Yes, aborts it
            if ((closes == 0 && t.contains(" 64 /")) || (closes == 1 && t.contains(" 512 /"))) {
                // Counted before the close is carried out, so a repeated text with the same figure
                // cannot ask for it again.
                ++closes;
                // Closing opens a question, so it is put off to the event loop and does not run
                // inside the run's own signal. With the form as context, the call is dropped if
                // the form is gone.
                QTimer::singleShot(0, form, &QWidget::close);
            }
        });
        QSignalSpy done(w.run.get(), &UpdateRun::finished);
        w.form->show();
        QVERIFY(done.wait(30000));
        QCOMPARE(closes, 2);
        // The same question twice proves that the first No let the download go on to 512 KB.
        QCOMPARE(dialogs.messageTexts(), (QStringList{"Are you sure you want to Cancel Program Update?",
                                                      "Are you sure you want to Cancel Program Update?"}));
        QCOMPARE(dialogs.asked.first().icon, MsgIcon::Warning);
        // The second close, answered Yes, both ends the run with an error and takes the window
        // away.
        QVERIFY(w.form->isHidden());
        QVERIFY(w.versionLabel()->text().startsWith("Error: "));
        QCOMPARE(f.read(f.path("vanedesk")), QByteArray("old program"));
    }
};

QTEST_MAIN(TupFormMainTest)
#include "TupFormMainTest.moc"
