/*
 * Runs FtpClient against FakeFtpServer over real loopback sockets and checks what a caller sees:
 * return values, error texts, progress and the local file. Most tests set up a server, let logOn
 * start it and pass on its address and credentials, then connect and download. The client's calls
 * block the test thread while the server answers from its own. All tests share one temporary
 * folder and one local file name, so a file left by one is seen by the next.
 */
#include "update/FtpClient.h"

#include "FakeFtpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;
using tv::test::FakeFtpServer;

class FtpClientTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString local() const { return dir.filePath(QStringLiteral("local.bin")); }

    // i * 7 alone would repeat every 256 bytes; i / 251 shifts it, so that byte 0 is 0 and byte
    // 256 is 1. A chunk lost or written at the wrong place therefore shows up in the comparison.
    static QByteArray pattern(int n)
    {
        QByteArray b(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            b[i] = char(i * 7 + i / 251);
        return b;
    }

    // Despite its name, this only starts the server and fills in the client; the log-on itself
    // happens in connectToHost(). Server fields have to be set before this call.
    void logOn(FakeFtpServer& server, FtpClient& client)
    {
        QVERIFY(server.start());
        client.setHost(server.hostText());
        client.setUserName(server.user);
        client.setPassword(server.password);
    }

private slots:
    void downloadsAbsolutePathWithProgress()
    {
        FakeFtpServer server;
        const QByteArray content = pattern(300000);
        server.files.insert(QStringLiteral("/updates/updates.zip"), content);
        server.chunkSize = 65536;
        FtpClient client;
        logOn(server, client);
        QList<qint64> progress;
        connect(&client, &FtpClient::work, this, [&](qint64 b) { progress << b; });

        QVERIFY2(client.connectToHost(), qPrintable(client.errorString()));
        QVERIFY(client.isConnected());
        QVERIFY2(client.changeDirectory(QStringLiteral("/updates/")), qPrintable(client.errorString()));
        QVERIFY2(client.download(QStringLiteral("/updates/updates.zip"), local()),
                 qPrintable(client.errorString() + server.commandsSeen().join(QLatin1Char('|'))));

        QFile f(local());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
        QVERIFY(progress.size() >= 2);
        // Progress must start with a report of 0, never go back, and end at the full size.
        QCOMPARE(progress.first(), 0);
        QCOMPARE(progress.last(), content.size());
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
        // The directory was given with a trailing slash, and the log is compared as whole entries,
        // so the client has to drop that slash before sending.
        QVERIFY(server.commandsSeen().contains(QStringLiteral("CWD /updates")));
        QVERIFY(server.commandsSeen().contains(QStringLiteral("PASV")));
        QCOMPARE(server.connectionCount(), 1); // the log-on connection is reused

        client.disconnectFromHost();
        QVERIFY(!client.isConnected());
    }

    void refusedLogOn()
    {
        FakeFtpServer server;
        FtpClient client;
        logOn(server, client);
        // Replaces the right password that logOn has just set, so the server answers 530.
        client.setPassword(QStringLiteral("wrong"));
        QVERIFY(!client.connectToHost());
        QVERIFY(!client.isConnected());
        QVERIFY(!client.errorString().isEmpty());
    }

    void missingFileLeavesNoLocalFile()
    {
        FakeFtpServer server;
        // This file makes "/updates" exist, so the download below fails for the missing file and
        // not for its folder.
        server.files.insert(QStringLiteral("/updates/other.txt"), "x");
        FtpClient client;
        logOn(server, client);
        QVERIFY(client.connectToHost());
        QVERIFY(!client.changeDirectory(QStringLiteral("/nowhere/")));
        QVERIFY(!client.download(QStringLiteral("/updates/latest.txt"), local()));
        // In a full run the file from downloadsAbsolutePathWithProgress is still there, so this
        // passes only if the failed download also removes an older copy.
        QVERIFY(!QFile::exists(local()));
        QVERIFY(!client.errorString().isEmpty());
    }

    void sizeLimitRefusesLargeFile()
    {
        FakeFtpServer server;
        server.files.insert(QStringLiteral("/latest.txt"), pattern(200000));
        FtpClient client;
        logOn(server, client);
        QVERIFY(client.connectToHost());
        QVERIFY(!client.download(QStringLiteral("/latest.txt"), local(), 65536));
        QVERIFY(!QFile::exists(local()));
    }

    void abortFromProgressEndsTransfer()
    {
        FakeFtpServer server;
        server.files.insert(QStringLiteral("/big.zip"), pattern(1 << 20));
        // 1 MiB in chunks of 4096 bytes is 256 chunks, with 20 ms between them: over five seconds,
        // which leaves plenty of time to abort midway.
        server.chunkSize = 4096;
        server.chunkIntervalMs = 20;
        FtpClient client;
        logOn(server, client);
        // abort() is called from inside the progress signal, while download() is still running.
        // The third chunk is the first that can take the count above 8192.
        connect(&client, &FtpClient::work, this, [&](qint64 b) {
            if (b > 8192)
                client.abort();
        });
        QVERIFY(client.connectToHost());
        QVERIFY(!client.download(QStringLiteral("/big.zip"), local()));
        QCOMPARE(client.errorString(), QStringLiteral("Transfer aborted."));
        QVERIFY(!QFile::exists(local()));
        QVERIFY(!client.isBusy());
    }

    void deadServerEndsWithinTheLimits_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("never answers") << true;
        QTest::newRow("stalls mid-transfer") << false;
    }
    void deadServerEndsWithinTheLimits()
    {
        QFETCH(bool, silent);
        FakeFtpServer server;
        server.silent = silent;
        server.files.insert(QStringLiteral("/big.zip"), pattern(100000));
        // Set for both rows, but the silent server never gets as far as sending data.
        server.stallAfterBytes = 1000;
        FtpClient client;
        logOn(server, client);
        // Set before connecting, so that the limits already cover the wait for the greeting.
        client.setTimeouts({2000, 1, 2});
        // The silent row fails in connectToHost() and skips the download; the other logs on and
        // then gets 1000 of 100000 bytes.
        const bool ok = client.connectToHost() && client.download(QStringLiteral("/big.zip"), local());
        QVERIFY(!ok);
        QVERIFY(!client.errorString().isEmpty());
        QVERIFY(!QFile::exists(local()));
    }

    void unreachableHost()
    {
        FtpClient client;
        // Nothing normally listens on port 1, so the connection is refused without any fake
        // server.
        client.setHost(QStringLiteral("127.0.0.1:1"));
        QVERIFY(!client.connectToHost());
        QVERIFY(!client.errorString().isEmpty());
    }
};

// Sockets need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(FtpClientTest)
#include "FtpClientTest.moc"
