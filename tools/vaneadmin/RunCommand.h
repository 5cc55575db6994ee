#pragma once
// Running a network operation over many terminals from the command line
// (cron jobs, timers, scripts), several terminals at a time.

#include <QStringList>

namespace tv::admin {

// "run OPERATION ..." (arguments with the command word first); the exit
// status: 0 every machine succeeded, 1 any failed, 2 usage error, 128 + the
// signal when interrupted.
int RunOperationCommand(const QStringList& arguments);

extern const char* const runUsageText;

} // namespace tv::admin
