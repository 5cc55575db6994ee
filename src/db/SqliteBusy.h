#pragma once
// A busy SQLite database in plain words: which file, and which process holds
// its lock when the system can tell.

#include <QSqlError>
#include <QString>

namespace tv {

// Whether the statement failed because another connection holds the file's
// lock (SQLITE_BUSY, SQLITE_LOCKED) past the busy time-out.
bool IsSqliteBusy(const QSqlError& error);

// "The database file F is busy: process PID PROGRAM is writing to it. ..."
// (the holder read from the kernel's lock table; left out when unknown).
QString SqliteBusyText(const QString& fileName);

// The process holding a lock on the file, as "process PID PROGRAM" ("this
// program" for the calling process); empty when nobody or unknown.
QString SqliteLockHolder(const QString& fileName);

} // namespace tv
