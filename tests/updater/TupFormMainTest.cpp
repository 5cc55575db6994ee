#include "base/ProfileFile.h"
#include "crypto/StoredTextCipher.h"
#include "update/UpdateSettings.h"
#include "update/UpdateSignature.h"
#include "updater/TupFormMain.h"

#include "FakeFtpServer.h"
#include "ScriptedDialogs.h"
#include "TestZip.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tv;
using tv::test::FakeFtpServer;
using tv::test::ScriptedDialogs;

// A program folder with the desk, its settings file, the update settings and
// the update key, and a server publishing a signed update.
class TupFormMainTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<FakeFtpServer> server;
    QString privateKey;

    QString path(const QString& relative) const { return folder->filePath(relative); }
    static QByteArray read(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void write(const QString& p, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    QStringList arguments() const
    {
        return {"AUTOCLOSE", "AUTORUN", "1.0.0.1", "Tallyvane", path("vanedesk"), path("Skin/Longhorn.skn")};
    }
    // Publishes an archive; the signature is made with the deployed key unless told otherwise.
    void publish(const QByteArray& zip, const QByteArray& latest, bool sign = true)
    {
        write(path("pub/updates.zip"), zip);
        server->files.insert("/updates/updates.zip", zip);
        server->files.insert("/updates/latest.txt", latest);
        if (sign) {
            QVERIFY(SignUpdateFile(path("pub/updates.zip"), privateKey, path("pub/updates.zip.sig")));
            server->files.insert("/updates/updates.zip.sig", read(path("pub/updates.zip.sig")));
        }
    }
    QByteArray zipOf(const QList<tv::test::ZipEntry>& entries)
    {
        const QString p = path("pub/build.zip");
        QDir().mkpath(path("pub"));
        if (!tv::test::WriteZip(p, entries))
            return QByteArray();
        return read(p);
    }
    static QByteArray latestFor(const QByteArray& zip)
    {
        return "2.0.0.0\r\nnotes\r\n" + QByteArray::number(zip.size()) + "\r\nhttps://example.com/manual\r\n";
    }
    void startServer()
    {
        QVERIFY(server->start());
        write(UpdateSettingsFilePath(folder->path()),
              EncipherListFile(
                  {"FTP_HOST=" + server->hostText(), "FTP_USER=update", "FTP_PASS=secret", "DIR_UPDATES=/updates/"},
                  BuildStoredTextKey(folder->path())));
    }
    // Runs the updater window to its end.
    std::unique_ptr<TupFormMain> run(std::function<bool(const QString&)> running = {})
    {
        TupTimings timings;
        timings.autoRunMs = 10;
        timings.checkStartWaitMs = 10;
        timings.ftp = {3000, 1, 3};
        auto form = std::make_unique<TupFormMain>(arguments(), path("updater"), QString(), timings);
        form->isProgramRunning = running ? running : [](const QString&) { return false; };
        QSignalSpy done(form.get(), &TupFormMain::finished);
        form->show();
        [&] { QVERIFY(done.wait(30000)); }();
        return form;
    }

private slots:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        server = std::make_unique<FakeFtpServer>();
        write(path("vanedesk"), "old program");
        write(path("vanedesk.ini"), "[Skin]\r\nSkinFile=Longhorn.skn\r\n[Setings]\r\nMessageDelay=0\r\n");
        privateKey = path("keys/update-private.pem");
        QDir().mkpath(path("keys"));
        QDir().mkpath(path("System"));
        QVERIFY(GenerateUpdateKeyPair(privateKey, UpdatePublicKeyPath(folder->path())));
    }
    void cleanup()
    {
        server.reset();
        folder.reset();
    }

    void withoutArgumentsOnlyOffersClosing()
    {
        startServer();
        ScriptedDialogs dialogs;
        TupFormMain form({}, path("updater"), QString(), {10, 10, {}});
        form.show();
        QTest::qWait(200);
        QCOMPARE(form.bsSkinStdLabelCurrent->text(),
                 QStringLiteral("Error: Please check the online updates from the application it self."));
        QVERIFY(form.ButtonUpdate->isHidden());
        QVERIFY(form.bsSkinGauge1->isHidden());
        QCOMPARE(server->connectionCount(), 0);
        QVERIFY(form.close());
        QVERIFY(dialogs.asked.isEmpty());
    }

    void appliesSignedUpdateAfterProgramEnds()
    {
        const QByteArray zip = zipOf({{"vanedesk", "new program", 0755}, {"Skin/New.skn", "skin"}});
        startServer();
        publish(zip, latestFor(zip));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::Yes << MsgResult::Ok << MsgResult::Ok;
        int checks = 0;
        auto form = run([&](const QString& p) {
            [&] { QCOMPARE(p, path("vanedesk")); }();
            return ++checks <= 2; // running twice, then ended
        });
        QCOMPARE(form->bsSkinStdLabelCurrent->text(), QStringLiteral("Done! Updates have been applied successfully."));
        QCOMPARE(read(path("vanedesk")), QByteArray("new program"));
        QCOMPARE(read(path("Skin/New.skn")), QByteArray("skin"));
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
        QCOMPARE(form->ButtonUpdate->text(), QStringLiteral("&Close"));
        QVERIFY(form->ButtonUpdate->isEnabled());
        QVERIFY(form->bsSkinLinkLabelWebLink->isHidden());
        QVERIFY(form->close()); // no question once finished
        QCOMPARE(dialogs.asked.size(), 3);
        const ProfileFile ini(path("vanedesk.ini"));
        QVERIFY(ini.keyNames("Proxy").size() == 5);
        QCOMPARE(ini.readInteger("Setings", "MessageDelay", -1), 0);
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("link");
        QTest::newRow("same version") << "same"
                                      << "No New version or updates available!" << false;
        QTest::newRow("three lines") << "three"
                                     << "Error: Server Error (0020), Please check Later!" << false;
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
        QTest::newRow("server stalls") << "stall"
                                       << "Error: " << true;
    }
    void outcomes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        QFETCH(bool, link);
        QByteArray zip = zipOf({{"vanedesk", "new program"}});
        QByteArray latest = latestFor(zip);
        if (kind == "same")
            latest = "1.0.0.1\r\nn\r\n10\r\nhttps://example.com/manual\r\n";
        if (kind == "three")
            latest = "2.0.0.0\r\nn\r\n10\r\n";
        if (kind == "badsize")
            latest = "2.0.0.0\r\nn\r\n10 KB\r\nhttps://example.com/manual\r\n";
        if (kind == "escape")
            zip = zipOf({{"vanedesk", "new program"}, {"../outside.txt", "x"}});
        if (kind == "notzip")
            zip = QByteArray(5000, 'j');
        if (kind == "stall")
            server->stallAfterBytes = 100;
        if (kind == "logon")
            server->password = "other";
        startServer();
        publish(zip, latest, kind != "nosig");
        if (kind == "wrongsig") {
            QByteArray sig = server->files.value("/updates/updates.zip.sig");
            sig[0] = char(sig[0] ^ 1);
            server->files.insert("/updates/updates.zip.sig", sig);
        }
        if (kind == "nolatest")
            server->files.remove("/updates/latest.txt");
        if (kind == "nosettings")
            QFile::remove(UpdateSettingsFilePath(folder->path()));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << (kind == "no" ? MsgResult::No : MsgResult::Yes) << MsgResult::Cancel;
        auto form = run([&](const QString&) { return kind == "cancel"; });
        QVERIFY2(form->bsSkinStdLabelCurrent->text().startsWith(outcome),
                 qPrintable(form->bsSkinStdLabelCurrent->text()));
        QCOMPARE(read(path("vanedesk")), QByteArray("old program"));
        QVERIFY(!QFile::exists(path("../outside.txt")) || kind != "escape");
        QCOMPARE(!form->bsSkinLinkLabelWebLink->isHidden(), link);
        if (link) {
            QCOMPARE(form->linkAddress(), QStringLiteral("https://example.com/manual"));
            QCOMPARE(form->linkCaption(), QStringLiteral("Manually download \"Tallyvane\""));
        }
        if (kind == "no")
            QCOMPARE(read(form->localArchivePath()), zip);
        QCOMPARE(form->ButtonUpdate->text(), QStringLiteral("&Close"));
        QVERIFY(!form->isBusy());
    }

    void progressRunsFromZeroToWholeSize()
    {
        const QByteArray archive(1048576, 'a');
        server->chunkSize = 131072;
        startServer();
        publish(archive, latestFor(archive));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::No;
        TupTimings timings{10, 10, {3000, 1, 3}};
        TupFormMain form(arguments(), path("updater"), QString(), timings);
        QStringList texts;
        connect(&form, &TupFormMain::progressTextChanged, this, [&](const QString& t) { texts << t; });
        QSignalSpy done(&form, &TupFormMain::finished);
        form.show();
        QVERIFY(done.wait(30000));
        QVERIFY(texts.size() >= 3);
        QCOMPARE(texts.first(), QStringLiteral("Downloading Updates 0 / 1024 KB , 0.0 %"));
        QCOMPARE(texts.at(texts.size() - 2), QStringLiteral("Downloading Updates 1024 / 1024 KB , 100.0 %"));
        QCOMPARE(texts.last(), QStringLiteral("Completed 1024 / 1024 KB , 100 %"));
    }

    void closingDuringDownloadAsks()
    {
        const QByteArray archive(1048576, 'a');
        server->chunkSize = 16384;
        server->chunkIntervalMs = 10;
        startServer();
        publish(archive, latestFor(archive));
        ScriptedDialogs dialogs;
        dialogs.messageAnswers << MsgResult::No << MsgResult::Yes;
        TupTimings timings{10, 10, {3000, 1, 3}};
        TupFormMain form(arguments(), path("updater"), QString(), timings);
        int closes = 0;
        connect(&form, &TupFormMain::progressTextChanged, this, [&](const QString& t) {
            // first close answered No: the download goes on; the second, Yes, aborts it
            if ((closes == 0 && t.contains(" 64 /")) || (closes == 1 && t.contains(" 512 /"))) {
                ++closes;
                QTimer::singleShot(0, &form, &QWidget::close);
            }
        });
        QSignalSpy done(&form, &TupFormMain::finished);
        form.show();
        QVERIFY(done.wait(30000));
        QCOMPARE(closes, 2);
        QCOMPARE(dialogs.messageTexts(), (QStringList{"Are you sure you want to Cancel Program Update?",
                                                      "Are you sure you want to Cancel Program Update?"}));
        QCOMPARE(dialogs.asked.first().icon, MsgIcon::Warning);
        QVERIFY(form.isHidden());
        QVERIFY(form.bsSkinStdLabelCurrent->text().startsWith("Error: "));
        QCOMPARE(read(path("vanedesk")), QByteArray("old program"));
    }
};

QTEST_MAIN(TupFormMainTest)
#include "TupFormMainTest.moc"
