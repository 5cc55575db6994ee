#pragma once
// Module initialisation and the start sequence of the desk.

#include <QString>

namespace tv {

struct AppContext;

// Sets the application-wide values in the documented order: skin setting,
// program and data folders, default and system connection strings, stored-text
// key, default host prefix.
void InitializeModule(AppContext& context, const QString& programFilePath);

// Starts the desk: single-instance guard, splash, main window, message loop.
// Returns the process exit code.
int RunDesk(int argc, char** argv);

// Starts the program's own file anew after giving up the single-instance mark,
// then asks the application to end.
class SingleInstance;
void RestartApplication(const QString& programFilePath, SingleInstance& mark);

} // namespace tv
