/*
 * Runs a whole update check in one call: it reads the server settings, sets up and connects the
 * caller's FtpClient, downloads the version file to a temporary path and compares versions. A
 * failure ends in a result with available left false, so the caller cannot tell "no update" from
 * "check failed". Disconnecting and deleting the temporary file come last, in a try block of their
 * own.
 */
#include "update/UpdateCheck.h"

#include "base/FileHelpers.h"
#include "update/UpdateSettings.h"
#include "update/VersionFile.h"

#include <QFile>

namespace tv {

// A disabled proxy gives a default FtpProxy, so leftover host or log-on texts are not passed on.
FtpProxy ToFtpProxy(const ProxySettings& proxy)
{
    FtpProxy p;
    if (proxy.Enabled) {
        p.enabled = true;
        p.host = proxy.Host;
        p.port = proxy.Port;
        p.userName = proxy.UserName;
        p.password = proxy.Password;
    }
    return p;
}

UpdateCheckResult CheckForUpdate(FtpClient& client, const UpdateCheckContext& context) noexcept
{
    UpdateCheckResult result;
    QString tempFile;
    try {
        result.currentVersion = context.currentVersion;
        const UpdateSettingsResult settings = ReadUpdateSettings(context.programFolder, context.key);
        if (!settings.ok)
            return result;
        client.setProxy(ToFtpProxy(context.proxy));
        client.setTimeouts(context.timeouts);
        client.setHost(settings.settings.FTP_HOST);
        client.setUserName(settings.settings.FTP_USER);
        client.setPassword(settings.settings.FTP_PASS);
        client.setPassive(true);
        client.connectToHost();
        if (!client.isConnected())
            return result;
        tempFile = MakeTempFileName(QStringLiteral("ftp"), QStringLiteral("tmp"), context.tempFolder);
        QFile::remove(tempFile);
        const QString dir = settings.settings.DIR_UPDATES;
        if (client.changeDirectory(dir)
            && client.download(dir + QStringLiteral("latest.txt"), tempFile, MaxVersionFileBytes)) {
            QFile file(tempFile);
            if (file.open(QIODevice::ReadOnly)) {
                const QStringList lines = SplitTextLines(file.readAll());
                // The first line is the version and the third the size; a size that cannot be
                // parsed stays 0 and does not prevent the offer.
                if (lines.size() >= 4) {
                    result.serverVersion = lines.at(0);
                    qint64 size = 0;
                    if (TryParseWholeNumber(lines.at(2), size))
                        result.size = size;
                    result.available = result.serverVersion != result.currentVersion;
                }
            }
        }
    } catch (...) {
    }
    try {
        if (client.isConnected())
            client.disconnectFromHost();
        if (!tempFile.isEmpty())
            QFile::remove(tempFile);
    } catch (...) {
    }
    return result;
}

} // namespace tv
