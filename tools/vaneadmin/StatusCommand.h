#pragma once
// The fleet's health from the command line: per terminal what the last runs
// learnt of it, as text, JSON or a metrics file for monitoring.

#include <QStringList>

namespace tv::admin {

// "status ..." (arguments with the command word first); the exit status: 0
// every terminal was reached within --max-age, 1 otherwise or when the
// database cannot be read, 2 usage error.
int RunStatusCommand(const QStringList& arguments);

extern const char* const statusUsageText;

} // namespace tv::admin
