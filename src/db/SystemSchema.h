#pragma once
// Creating an empty system database: the tables, the views and the one
// SystemSettings row, on SQLite or PostgreSQL.

#include "db/ConnectionString.h"

#include <QString>
#include <QStringList>

namespace tv {

// The statements that create the schema on the engine, in order.
QStringList SystemSchemaStatements(DatabaseProvider provider);

// Brings a system database made by an earlier version up to date (the write
// marks of Templates rows: Revision, TemplateRevision). Runs once per database
// and process; a database that is up to date is left as it is.
bool UpgradeSystemSchema(const QString& connectionString, QString* errorText);

// The ORDER BY terms that list an employee's Templates rows newest first: by
// the write mark of the template data, rows from before the marks by ID.
QString TemplatesNewestFirst();

// Creates the schema and the SystemSettings row with the organisation name. An
// SQLite file is created when missing. Refuses a database that already has the
// tables. False and the error text on failure.
bool CreateSystemDatabase(const QString& connectionString, const QString& organizationName, QString* errorText);

// A new system database with its first operator, an administrator whose
// password is stored hashed. False and the operator's text on failure
// ("Could not create the system database: ..." or "Could not add the operator: ...").
bool CreateSystemDatabaseWithOperator(const QString& connectionString, const QString& organizationName,
                                      const QString& userName, const QString& password, QString* errorText);

// Adds an operator account; `storedPassword` is the stored form kept in
// Users.Password (a password hash). Refuses a name that an operator already
// has, in any letter case.
bool AddOperator(const QString& connectionString, const QString& userName, const QString& storedPassword,
                 bool administrator, QString* errorText);

} // namespace tv
