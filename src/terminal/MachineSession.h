#pragma once
// Opening and closing the terminal session for one machine, as the batch
// runner and remote enrollment do around every machine.

#include <QString>

namespace tv {

class TDM_HandPunch;

// Connected already: true at once, nothing loaded. Otherwise loads the
// machine's connection and connects; the text is the load's error or the
// connect's result.
bool OpenMachineSession(TDM_HandPunch& session, const QString& connectionString, int machineId, QString& resultText);
// Disconnects, whatever the library reports.
void CloseMachineSession(TDM_HandPunch& session);

} // namespace tv
