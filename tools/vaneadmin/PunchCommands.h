#pragma once
// Punch transactions from the command line: polling terminals' logs into the
// system database, and exporting the stored punches for payroll.

#include <QStringList>

namespace tv::admin {

// "punches ..." (arguments with the command word first); the exit status:
// 0 done, 1 failed (any machine), 2 usage error.
int RunPunchesCommand(const QStringList& arguments);

extern const char* const punchesUsageText;

} // namespace tv::admin
