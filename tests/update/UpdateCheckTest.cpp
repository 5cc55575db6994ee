/*
 * Runs CheckForUpdate against a fake FTP server started inside the test and checks what it reports
 * for good, odd and missing version files and for failed connections. For each row, context()
 * writes an enciphered settings file that points at that row's server, and the check goes from
 * there to the log-on and to /updates/latest.txt. The temporary folders are members shared by the
 * rows, so the settings file is rewritten each time and the temp folder has to be empty again when
 * a row ends.
 */
#include "crypto/StoredTextCipher.h"
#include "update/UpdateCheck.h"
#include "update/UpdateSettings.h"

#include "FakeFtpServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;
using tv::test::FakeFtpServer;

class UpdateCheckTest : public QObject {
    Q_OBJECT

    QTemporaryDir program;
    QTemporaryDir temp;

    UpdateCheckContext context(const FakeFtpServer& server)
    {
        // One key both enciphers the file and goes into the context. It is built from the program
        // folder's path, so a key built from another folder would not fit this file.
        const QString key = BuildStoredTextKey(program.path());
        QDir(program.path()).mkpath(QStringLiteral("System"));
        // f lives until the function returns; its destructor then flushes and closes the file,
        // before the caller starts the check.
        QFile f(UpdateSettingsFilePath(program.path()));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(EncipherListFile(
            {QStringLiteral("FTP_HOST=") + server.hostText(), QStringLiteral("FTP_USER=") + server.user,
             QStringLiteral("FTP_PASS=") + server.password, QStringLiteral("DIR_UPDATES=/updates/")},
            key));
        UpdateCheckContext c;
        c.programFolder = program.path();
        c.key = key;
        c.currentVersion = QStringLiteral("1.0.0.1");
        c.tempFolder = temp.path();
        c.timeouts = {3000, 1, 3};
        return c;
    }

    // A second program folder whose settings hold a password the server refuses.
    QString writeWrongPassword(const FakeFtpServer& server)
    {
        const QString folder = temp2.path();
        QDir(folder).mkpath(QStringLiteral("System"));
        QFile f(UpdateSettingsFilePath(folder));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Enciphered with the key of the first program folder, because failure 1 swaps
        // programFolder alone and keeps c.key. The settings therefore decipher, and the refusal
        // comes from the log-on.
        f.write(EncipherListFile({QStringLiteral("FTP_HOST=") + server.hostText(), QStringLiteral("FTP_USER=update"),
                                  QStringLiteral("FTP_PASS=wrong"), QStringLiteral("DIR_UPDATES=/updates/")},
                                 BuildStoredTextKey(program.path())));
        return folder;
    }
    QTemporaryDir temp2;

private slots:
    void decidesFromVersionFile_data()
    {
        QTest::addColumn<QByteArray>("latest");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("serverVersion");
        QTest::addColumn<qint64>("size");
        // An equal version is no update, yet the server's version and size are still reported.
        QTest::newRow("equal") << QByteArray("1.0.0.1\r\nnotes\r\n1500000\r\nhttp://x\r\n") << false << "1.0.0.1"
                               << qint64(1500000);
        QTest::newRow("higher") << QByteArray("1.0.0.2\nnotes\n1500000\nhttp://x\n") << true << "1.0.0.2"
                                << qint64(1500000);
        QTest::newRow("lower counts too") << QByteArray("0.9.0.0\rn\r10\rx") << true << "0.9.0.0" << qint64(10);
        // With the fourth line missing the file counts as unusable, so even the version that could
        // be read is not reported.
        QTest::newRow("three lines") << QByteArray("2.0.0.0\r\nnotes\r\n1500000\r\n") << false << "" << qint64(0);
        // A size that is no whole number becomes 0 but does not withdraw the offer.
        QTest::newRow("bad size") << QByteArray("2.0.0.0\r\nn\r\n1.5 MB\r\nhttp://x\r\n") << true << "2.0.0.0"
                                  << qint64(0);
        // The length 5 is given because the constructor would otherwise stop at the first zero
        // byte and drop both of them.
        QTest::newRow("binary junk") << QByteArray("\x01\x02\xff\x00\x00", 5) << false << "" << qint64(0);
        QTest::newRow("megabytes long") << QByteArray(3 << 20, '\n') << false << "" << qint64(0);
    }
    void decidesFromVersionFile()
    {
        QFETCH(QByteArray, latest);
        QFETCH(bool, available);
        QFETCH(QString, serverVersion);
        QFETCH(qint64, size);
        FakeFtpServer server;
        server.files.insert(QStringLiteral("/updates/latest.txt"), latest);
        QVERIFY(server.start());
        FtpClient client;
        const UpdateCheckResult r = CheckForUpdate(client, context(server));
        QCOMPARE(r.available, available);
        QCOMPARE(r.currentVersion, QStringLiteral("1.0.0.1"));
        QCOMPARE(r.serverVersion, serverVersion);
        QCOMPARE(r.size, size);
        // The client belongs to the test, but CheckForUpdate has to leave it disconnected.
        QVERIFY(!client.isConnected());
        QVERIFY(QDir(temp.path()).isEmpty());
    }

    void failuresAreSilentAndLeaveNoTempFile_data()
    {
        QTest::addColumn<int>("failure");
        // Row 0 needs no step of its own below: no file is ever put into server.files.
        QTest::newRow("no latest.txt") << 0;
        QTest::newRow("log-on refused") << 1;
        QTest::newRow("server down") << 2;
        QTest::newRow("no settings file") << 3;
        QTest::newRow("damaged settings file") << 4;
    }
    void failuresAreSilentAndLeaveNoTempFile()
    {
        QFETCH(int, failure);
        FakeFtpServer server;
        server.silent = failure == 2;
        QVERIFY(server.start());
        // context() writes a good settings file, so the steps that remove or damage it must come
        // after this call.
        UpdateCheckContext c = context(server);
        if (failure == 1)
            c.programFolder = writeWrongPassword(server);
        if (failure == 3)
            QFile::remove(UpdateSettingsFilePath(program.path()));
        if (failure == 4) {
            QFile f(UpdateSettingsFilePath(program.path()));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write("garbage!garbage!garbage!");
        }
        FtpClient client;
        const UpdateCheckResult r = CheckForUpdate(client, c);
        QVERIFY(!r.available);
        // The current version comes from the context and is reported even when the check fails.
        QCOMPARE(r.currentVersion, QStringLiteral("1.0.0.1"));
        QVERIFY(QDir(temp.path()).isEmpty());
    }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included after the class.
QTEST_GUILESS_MAIN(UpdateCheckTest)
#include "UpdateCheckTest.moc"
