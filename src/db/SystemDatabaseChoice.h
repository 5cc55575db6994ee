#pragma once
// Choosing the system database: the start-up check, "Choose another database"
// and "Change System Database", with the main window's parts as hooks.

#include <QString>

#include <functional>
#include <optional>

namespace tv {

struct AppContext;

struct SystemDatabaseHooks {
    std::function<void()> readSettings;
    std::function<void()> writeSettings;
    // False when the operator cancelled at the unsaved-changes question.
    std::function<bool()> unsavedChangesGuard;
    // The connection-string editor started from the current string; nullopt
    // when cancelled or confirmed unchanged (SameConnectionString).
    std::function<std::optional<QString>(const QString& current)> editConnectionString;
    std::function<void()> logOff;
    std::function<void()> logOn;
};

// Each changes context.SystemConnectionString.

// The start-up database check: true when a system database was accepted,
// false when the application must end. Accepting the default database when
// its file is missing offers to create it.
bool RunStartupDatabaseCheck(AppContext& context, const SystemDatabaseHooks& hooks);
// Choose another database (inside the start-up check): true when a working
// connection string was chosen, set and written.
bool ChooseAnotherDatabase(AppContext& context, const SystemDatabaseHooks& hooks);
// "Change System Database" from the File menu: true when the database changed.
bool ChangeSystemDatabase(AppContext& context, const SystemDatabaseHooks& hooks);

} // namespace tv
