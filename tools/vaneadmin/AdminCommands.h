#pragma once
// The commands of the administration tool.

#include <QStringList>

namespace tv::admin {

// Runs one command line (without the program name); returns the exit code.
int RunAdminCommand(const QStringList& arguments);

} // namespace tv::admin
