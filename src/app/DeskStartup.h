#pragma once
// Module initialisation and the start sequence of the desk.

#include <QLoggingCategory>
#include <QString>

namespace tv {

// The desk's way through start-up (silent unless enabled, for example with
// QT_LOGGING_RULES="tallyvane.startup.info=true").
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

struct AppContext;

// Sets the application-wide values: program, settings and data folders (see
// base/InstallationPaths), stored-text key, default and system connection
// strings, skin setting, default host prefix. Returns what went wrong with the
// settings file or the data folder (naming the file and the reason), or empty.
QString InitializeModule(AppContext& context, const QString& programFilePath);

// Starts the desk: single-instance guard, splash, main window, message loop.
// Returns the process exit code.
int RunDesk(int argc, char** argv);

// Starts the program's own file anew after giving up the single-instance mark,
// then asks the application to end.
class SingleInstance;
void RestartApplication(const QString& programFilePath, SingleInstance& mark);

} // namespace tv
