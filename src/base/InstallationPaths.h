#pragma once
// Where an installation keeps what it writes.
//
// A program folder that the user can write into, and that is not an installed
// copy, keeps everything beside the programs: the settings file, Data/ with
// the system database, System/storedtext.key. An installed copy (the Debian
// package or `cmake --install`, marked by System/installed-copy) or a program
// folder the user cannot write into keeps the user's settings file and key in
// $XDG_CONFIG_HOME/tallyvane and the system database in
// $XDG_DATA_HOME/tallyvane (through QStandardPaths); the site settings file
// (/etc/tallyvane/vanedesk.ini) may name a system database for every user of
// the machine.

#include <QString>

namespace tv {

struct InstallationPaths {
    QString programFolder;    // with a trailing separator
    QString settingsFilePath; // the desk's settings file (vanedesk.ini)
    QString dataFolder;       // folder of the default system database, with a trailing separator
    QString keyFilePath;      // the stored-text key file in use (it may not exist yet)
    bool installedCopy = false;
};

// The paths of the installation whose desk program file is `deskProgramFilePath`
// (vaneadmin names the desk beside itself).
InstallationPaths ResolveInstallationPaths(const QString& deskProgramFilePath);

// True when `programFolder` is an installed copy (System/installed-copy exists).
bool IsInstalledCopy(const QString& programFolder);
QString InstalledCopyMarkerName();

// The site-wide settings file: $TV_SITE_SETTINGS when set, else /etc/tallyvane/vanedesk.ini.
QString SiteSettingsFilePath();
// Database/Main of the site settings file (plain text), or empty.
QString SiteSystemConnectionString();

// Makes the data folder of an installed copy (owner-only) and gives it a copy
// of the program folder's sample names sheet when it has none; does nothing
// for a program folder that keeps its own data. False with the reason when
// the folder cannot be made.
bool PrepareDataFolder(const InstallationPaths& paths, QString* errorText);

// "NAME: REASON" for a file that cannot be written, the reason taken from the
// system (for example "Permission denied").
QString UnwritableFileText(const QString& filePath, const QString& reason);

} // namespace tv
