#pragma once
// Tables the program uses by their first row though nothing in them marks one
// row as the one: the SystemSettings row, the first Users row of a name, the
// first record of an ID in an external names table. The row key orders the
// rows and picks one of them: the table's ID column where it has one (the
// system tables), else the engine's own row address (SQLite's rowid,
// PostgreSQL's ctid). Where the engine offers neither, a change that would
// pick among several rows is refused.

#include "db/SqlSession.h"

#include <QString>
#include <QVariantList>

namespace tv {

enum class RowKeyKind {
    IdColumn,   // the table's ID column where it has one, else the row address
    RowAddress, // the row address only: the table's own columns may repeat
};

class FirstRow {
public:
    // `table` as it goes into SQL (quoted where it needs it).
    FirstRow(SqlSession& session, const QString& table, RowKeyKind kind);

    // "SELECT <columns> FROM <table> [WHERE <condition>]" in row-key order:
    // the first row read is the one update() changes.
    SqlResult select(const QString& columns, const QString& condition = {}, const QVariantList& values = {});
    // "UPDATE <table> SET <assignments>" on the first row that satisfies
    // `condition` (of every row when it is empty).
    SqlResult update(const QString& assignments, const QVariantList& assignmentValues, const QString& condition = {},
                     const QVariantList& conditionValues = {});

private:
    QString where(const QString& condition) const;

    SqlSession& m_session;
    QString m_table;
    QString m_key; // empty: the engine offers none
};

} // namespace tv
