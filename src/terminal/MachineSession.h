#pragma once
// Opening and closing the terminal session for one machine, as the batch
// runner and remote enrollment do around every machine.

#include <QString>

namespace tv {

class TDM_HandPunch;

// Connected to this machine already: true at once, nothing loaded. Connected
// to another machine: false with a text naming both, and the session is left
// to the machine it serves. Otherwise loads the machine's connection and
// connects; the text is the load's error or the connect's result.
bool OpenMachineSession(TDM_HandPunch& session, const QString& connectionString, int machineId, QString& resultText);
// Whether the session is connected to a machine other than `machineId`.
bool SessionHeldByOtherMachine(const TDM_HandPunch& session, int machineId);
// Disconnects, whatever the library reports.
void CloseMachineSession(TDM_HandPunch& session);

} // namespace tv
