#pragma once
// The small helpers through which the program runs SQL on a connection string.
// Values are bound to '?' placeholders; none of them prompts for a login and,
// except CollectChildIDs, none raises.

#include "db/TableTreeNode.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tv {

// True when a connection could be opened (and a first statement run) and closed
// again; false and the error text otherwise.
bool TestConnection(const QString& connectionString, QString* errorText = nullptr);

// True when the query could be opened; its rows are not used.
bool TryOpenQuery(const QString& connectionString, const QString& sql, const QVariantList& params = {},
                  QString* errorText = nullptr);

// Runs a statement: true, the rows it affected and "OK"; or false, 0 rows and
// the error text.
bool ExecuteSql(const QString& connectionString, const QString& sql, const QVariantList& params = {},
                int* rowsAffected = nullptr, QString* resultText = nullptr);

// The number of rows the query returns; 0 on failure.
int CountRows(const QString& connectionString, const QString& sql, const QVariantList& params = {});

// The named column of the first row as text; empty
// on failure, without a row or for a null value.
QString ReadFirstFieldText(const QString& connectionString, const QString& sql, const QString& column,
                           const QVariantList& params = {});

// The IDs of the rows of `table` whose `parentColumn` is `startId` (and, when
// `recursive`, of their children, level by level), as texts without duplicates
// in the order found. `extraCondition` (may be empty) narrows every level; its
// '?' placeholders take `conditionParams`. Raises DatabaseError on failure.
QStringList CollectChildIDs(int startId, bool recursive, const QString& parentColumn, const QString& table,
                            const QString& extraCondition, const QVariantList& conditionParams,
                            const QString& connectionString);

// Adds under `parent` a node for every row of `table` whose `parentColumn` is
// `startId`, in the order "AType DESC, ID", each filled from its own children.
// An error stops the level where it happened; nodes added so far stay.
void FillTreeFromTable(TableTreeNode& parent, const QString& connectionString, const QString& textColumn,
                       const QString& parentColumn, const QString& table, bool expand, int startId);

} // namespace tv
