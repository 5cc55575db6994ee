#pragma once
// How a machine's turn in an operation ended, kept in its health record (the
// contact, or the failure with its text) by every run that works terminals.

#include "operations/OperationKind.h"

#include <QString>

#include <optional>

namespace tv {

// `punchesPolled`: the new punches of a successful poll. A successful clock
// sync also records a clock offset of zero. Failures to record are ignored:
// they must not change the operation's result.
void RecordOperationOutcome(const QString& connectionString, int machineId, OperationKind operation, bool ok,
                            const QString& resultText, std::optional<int> punchesPolled = std::nullopt);

} // namespace tv
