/*
 * Reads, tests and changes the employee names kept in an external source, which is either a
 * workbook or an SQL database. Each public operation on a source first asks
 * IsSpreadsheetConnectionString which of the two it has. Workbooks go through the SpreadsheetTable
 * functions and can only be read. For a database, the provider is resolved from the connection
 * string first, because it decides how the configured table and column names are quoted before
 * they enter the SQL text. Results are reported through fail() and succeed(), so a final success
 * also clears an earlier error text.
 */
#include "templates/NamesSourceAccess.h"

#include "db/DatabaseHelpers.h"
#include "db/FirstRow.h"
#include "db/SqlIdentifier.h"
#include "db/SqlSession.h"
#include "templates/SpreadsheetTable.h"

namespace tv {

namespace {

// Returns false so that a caller can store the message and leave in one statement; a null
// errorText just drops the message.
bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

bool succeed(QString* errorText)
{
    if (errorText)
        errorText->clear();
    return true;
}

// The names a source's table and columns are set by, as the settings page calls them.
struct NamedSetting {
    const char* caption;
    QString value;
};

// Table and column names cannot be bound as parameters, so they become part of the statement text.
// Only a name that QuoteSqlIdentifier accepts for the provider is returned. A blank setting gets
// its own message, which names the setting by its caption.
std::optional<QString> quoted(const NamedSetting& setting, DatabaseProvider provider, QString* errorText)
{
    const QString caption = QString::fromLatin1(setting.caption);
    if (setting.value.trimmed().isEmpty()) {
        fail(errorText,
             QStringLiteral("The setting \"%1\" of the source of \"Employee Names\" is empty.").arg(caption));
        return std::nullopt;
    }
    auto name = QuoteSqlIdentifier(setting.value, provider);
    // Both texts go into one arg() call, which fills the places in a single pass, so a "%1" typed
    // in the setting is shown as it stands.
    if (!name)
        fail(errorText, QStringLiteral("The setting \"%1\" holds \"%2\", which is not a valid table or column name: "
                                       "use letters, digits and '_', or a name in [brackets] made of letters, "
                                       "digits, '_' and blanks.")
                            .arg(caption, setting.value));
    return name;
}

// Finds the provider that the quoting depends on. errorText is written only on failure, here with
// the resolver's message.
std::optional<DatabaseProvider> providerOf(const QString& connectionString, QString* errorText)
{
    QString error;
    const auto target = ResolveConnectionString(connectionString, &error);
    if (!target) {
        fail(errorText, error);
        return std::nullopt;
    }
    return target->provider;
}

// A NULL column gives a null string. Without the test, a null integer value would convert to "0"
// and look like a real ID.
QString valueText(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

bool readWorkbookRecords(const QString& connectionString, const QString& tableName, const QString& idField,
                         const QString& nameField, QList<EmployeeNameRecord>* records, QString* errorText)
{
    const auto source = ResolveSpreadsheetSource(connectionString, errorText);
    if (!source)
        return false;
    SpreadsheetTable table;
    if (!ReadSpreadsheetTable(*source, tableName, &table, errorText))
        return false;
    const QString sheet = SpreadsheetSheetName(tableName);
    // Index 0 is the employee ID and index 1 the name, in both arrays and in the records built
    // below.
    int columns[2] = {-1, -1};
    const QString fields[2] = {SpreadsheetColumnName(idField), SpreadsheetColumnName(nameField)};
    for (int i = 0; i < 2; ++i) {
        // A blank column name counts as missing without a lookup. The first column that is missing
        // ends the read with its name in the message.
        columns[i] = fields[i].trimmed().isEmpty() ? -1 : table.columnIndex(fields[i]);
        if (columns[i] < 0)
            return fail(errorText,
                        QStringLiteral("The column \"%1\" is not in the first row of the sheet \"%2\" of \"%3\".")
                            .arg(fields[i], sheet, source->fileName));
    }
    // Cleared only once the sheet is read and both columns are found, so a failure before this
    // leaves the caller's list as it was.
    records->clear();
    records->reserve(table.rows.size());
    for (qsizetype row = 0; row < table.rows.size(); ++row)
        records->append({table.cell(row, columns[0]), table.cell(row, columns[1])});
    return succeed(errorText);
}

// The quoted table and columns of an external source that can take names; a
// workbook or an invalid name fails with its message.
struct NamesColumns {
    QString table, id, name;
};

// The common gate of UpdateExternalName and InsertExternalName: a workbook is refused before any
// provider is resolved.
std::optional<NamesColumns> writableColumns(const QString& connectionString, const QString& tableName,
                                            const QString& idField, const QString& nameField, QString* errorText)
{
    if (IsSpreadsheetConnectionString(connectionString)) {
        fail(errorText, WorkbookReadOnlyText());
        return std::nullopt;
    }
    const auto provider = providerOf(connectionString, errorText);
    if (!provider)
        return std::nullopt;
    const auto table = quoted({"Table Name", tableName}, *provider, errorText);
    // Each name is quoted only if the one before it succeeded, so errorText keeps the message of
    // the first bad setting. A set nameColumn therefore implies that table and idColumn are set
    // too, which the dereferences below rely on.
    const auto idColumn = table ? quoted({"Field of Employee ID", idField}, *provider, errorText) : std::nullopt;
    const auto nameColumn =
        idColumn ? quoted({"Field of Employee Full Name", nameField}, *provider, errorText) : std::nullopt;
    if (!nameColumn)
        return std::nullopt;
    return NamesColumns{*table, *idColumn, *nameColumn};
}

} // namespace

// Builds the statement that both the read and the query test use. The ID comes first and the name
// second, and ReadEmployeeNameRecords takes the values by that position. With table Staff and
// columns No and FullName it selects No,FullName from Staff, each in its quoted form.
std::optional<QString> BuildNamesQuery(const QString& tableName, const QString& idField, const QString& nameField,
                                       DatabaseProvider provider, QString* errorText)
{
    const auto id = quoted({"Field of Employee ID", idField}, provider, errorText);
    if (!id)
        return std::nullopt;
    const auto name = quoted({"Field of Employee Full Name", nameField}, provider, errorText);
    if (!name)
        return std::nullopt;
    const auto table = quoted({"Table Name", tableName}, provider, errorText);
    if (!table)
        return std::nullopt;
    return QStringLiteral("SELECT %1,%2 FROM %3").arg(*id, *name, *table);
}

bool ReadEmployeeNameRecords(const QString& connectionString, const QString& tableName, const QString& idField,
                             const QString& nameField, QList<EmployeeNameRecord>* records, QString* errorText)
{
    if (IsSpreadsheetConnectionString(connectionString))
        return readWorkbookRecords(connectionString, tableName, idField, nameField, records, errorText);
    const auto provider = providerOf(connectionString, errorText);
    if (!provider)
        return false;
    const auto sql = BuildNamesQuery(tableName, idField, nameField, *provider, errorText);
    if (!sql)
        return false;
    SqlSession session(connectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    SqlResult result = session.exec(*sql);
    if (!result.ok())
        return fail(errorText, result.errorText());
    // Reached only after the statement has run, so a failed connection or query leaves the
    // caller's records untouched.
    records->clear();
    while (result.next())
        records->append({valueText(result.value(0)), valueText(result.value(1))});
    return succeed(errorText);
}

// For a workbook, the test is that the source resolves and its sheet names can be read; the names
// themselves are dropped. The && chain stops at the first failure, whose text stays in errorText.
bool TestNamesConnection(const QString& connectionString, QString* errorText)
{
    if (IsSpreadsheetConnectionString(connectionString)) {
        const auto source = ResolveSpreadsheetSource(connectionString, errorText);
        QStringList sheets;
        return source && ReadSpreadsheetSheetNames(*source, &sheets, errorText) && succeed(errorText);
    }
    return TestConnection(connectionString, errorText);
}

// Tests the same path that a later read takes. A workbook is read in full into a list that is
// thrown away, so a missing sheet or column shows up here. A database gets the statement of
// BuildNamesQuery.
bool TestNamesQuery(const QString& connectionString, const QString& tableName, const QString& idField,
                    const QString& nameField, QString* errorText)
{
    if (IsSpreadsheetConnectionString(connectionString)) {
        QList<EmployeeNameRecord> records;
        return readWorkbookRecords(connectionString, tableName, idField, nameField, &records, errorText);
    }
    const auto provider = providerOf(connectionString, errorText);
    if (!provider)
        return false;
    const auto sql = BuildNamesQuery(tableName, idField, nameField, *provider, errorText);
    // Without a statement, errorText already holds the message about the bad setting and no query
    // is tried.
    return sql && TryOpenQuery(connectionString, *sql, {}, errorText);
}

// Changes the name in one record only, even when the ID occurs several times in the table. The
// name and the ID are bound as values; only the quoted column and table names are part of the SQL
// text.
bool UpdateExternalName(const QString& connectionString, const QString& tableName, const QString& idField,
                        const QString& nameField, const QString& id, const QString& name, QString* errorText)
{
    const auto columns = writableColumns(connectionString, tableName, idField, nameField, errorText);
    if (!columns)
        return false;
    SqlSession session(connectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    // The first record of the ID is the one the names are read from.
    const SqlResult updated = FirstRow(session, columns->table, RowKeyKind::RowAddress)
                                  .update(columns->name + QStringLiteral("=?"), {name},
                                          columns->id + QStringLiteral("=?"), {id});
    if (!updated.ok())
        return fail(errorText, updated.errorText());
    return succeed(errorText);
}

// Adds a record without looking for one that already has this ID, so calling it for a known ID is
// not turned into an update.
bool InsertExternalName(const QString& connectionString, const QString& tableName, const QString& idField,
                        const QString& nameField, const QString& id, const QString& name, QString* errorText)
{
    const auto columns = writableColumns(connectionString, tableName, idField, nameField, errorText);
    if (!columns)
        return false;
    QString resultText;
    // The values are bound in the order of the column list, ID before name; swapping one without
    // the other would store them in the wrong columns.
    if (!ExecuteSql(
            connectionString,
            QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(columns->table, columns->id, columns->name),
            {id, name}, nullptr, &resultText))
        return fail(errorText, resultText);
    return succeed(errorText);
}

// Kept in one function so that the refusal in writableColumns and other callers use the same
// wording.
QString WorkbookReadOnlyText()
{
    return QStringLiteral("The source of \"Employee Names\" is a workbook, which cannot take new or changed names: "
                          "change the name in the workbook itself.");
}

} // namespace tv
