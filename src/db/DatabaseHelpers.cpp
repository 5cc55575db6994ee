/*
 * Runs SQL for callers that hold only a connection string: each query helper makes a SqlSession
 * for the call, executes with bound values and reduces the result to a flag, a count, a text, a
 * list or a tree. Table and column names cannot be bound, so they are validated and quoted before
 * they enter the SQL text. The two walks through parent and child rows use one session for all
 * their levels and guard against rows that lead back to themselves.
 */
#include "db/DatabaseHelpers.h"

#include "db/DatabaseError.h"
#include "db/SqlIdentifier.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"

#include <QSet>

namespace tv {

namespace {

// Wraps QuoteSqlIdentifier with an error text that shows the refused name; errorText is written
// only on failure.
std::optional<QString> quotedName(const QString& name, DatabaseProvider provider, QString* errorText)
{
    auto quoted = QuoteSqlIdentifier(name, provider);
    if (!quoted && errorText)
        *errorText = QStringLiteral("Invalid table or column name: \"%1\"").arg(name);
    return quoted;
}

// Adds the rows below parentId to parent and calls itself for each of them with the same SQL. The
// path holds the IDs from the start down to the current row.
void fillLevel(SqlSession& session, TableTreeNode& parent, const QString& sql, const QString& textColumn, bool expand,
               int parentId, QSet<int>& path)
{
    SqlResult rows = session.exec(sql, {parentId});
    if (!rows.ok())
        return;
    const bool hasKind = rows.hasColumn(QStringLiteral("AType"));
    while (rows.next()) {
        TableTreeNode node;
        node.kind = hasKind ? rows.integer(QStringLiteral("AType")) : 0;
        node.id = rows.integer(QStringLiteral("ID"));
        node.text = rows.text(textColumn);
        parent.children.append(node);
        // The node is filled in its place in the list, through this reference. Deeper calls append
        // only to the node's own children, so the reference stays valid until the next round.
        TableTreeNode& added = parent.children.last();
        // A row that is its own ancestor would never end the filling.
        if (!path.contains(added.id)) {
            // The ID is taken out again after its branch, so only ancestors are blocked and the
            // same ID may be filled in two separate branches. With start 1, row 2 under 1 and row
            // 1 under 2, the inner node 1 is added but gets no children.
            path.insert(added.id);
            fillLevel(session, added, sql, textColumn, expand, added.id, path);
            path.remove(added.id);
        }
        added.expanded = expand;
    }
}

} // namespace

bool TestConnection(const QString& connectionString, QString* errorText)
{
    QString error;
    // An unpooled connection is used so that the test really connects; a pooled one might have
    // been opened long before.
    auto connection = ConnectionPool::openUnpooled(connectionString, &error);
    if (!connection) {
        if (errorText)
            *errorText = error;
        return false;
    }
    connection.reset();
    if (errorText)
        errorText->clear();
    return true;
}

bool TryOpenQuery(const QString& connectionString, const QString& sql, const QVariantList& params, QString* errorText)
{
    SqlSession session(connectionString);
    SqlResult result = session.exec(sql, params);
    // Success empties errorText, so no message of an earlier call is left in it.
    if (errorText)
        *errorText = result.ok() ? QString() : result.errorText();
    return result.ok();
}

bool ExecuteSql(const QString& connectionString, const QString& sql, const QVariantList& params, int* rowsAffected,
                QString* resultText)
{
    SqlSession session(connectionString);
    SqlResult result = session.exec(sql, params);
    if (!result.ok()) {
        if (rowsAffected)
            *rowsAffected = 0;
        if (resultText)
            *resultText = result.errorText();
        return false;
    }
    if (rowsAffected)
        *rowsAffected = qMax(0, result.rowsAffected());
    if (resultText)
        *resultText = QStringLiteral("OK");
    return true;
}

int CountRows(const QString& connectionString, const QString& sql, const QVariantList& params)
{
    SqlSession session(connectionString);
    SqlResult result = session.exec(sql, params);
    // Counts by going through the rows of the query itself, so any SELECT can be passed. A result
    // of 0 does not tell an empty result from a failure; TryOpenQuery does.
    return result.ok() ? result.countRemainingRows() : 0;
}

QString ReadFirstFieldText(const QString& connectionString, const QString& sql, const QString& column,
                           const QVariantList& params)
{
    SqlSession session(connectionString);
    SqlResult result = session.exec(sql, params);
    if (!result.ok() || !result.next())
        return QString();
    return result.text(column);
}

QStringList CollectChildIDs(int startId, bool recursive, const QString& parentColumn, const QString& table,
                            const QString& extraCondition, const QVariantList& conditionParams,
                            const QString& connectionString)
{
    SqlSession session(connectionString);
    if (!session.isOpen())
        throw DatabaseError(session.errorText());
    QString error;
    const auto quotedTable = quotedName(table, session.provider(), &error);
    const auto quotedParent = quotedName(parentColumn, session.provider(), &error);
    if (!quotedTable || !quotedParent)
        throw DatabaseError(error);

    // Names and extraCondition become part of the SQL text; only values are bound. The brackets
    // keep an OR inside the condition from widening the parent test, as in (ParentID=?) AND (A=1
    // OR B=2).
    const QString sql =
        extraCondition.isEmpty()
            ? QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(*quotedTable, *quotedParent)
            : QStringLiteral("SELECT * FROM %1 WHERE (%2=?) AND (%3)").arg(*quotedTable, *quotedParent, extraCondition);

    QStringList ids;
    QSet<QString> seen;
    auto collect = [&](const QVariant& parentId) {
        // The parent ID comes first because its '?' stands before those of extraCondition.
        QVariantList params{parentId};
        params += conditionParams;
        SqlResult rows = session.exec(sql, params);
        if (!rows.ok())
            throw DatabaseError(rows.errorText());
        if (!rows.hasColumn(QStringLiteral("ID")))
            throw DatabaseError(QStringLiteral("The table %1 has no ID column.").arg(table));
        while (rows.next()) {
            const QString id = rows.text(QStringLiteral("ID"));
            // Each ID enters the list once, which also ends the recursive loop when rows form a
            // circle. The start ID is not entered beforehand, so it is listed if a row found on
            // the way carries it.
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }
    };
    collect(startId);
    // Every listed ID is asked once, in list order; IDs found on the way join
    // the end of the list, so the result is ordered level by level.
    if (recursive) {
        // The loop goes by index and reads the size anew each round because collect appends to the
        // list meanwhile. If 1 has the children 2 and 3, and 2 has 4, the list grows from 2, 3 to
        // 2, 3, 4.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            bool isNumber = false;
            const qlonglong number = ids.at(i).toLongLong(&isNumber);
            // IDs are kept as text but bound as a number where they are one, in the same way as
            // startId.
            collect(isNumber ? QVariant(number) : QVariant(ids.at(i)));
        }
    }
    return ids;
}

void FillTreeFromTable(TableTreeNode& parent, const QString& connectionString, const QString& textColumn,
                       const QString& parentColumn, const QString& table, bool expand, int startId)
{
    SqlSession session(connectionString);
    if (!session.isOpen())
        return;
    const auto quotedTable = QuoteSqlIdentifier(table, session.provider());
    const auto quotedParent = QuoteSqlIdentifier(parentColumn, session.provider());
    // The text column is only checked, not quoted, as it is read from the rows by name and does
    // not occur in the SQL. A bad name leaves the tree unchanged without a message.
    if (!quotedTable || !quotedParent || !IsValidSqlIdentifier(textColumn))
        return;
    const QString sql =
        QStringLiteral("SELECT * FROM %1 WHERE %2=? ORDER BY AType DESC, ID").arg(*quotedTable, *quotedParent);
    // The start ID counts as an ancestor, so a row that is its own parent is shown once and not
    // entered again.
    QSet<int> path{startId};
    fillLevel(session, parent, sql, textColumn, expand, startId, path);
}

} // namespace tv
