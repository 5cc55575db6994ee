#pragma once
// Fills a MachineConnection from the machine's row in table Machine.

#include "db/MachineConnection.h"

#include <QString>

namespace tv {

// Resets `connection`, then reads the row of `machineId` from the system
// database of `connectionString`. On failure the reset values stay and
// `errorText` says why.
bool LoadMachineConnection(const QString& connectionString, int machineId, MachineConnection& connection,
                           QString& errorText);

} // namespace tv
