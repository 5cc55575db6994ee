/*
 * Shapes the rows delivered by the workbook reader into column names and data rows, and looks up
 * columns and cells in the result. An index from columnIndex can go straight into cell, where the
 * -1 of an absent column gives an empty text.
 */
#include "templates/SpreadsheetTable.h"

#include "templates/SheetReaderProcess.h"

namespace tv {

namespace {

bool emptyRow(const QStringList& row)
{
    for (const QString& cell : row)
        if (!cell.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

int SpreadsheetTable::columnIndex(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns.at(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString SpreadsheetTable::cell(qsizetype row, qsizetype column) const
{
    if (row < 0 || row >= rows.size() || column < 0)
        return QString();
    const QStringList& cells = rows.at(row);
    // Rows keep their own lengths, so a row shorter than the header reads as empty in its last
    // columns.
    return column < cells.size() ? cells.at(column) : QString();
}

bool ReadSpreadsheetTable(const SpreadsheetSource& source, const QString& tableName, SpreadsheetTable* table,
                          QString* errorText)
{
    SheetRows rows;
    if (!ReadSheetThroughReader(source.fileName, SpreadsheetSheetName(tableName), &rows, errorText))
        return false;
    // The old contents go only after a successful read; a failed one leaves the table untouched.
    table->columns.clear();
    table->rows.clear();
    qsizetype width = 0;
    // Generated names must cover the longest row: rows of two and four cells give F1 to F4.
    for (const QStringList& row : rows)
        width = std::max(width, row.size());
    bool header = source.firstRowHasNames;
    if (!header)
        for (qsizetype i = 0; i < width; ++i)
            table->columns << QStringLiteral("F%1").arg(i + 1);
    for (QStringList& row : rows) {
        if (emptyRow(row))
            continue;
        if (header) {
            table->columns = row;
            header = false;
            continue;
        }
        table->rows << std::move(row);
    }
    return true;
}

bool ReadSpreadsheetSheetNames(const SpreadsheetSource& source, QStringList* names, QString* errorText)
{
    return ReadSheetNamesThroughReader(source.fileName, names, errorText);
}

} // namespace tv
