#pragma once
// Tables that a database made by an older program does not have yet are made
// on their first use: the statements of a table set run once per database and
// process, not with every read and store.

#include "db/SqlSession.h"

#include <QString>
#include <QStringList>

namespace tv {

// Runs `statements` (CREATE ... IF NOT EXISTS) on `session` unless the set
// `tableSet` was made already for this connection string in this process.
bool EnsureTablesOnce(SqlSession& session, const QString& connectionString, const QString& tableSet,
                      const QStringList& statements, QString* errorText);

} // namespace tv
