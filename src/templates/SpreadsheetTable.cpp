#include "templates/SpreadsheetTable.h"

#include "templates/CsvSheetReader.h"
#include "templates/XlsSheetReader.h"
#include "templates/XlsxSheetReader.h"

#include <cmath>

namespace tv {

namespace {

bool readNames(const SpreadsheetSource& source, QStringList* names, QString* errorText)
{
    switch (source.format) {
    case SpreadsheetFormat::Xls: return ReadXlsSheetNames(source.fileName, names, errorText);
    case SpreadsheetFormat::Xlsx: return ReadXlsxSheetNames(source.fileName, names, errorText);
    case SpreadsheetFormat::Csv: return ReadCsvSheetNames(source.fileName, names, errorText);
    }
    return false;
}

bool readRows(const SpreadsheetSource& source, const QString& sheet, SheetRows* rows, QString* errorText)
{
    switch (source.format) {
    case SpreadsheetFormat::Xls: return ReadXlsSheet(source.fileName, sheet, rows, errorText);
    case SpreadsheetFormat::Xlsx: return ReadXlsxSheet(source.fileName, sheet, rows, errorText);
    case SpreadsheetFormat::Csv: return ReadCsvSheet(source.fileName, sheet, rows, errorText);
    }
    return false;
}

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
    return column < cells.size() ? cells.at(column) : QString();
}

bool ReadSpreadsheetTable(const SpreadsheetSource& source, const QString& tableName, SpreadsheetTable* table,
                          QString* errorText)
{
    SheetRows rows;
    if (!readRows(source, SpreadsheetSheetName(tableName), &rows, errorText))
        return false;
    table->columns.clear();
    table->rows.clear();
    qsizetype width = 0;
    for (const QStringList& row : rows)
        width = std::max(width, row.size());
    bool header = source.firstRowHasNames;
    if (!header)
        for (qsizetype i = 0; i < width; ++i)
            table->columns << QStringLiteral("F%1").arg(i + 1);
    for (const QStringList& row : rows) {
        if (emptyRow(row))
            continue;
        if (header) {
            table->columns = row;
            header = false;
            continue;
        }
        table->rows << row;
    }
    return true;
}

bool ReadSpreadsheetSheetNames(const SpreadsheetSource& source, QStringList* names, QString* errorText)
{
    return readNames(source, names, errorText);
}

QString SpreadsheetNumberText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

qsizetype FindSpreadsheetSheet(const QStringList& names, const QString& sheet)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).compare(sheet, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString MissingSheetText(const QString& fileName, const QString& sheet)
{
    return QStringLiteral("The workbook \"%1\" has no sheet \"%2\".").arg(fileName, sheet);
}

} // namespace tv
