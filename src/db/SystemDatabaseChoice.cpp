/*
 * Decides which database the program works on and stores the choice in the context and, through a
 * hook, in the settings. Both ways of choosing run the same steps: the unsaved-changes guard, the
 * editor, then a test connection, and a refusal at one of them leaves the current string alone.
 * The start-up check tests the stored string first and falls back to questions, looping over
 * ChooseAnotherDatabase() until a choice works or the operator gives up. The menu change also asks
 * for confirmation and wraps the switch in a log-off and a log-on.
 */
#include "db/SystemDatabaseChoice.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "db/ConnectionPool.h"
#include "db/ConnectionString.h"
#include "db/DatabaseHelpers.h"
#include "db/DefaultDatabaseCreation.h"

namespace tv {

namespace {

void call(const std::function<void()>& hook)
{
    // Hooks may be left unset; calling an empty std::function would throw.
    if (hook)
        hook();
}

bool guardPassed(const SystemDatabaseHooks& hooks)
{
    // A missing guard counts as passed.
    return !hooks.unsavedChangesGuard || hooks.unsavedChangesGuard();
}

std::optional<QString> editedConnectionString(const AppContext& context, const SystemDatabaseHooks& hooks)
{
    if (!hooks.editConnectionString)
        return std::nullopt;
    auto edited = hooks.editConnectionString(context.SystemConnectionString);
    // An unchanged string is reported like a cancelled edit, so callers neither test nor write it
    // again.
    if (edited && SameConnectionString(*edited, context.SystemConnectionString))
        return std::nullopt;
    return edited;
}

// Tests the new string; on failure shows the warning (with the password masked).
bool connectionOpens(const QString& connectionString)
{
    QString error;
    if (TestConnection(connectionString, &error))
        return true;
    Dialogs().message(MsgIcon::Warning, MsgButtons::Ok,
                      QStringLiteral("Failed to open Connection String \"%1\" !\r\nError Message: %2")
                          .arg(MaskConnectionString(connectionString), error));
    return false;
}

} // namespace

bool ChooseAnotherDatabase(AppContext& context, const SystemDatabaseHooks& hooks)
{
    if (!guardPassed(hooks))
        return false;
    const auto edited = editedConnectionString(context, hooks);
    if (!edited)
        return false;
    if (!connectionOpens(*edited))
        return false;
    // The context is set first, so that writeSettings finds the new string there.
    context.SystemConnectionString = *edited;
    call(hooks.writeSettings);
    return true;
}

bool RunStartupDatabaseCheck(AppContext& context, const SystemDatabaseHooks& hooks)
{
    call(hooks.readSettings);
    // Tested after readSettings, which may have put the stored string into the context.
    if (TestConnection(context.SystemConnectionString))
        return true;
    // The default is set before the question, so after NO the editor starts from it rather than
    // from the string that failed. After CANCEL it stays in the context, but nothing is written.
    context.SystemConnectionString = context.DefaultConnectionString;
    const MsgResult answer =
        Dialogs().message(MsgIcon::Warning, MsgButtons::YesNoCancel,
                          QStringLiteral("The Database source is invalid or not configured!\r\n\r\n"
                                         "Would you like to select the default Database?\r\n\r\n"
                                         "YES : to select the default (MS Access)\r\n"
                                         "NO : to select different Database source\r\n"
                                         "CANCEL : to exist Tallyvane"));
    if (answer == MsgResult::Yes) {
        call(hooks.writeSettings);
        // A database that could not be made was named with the reason; the
        // desk does not go on to a logon on a database that is not there.
        return OfferDefaultDatabaseCreation(context.SystemConnectionString) != DefaultDatabaseOffer::Failed;
    }
    if (answer != MsgResult::No)
        return false;
    for (;;) {
        // False covers a cancelled guard or editor, an unchanged string and a failed test; each
        // leads to the question below, and YES starts again from the guard.
        if (ChooseAnotherDatabase(context, hooks))
            return true;
        const MsgResult again = Dialogs().message(MsgIcon::Error, MsgButtons::YesNo,
                                                  QStringLiteral("You did not configue the database source!\r\n\r\n"
                                                                 "Would you like to configure it now?\r\n\r\n"
                                                                 "YES: To Configure the Database Source\r\n"
                                                                 "NO: To exist Tallyvane"));
        if (again != MsgResult::Yes)
            return false;
    }
}

bool ChangeSystemDatabase(AppContext& context, const SystemDatabaseHooks& hooks)
{
    if (!guardPassed(hooks))
        return false;
    const auto edited = editedConnectionString(context, hooks);
    if (!edited)
        return false;
    if (!connectionOpens(*edited))
        return false;
    // Asked only once the new database has opened, so a YES is followed by the switch without
    // another test.
    if (Dialogs().message(MsgIcon::Warning, MsgButtons::YesNo,
                          QStringLiteral("Are you sure you want to change to the selected Database?"))
        != MsgResult::Yes)
        return false;
    // The order matters: logOff runs while the context still names the old database, and the
    // pooled connections are closed and the new string written before logOn runs.
    call(hooks.logOff);
    context.SystemConnectionString = *edited;
    ClosePooledConnections();
    call(hooks.writeSettings);
    call(hooks.logOn);
    return true;
}

} // namespace tv
