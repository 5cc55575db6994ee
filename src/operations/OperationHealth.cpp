/*
 * Condenses one machine's result into a MachineContact and hands it to the health store, stamped
 * with the local time of the call.
 */
#include "operations/OperationHealth.h"

#include "db/MachineHealthStore.h"

namespace tv {

void RecordOperationOutcome(const QString& connectionString, int machineId, OperationKind operation, bool ok,
                            const QString& resultText, std::optional<int> punchesPolled)
{
    MachineContact contact;
    contact.machineId = machineId;
    contact.at = QDateTime::currentDateTime();
    contact.operation = OperationTitle(operation);
    contact.ok = ok;
    if (!ok)
        contact.errorText = resultText;
    // A count passed along with a failure is dropped, so punchesPolled accompanies successes only.
    if (ok)
        contact.punchesPolled = punchesPolled;
    contact.clockSet = ok && operation == opSyncDateTime;
    RecordMachineContact(connectionString, contact, nullptr);
}

} // namespace tv
