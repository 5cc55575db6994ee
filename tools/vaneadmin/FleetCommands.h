#pragma once
// The network from the command line: listing and adding groups and machines,
// and registering machines from a CSV file.

#include <QStringList>

namespace tv::admin {

// "groups ..." and "machines ..." (arguments after the command word); the exit
// status: 0 done, 1 failed, 2 usage error.
int RunGroupsCommand(const QStringList& arguments);
int RunMachinesCommand(const QStringList& arguments);

extern const char* const fleetUsageText;

} // namespace tv::admin
