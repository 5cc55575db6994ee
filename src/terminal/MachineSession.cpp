/*
 * Guards a terminal session that serves one machine at a time. OpenMachineSession refuses a
 * session held by another machine, then reuses an open one, and only then loads connection data
 * and connects. That order keeps the load from overwriting the data of a live connection.
 */
#include "terminal/MachineSession.h"

#include "db/MachineConnectionLoader.h"
#include "terminal/TDM_HandPunch.h"

namespace tv {

bool SessionHeldByOtherMachine(const TDM_HandPunch& session, int machineId)
{
    return session.Connected() && session.Connection().MachineID != machineId;
}

bool OpenMachineSession(TDM_HandPunch& session, const QString& connectionString, int machineId, QString& resultText)
{
    if (SessionHeldByOtherMachine(session, machineId)) {
        resultText = QStringLiteral("The terminal session is in use by machine \"%1\"; machine \"%2\" was not "
                                    "opened.")
                         .arg(session.Connection().MachineID)
                         .arg(machineId);
        return false;
    }
    if (session.Connected())
        return true;
    if (!LoadMachineConnection(connectionString, machineId, session.Connection(), resultText))
        return false;
    // Not handed on: an invalid connection type reaches the caller as false with its text.
    bool typeValid = true;
    return session.HandPunch_ConnectToMachine(resultText, typeValid);
}

void CloseMachineSession(TDM_HandPunch& session)
{
    session.HandPunch_Disconnect();
}

} // namespace tv
