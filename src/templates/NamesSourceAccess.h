#pragma once
// Reaching a source of employee names by its connection string: a database
// (SQLite, PostgreSQL, ODBC) through the database layer, or a workbook. Table
// and column names come from settings and are checked before any use.

#include "db/ConnectionString.h"

#include <QList>
#include <QString>

#include <optional>

namespace tv {

struct EmployeeNameRecord {
    QString id;
    QString name;
};

// "SELECT <id>,<name> FROM <table>" with the three names checked and quoted
// for the engine; nullopt and a message naming the refused setting otherwise.
std::optional<QString> BuildNamesQuery(const QString& tableName, const QString& idField, const QString& nameField,
                                       DatabaseProvider provider, QString* errorText);

// Every record of the source in its order, the ID and the name as texts (a
// null value as empty text). False and the error text on failure.
bool ReadEmployeeNameRecords(const QString& connectionString, const QString& tableName, const QString& idField,
                             const QString& nameField, QList<EmployeeNameRecord>* records, QString* errorText);

// The connection test: a database connects, a workbook opens.
bool TestNamesConnection(const QString& connectionString, QString* errorText);
// The query test: the table and both columns can be read.
bool TestNamesQuery(const QString& connectionString, const QString& tableName, const QString& idField,
                    const QString& nameField, QString* errorText);

// Changes the name of the first record with the ID in a database source; false
// and the error text on failure (a workbook source always refuses).
bool UpdateExternalName(const QString& connectionString, const QString& tableName, const QString& idField,
                        const QString& nameField, const QString& id, const QString& name, QString* errorText);
// Appends a record with the ID and the name to a database source.
bool InsertExternalName(const QString& connectionString, const QString& tableName, const QString& idField,
                        const QString& nameField, const QString& id, const QString& name, QString* errorText);

// The refusal of a workbook source to take new or changed names.
QString WorkbookReadOnlyText();

} // namespace tv
