#pragma once
// A program folder for updater tests: the desk, its settings file, the update
// settings file, the update key pair, and a fake FTP server publishing
// updates. Call init() before and cleanup() after each test.

#include "updater/UpdateRun.h"

#include "FakeFtpServer.h"
#include "TestZip.h"

#include <QTemporaryDir>

#include <memory>

namespace tv::test {

class UpdaterFixture {
public:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<FakeFtpServer> server;
    QString privateKey;

    void init();
    void cleanup();

    QString path(const QString& relative) const;
    static QByteArray read(const QString& path);
    static void write(const QString& path, const QByteArray& data);

    // The command line vanedesk gives the updater.
    QStringList arguments() const;
    // Waits shortened for tests.
    static UpdateRunOptions options();

    QByteArray zipOf(const QList<ZipEntry>& entries);
    static QByteArray latestFor(const QByteArray& zip, const QByteArray& version = "2.0.0.0");
    // Puts the archive and version file on the server, with a signature made
    // with the deployed key unless told otherwise. The signature names the
    // version of latest.txt unless another is given.
    void publish(const QByteArray& zip, const QByteArray& latest, bool sign = true,
                 const QString& signedVersion = QString());
    // Starts the server and writes the update settings file that names it.
    void startServer();
    // Writes the update settings file naming the given "host:port".
    void writeUpdateSettings(const QString& host);
};

} // namespace tv::test
