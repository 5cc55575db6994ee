/*
 * Builds and runs SELECT and UPDATE statements that agree on which row is the first. The
 * constructor settles the row key once by asking the database; select() sorts by it and update()
 * changes the row with the lowest key. With no key, update() goes ahead only when at most one row
 * matches.
 */
#include "db/FirstRow.h"

namespace tv {

namespace {

bool probe(SqlSession& session, const QString& sql)
{
    SqlResult result = session.exec(sql);
    return result.ok();
}

QString rowKey(SqlSession& session, const QString& table, RowKeyKind kind)
{
    if (kind == RowKeyKind::IdColumn) {
        // WHERE 1=0 fetches no row but still tells the column names.
        SqlResult columns = session.exec(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table));
        if (columns.ok() && columns.hasColumn(QStringLiteral("ID")))
            return QStringLiteral("ID");
    }
    QString address;
    switch (session.provider()) {
    case DatabaseProvider::SQLite: address = QStringLiteral("rowid"); break;
    case DatabaseProvider::PostgreSQL: address = QStringLiteral("ctid"); break;
    case DatabaseProvider::ODBC: return QString();
    }
    // Views have no row address.
    return probe(session, QStringLiteral("SELECT %1 FROM %2 WHERE 1=0").arg(address, table)) ? address : QString();
}

} // namespace

FirstRow::FirstRow(SqlSession& session, const QString& table, RowKeyKind kind)
    : m_session(session), m_table(table), m_key(rowKey(session, table, kind))
{}

QString FirstRow::where(const QString& condition) const
{
    return condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
}

SqlResult FirstRow::select(const QString& columns, const QString& condition, const QVariantList& values)
{
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns, m_table) + where(condition);
    if (!m_key.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + m_key;
    return m_session.exec(sql, values);
}

SqlResult FirstRow::update(const QString& assignments, const QVariantList& assignmentValues, const QString& condition,
                           const QVariantList& conditionValues)
{
    const QString change = QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(m_table, assignments);
    // With m_key ID and rows 3 and 7 matching, the subquery yields 3, so row 7 stays as it is. The
    // assignment values come first because their placeholders stand first in the statement.
    if (!m_key.isEmpty())
        return m_session.exec(change
                                  + QStringLiteral("%1 = (SELECT %1 FROM %2%3 ORDER BY %1 LIMIT 1)")
                                        .arg(m_key, m_table, where(condition)),
                              assignmentValues + conditionValues);
    {
        // Without a key the matching rows are counted first; the block ends this result before the
        // update runs on the same session.
        SqlResult matching = m_session.exec(QStringLiteral("SELECT * FROM %1").arg(m_table) + where(condition),
                                            conditionValues);
        if (!matching.ok())
            return matching;
        if (matching.countRemainingRows() > 1)
            return SqlResult::failure(QStringLiteral("More than one row of %1 would change, and the database "
                                                     "cannot tell them apart; nothing was changed.")
                                          .arg(m_table));
    }
    // An empty condition becomes 1=1 because the statement already ends in WHERE.
    return m_session.exec(change + (condition.isEmpty() ? QStringLiteral("1=1") : condition),
                          assignmentValues + conditionValues);
}

} // namespace tv
