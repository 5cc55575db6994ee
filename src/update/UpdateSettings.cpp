/*
 * Finds the settings file under the program folder, has it deciphered into lines and picks four
 * named values from them. A missing file or a failed list result comes back as a message with ok
 * left false; ok becomes true only at the very end.
 */
#include "update/UpdateSettings.h"

#include "base/ProgramFolder.h"
#include "crypto/StoredTextCipher.h"

#include <QFileInfo>

#include <exception>

namespace tv {

QString UpdateSettingsFilePath(const QString& programFolder)
{
    return SystemFolderOf(programFolder) + QStringLiteral("remote.dat");
}

// The first matching line wins and lines without "=" are skipped. For "ftp_host = a=b" and the
// name FTP_HOST the result is "a=b", since only the first "=" divides.
QString ListFileValue(const QStringList& lines, const QString& name)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

UpdateSettingsResult ReadUpdateSettings(const QString& programFolder, const QString& key)
{
    UpdateSettingsResult result;
    const QString path = UpdateSettingsFilePath(programFolder);
    if (!QFileInfo(path).isFile()) {
        result.message = QStringLiteral("Settings File not found!")
                         + QStringLiteral(" No update server is set up: System/remote.dat is missing "
                                          "(\"vaneadmin remote-dat\" writes it).");
        return result;
    }
    QStringList lines;
    const ListFileResult list = DecipherListFile(path, key, lines);
    if (!list.ok) {
        result.message = list.message;
        return result;
    }
    // A name that is missing gives an empty field, not an error, so ok does not promise that the
    // values are filled.
    try {
        result.settings.FTP_HOST = ListFileValue(lines, QStringLiteral("FTP_HOST"));
        result.settings.FTP_USER = ListFileValue(lines, QStringLiteral("FTP_USER"));
        result.settings.FTP_PASS = ListFileValue(lines, QStringLiteral("FTP_PASS"));
        result.settings.DIR_UPDATES = ListFileValue(lines, QStringLiteral("DIR_UPDATES"));
    } catch (const std::exception& e) {
        result.message = QStringLiteral("Invalid Settings file!. Error: ") + QString::fromLocal8Bit(e.what());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace tv
