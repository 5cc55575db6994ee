#pragma once
// The values every program of an installation computes alike at start-up:
// where its settings file and system database are and its stored-text key.

#include <QString>

namespace tv {

struct AppContext;
struct InstallationPaths;

// Fills ProgramFolder, DataFolder, SettingsFilePath, StoredTextKey,
// DefaultConnectionString and SystemConnectionString (the default) of
// `context` for the installation whose desk is `deskProgramFilePath`. The
// default system database is Vanedesk.db in the data folder; an installed copy
// takes the one the site settings file names instead, when it names one.
InstallationPaths FillInstallationContext(AppContext& context, const QString& deskProgramFilePath);

} // namespace tv
