/*
 * Builds a throwaway installation and the server side of an update for the updater tests. init()
 * must come first, since every path lies in its temporary folder and publish() signs with the key
 * it made. startServer() then writes the settings that point to the server, and publish() fills
 * the server's file table.
 */
#include "UpdaterFixture.h"

#include "crypto/StoredTextCipher.h"
#include "update/UpdateSettings.h"
#include "update/UpdateSignature.h"
#include "update/VersionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace tv::test {

// The folder is made before anything else, because path() reads it. The two directories are
// created ahead of the key pair.
void UpdaterFixture::init()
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

// The server goes before the folder; destroying the folder object deletes the files on disk.
void UpdaterFixture::cleanup()
{
    server.reset();
    folder.reset();
}

QString UpdaterFixture::path(const QString& relative) const
{
    return folder->filePath(relative);
}

// A file that can't be opened gives "<missing>" rather than an empty array, so a comparison can't
// mistake it for an empty file.
QByteArray UpdaterFixture::read(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates missing parent folders and replaces old content. The file is closed on return, so the
// data can be read straight away.
void UpdaterFixture::write(const QString& p, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QStringList UpdaterFixture::arguments() const
{
    return {"AUTOCLOSE", "AUTORUN", "1.0.0.1", "Tallyvane", path("vanedesk"), path("Skin/Longhorn.skn")};
}

UpdateRunOptions UpdaterFixture::options()
{
    return {10, 10, {3000, 1, 3}};
}

// Each call overwrites the same build.zip and returns its bytes; an empty array means the zip
// could not be written.
QByteArray UpdaterFixture::zipOf(const QList<ZipEntry>& entries)
{
    const QString p = path("pub/build.zip");
    QDir().mkpath(path("pub"));
    if (!WriteZip(p, entries))
        return QByteArray();
    return read(p);
}

QByteArray UpdaterFixture::latestFor(const QByteArray& zip, const QByteArray& version)
{
    return version + "\r\nnotes\r\n" + QByteArray::number(zip.size()) + "\r\nhttps://example.com/manual\r\n";
}

// Signing works on files, so the archive is written to disk as well as to the server. With sign
// off, a signature published earlier stays on the server.
void UpdaterFixture::publish(const QByteArray& zip, const QByteArray& latest, bool sign, const QString& signedVersion)
{
    write(path("pub/updates.zip"), zip);
    server->files.insert("/updates/updates.zip", zip);
    server->files.insert("/updates/latest.txt", latest);
    if (sign) {
        const QString version = signedVersion.isEmpty() ? SplitTextLines(latest).value(0) : signedVersion;
        QVERIFY(SignUpdateFile(path("pub/updates.zip"), version, privateKey, path("pub/updates.zip.sig")));
        server->files.insert("/updates/updates.zip.sig", read(path("pub/updates.zip.sig")));
    }
}

void UpdaterFixture::startServer()
{
    QVERIFY(server->start());
    writeUpdateSettings(server->hostText());
}

// Each call replaces the whole settings file, so the last host written is the one used. It's
// enciphered with a key from the folder path, so it belongs to this folder.
void UpdaterFixture::writeUpdateSettings(const QString& host)
{
    write(UpdateSettingsFilePath(folder->path()),
          EncipherListFile({"FTP_HOST=" + host, "FTP_USER=update", "FTP_PASS=secret", "DIR_UPDATES=/updates/"},
                           BuildStoredTextKey(folder->path())));
}

} // namespace tv::test
