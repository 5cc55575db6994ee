/*
 * Decides where settings, data and key files live, and prepares the per-user folders.
 * ResolveInstallationPaths only computes paths, choosing between files beside the program and
 * files in the user's own folders; PrepareDataFolder takes that result and creates what the second
 * layout needs. The site functions stand apart and read a machine-wide settings file that may name
 * a database.
 */
#include "base/InstallationPaths.h"

#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tv {

namespace {

const QString folderName = QStringLiteral("tallyvane");

QString withTrailingSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool folderIsWritable(const QString& folder)
{
    // Creating files in a folder needs both write and search permission. A folder that does not
    // exist also counts as not writable.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString userFolder(QStandardPaths::StandardLocation location)
{
    return withTrailingSeparator(QStandardPaths::writableLocation(location)) + folderName + QLatin1Char('/');
}

} // namespace

QString InstalledCopyMarkerName()
{
    return QStringLiteral("installed-copy");
}

bool IsInstalledCopy(const QString& programFolder)
{
    return QFileInfo::exists(SystemFolderOf(programFolder) + InstalledCopyMarkerName());
}

InstallationPaths ResolveInstallationPaths(const QString& deskProgramFilePath)
{
    InstallationPaths paths;
    paths.programFolder = ProgramFolderOf(deskProgramFilePath);
    const QString programKeyFile = SystemFolderOf(paths.programFolder) + QStringLiteral("storedtext.key");
    // The marker wins even when the folder is writable, for example when an administrator runs an
    // installed copy.
    paths.installedCopy = IsInstalledCopy(paths.programFolder) || !folderIsWritable(paths.programFolder);
    if (!paths.installedCopy) {
        paths.settingsFilePath = SettingsFilePathOf(deskProgramFilePath);
        paths.dataFolder = DataFolderOf(paths.programFolder);
        paths.keyFilePath = programKeyFile;
        return paths;
    }
    const QString config = userFolder(QStandardPaths::GenericConfigLocation);
    // Only the file name is taken from the path beside the program, so both layouts use the same
    // name.
    paths.settingsFilePath = config + QFileInfo(SettingsFilePathOf(deskProgramFilePath)).fileName();
    paths.dataFolder = userFolder(QStandardPaths::GenericDataLocation);
    // A key deployed with the programs serves every user; otherwise each user has his own.
    paths.keyFilePath = QFileInfo::exists(programKeyFile) ? programKeyFile : config + QStringLiteral("storedtext.key");
    return paths;
}

QString SiteSettingsFilePath()
{
    const QString path = qEnvironmentVariable("TV_SITE_SETTINGS");
    // A variable that is set but empty counts as not set.
    return path.isEmpty() ? QStringLiteral("/etc/tallyvane/vanedesk.ini") : path;
}

QString SiteSystemConnectionString()
{
    const ProfileFile site(SiteSettingsFilePath());
    // Trimmed so that a value of blanks only reads as no database named.
    return site.readString(QStringLiteral("Database"), QStringLiteral("Main"), QString()).trimmed();
}

bool PrepareDataFolder(const InstallationPaths& paths, QString* errorText)
{
    if (!paths.installedCopy)
        return true;
    // The settings file's folder is made here too, since it can differ from the data folder.
    for (const QString& folder : {QFileInfo(paths.settingsFilePath).absolutePath(), paths.dataFolder}) {
        if (QFileInfo(folder).isDir())
            continue;
        // mkpath() creates missing parents as well, but the owner-only mode is put on the last
        // folder alone. Folders that already exist were skipped above and keep their mode.
        if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
            if (errorText)
                *errorText = UnwritableFileText(folder, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    const QDir samples(DataFolderOf(paths.programFolder));
    for (const QString& name : samples.entryList(QDir::Files)) {
        const QString target = paths.dataFolder + name;
        // An existing target is left alone, so the user's changes survive later starts.
        // QFile::copy carries over the source's permissions, which may be read-only in an
        // installed copy, so the owner is given write access. A sample that cannot be copied does
        // not make the call fail.
        if (!QFileInfo::exists(target) && QFile::copy(samples.filePath(name), target))
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

QString UnwritableFileText(const QString& filePath, const QString& reason)
{
    // The two-argument arg() fills both places in one pass, so a "%2" within the file path is not
    // replaced by the reason.
    return QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(filePath), reason);
}

} // namespace tv
