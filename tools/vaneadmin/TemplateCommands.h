#pragma once
// Template files from the command line: a machine's templates or the whole
// backup written to a file, and a file read into one machine or the whole
// backup, in the desk's format with the desk's counters and summary.

#include <QStringList>

namespace tv::admin {

// "templates ..." (arguments with the command word first); the exit status:
// 0 done, 1 failed (or lines counted as errors), 2 usage error.
int RunTemplatesCommand(const QStringList& arguments);

extern const char* const templatesUsageText;

} // namespace tv::admin
