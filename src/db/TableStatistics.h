#pragma once
// PostgreSQL plans a statement from what ANALYZE last gathered about each
// table. A table that bulk writes have grown since (a fresh database, a large
// import or backup, many polls) is planned as if it were small, and a lookup
// of a hundred IDs becomes a scan of every row. The bulk writers refresh the
// statistics of the tables they grow, at once instead of whenever
// autovacuum comes round.

#include "db/SqlSession.h"

#include <QString>

namespace tv {

// On PostgreSQL runs ANALYZE on `table` (one of the schema's own tables) when
// it holds more than a few pages and has no statistics yet or has grown to
// more than twice the pages they describe; so a table growing without end is
// analysed a logarithmic number of times. Nothing on other engines. False
// and the database's error text on failure.
bool RefreshStatisticsIfGrown(SqlSession& session, const QString& table, QString* errorText = nullptr);

} // namespace tv
