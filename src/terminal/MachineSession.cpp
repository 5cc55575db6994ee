#include "terminal/MachineSession.h"

#include "db/MachineConnectionLoader.h"
#include "terminal/TDM_HandPunch.h"

namespace tv {

bool OpenMachineSession(TDM_HandPunch& session, const QString& connectionString, int machineId, QString& resultText)
{
    if (session.Connected())
        return true;
    if (!LoadMachineConnection(connectionString, machineId, session.Connection(), resultText))
        return false;
    bool typeValid = true;
    return session.HandPunch_ConnectToMachine(resultText, typeValid);
}

void CloseMachineSession(TDM_HandPunch& session)
{
    session.HandPunch_Disconnect();
}

} // namespace tv
