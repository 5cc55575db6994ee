#include "db/TableStatistics.h"

namespace tv {

namespace {

// Below this many pages a scan of every row costs next to nothing.
constexpr qint64 kMinPages = 8;

} // namespace

bool RefreshStatisticsIfGrown(SqlSession& session, const QString& table, QString* errorText)
{
    if (!session.isOpen() || session.provider() != DatabaseProvider::PostgreSQL)
        return true;
    // reltuples is -1 while no ANALYZE (or VACUUM) has seen the table;
    // relpages is the size the statistics describe.
    SqlResult size = session.exec(QStringLiteral("SELECT c.reltuples, c.relpages, pg_relation_size(c.oid) / "
                                                 "current_setting('block_size')::integer FROM pg_class c "
                                                 "WHERE c.oid = to_regclass(?)"),
                                  {table.toLower()});
    if (!size.ok()) {
        if (errorText)
            *errorText = size.errorText();
        return false;
    }
    if (!size.next())
        return true;
    const double tuples = size.value(0).toDouble();
    const qint64 analysedPages = size.value(1).toLongLong();
    const qint64 pages = size.value(2).toLongLong();
    size.release();
    if (pages < kMinPages || (tuples >= 0 && pages <= 2 * analysedPages))
        return true;
    // ANALYZE cannot be prepared: it runs as a plain statement.
    if (!session.execDefinition(QStringLiteral("ANALYZE ") + table)) {
        if (errorText)
            *errorText = session.errorText();
        return false;
    }
    return true;
}

} // namespace tv
