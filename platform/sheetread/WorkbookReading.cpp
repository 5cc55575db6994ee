/*
 * Routes a request for sheet names or for one sheet to the .xls, .xlsx or .csv reader, chosen from
 * the file name alone, and passes the caller's arguments on unchanged. The readers come back to
 * the helpers here for sheet lookup, number text and the wording of failures. A failure travels as
 * a false result with its message in `errorText`, which FailWith() sets.
 */
#include "WorkbookReading.h"

#include "CsvSheetReader.h"
#include "XlsSheetReader.h"
#include "XlsxSheetReader.h"

#include <cmath>

namespace tv {

namespace {

QString unknownKindText(const QString& fileName)
{
    return QStringLiteral("\"%1\" is not a workbook this program reads: use an .xls, .xlsx or .csv file.")
        .arg(fileName);
}

} // namespace

bool ReadWorkbookSheetNames(const QString& fileName, QStringList* names, QString* errorText)
{
    const auto format = WorkbookFormatOf(fileName);
    if (!format)
        return FailWith(errorText, unknownKindText(fileName));
    switch (*format) {
    case WorkbookFormat::Xls: return ReadXlsSheetNames(fileName, names, errorText);
    case WorkbookFormat::Xlsx: return ReadXlsxSheetNames(fileName, names, errorText);
    case WorkbookFormat::Csv: return ReadCsvSheetNames(fileName, names, errorText);
    }
    // Reached only with a value outside the enumeration, and then `errorText` is left as it was.
    return false;
}

bool ReadWorkbookSheet(const QString& fileName, const QString& sheet, SheetCsvWriter& out, QString* errorText)
{
    const auto format = WorkbookFormatOf(fileName);
    if (!format)
        return FailWith(errorText, unknownKindText(fileName));
    switch (*format) {
    case WorkbookFormat::Xls: return ReadXlsSheet(fileName, sheet, out, errorText);
    case WorkbookFormat::Xlsx: return ReadXlsxSheet(fileName, sheet, out, errorText);
    case WorkbookFormat::Csv: return ReadCsvSheet(fileName, sheet, out, errorText);
    }
    return false;
}

// The result is always false, so a caller can store the message and leave in one statement, or
// write `done || FailWith(...)`. A null `errorText` drops the message but not the failure.
bool FailWith(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

QString SpreadsheetNumberText(double value)
{
    // The bound keeps the cast within qint64. Going through an integer also turns -0.0 into "0".
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    // Fifteen significant digits hide binary rounding: 0.30000000000000004 becomes "0.3".
    return QString::number(value, 'g', 15);
}

qsizetype FindSpreadsheetSheet(const QStringList& names, const QString& sheet)
{
    // A workbook without sheets has no first sheet either, so the answer is -1 and not an index
    // that at() could not take.
    if (sheet.isEmpty())
        return names.isEmpty() ? -1 : 0;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).compare(sheet, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString MissingSheetText(const QString& fileName, const QString& sheet)
{
    return QStringLiteral("The workbook \"%1\" has no sheet \"%2\".").arg(fileName, sheet);
}

QString MissingWorkbookText(const QString& fileName)
{
    return QStringLiteral("The workbook \"%1\" does not exist or cannot be read.").arg(fileName);
}

QString SheetTooLargeText(const QString& fileName, const QString& sheet)
{
    // One pass of arg(): a name holding "%3" stays as it is.
    return QStringLiteral("The sheet \"%2\" of the workbook \"%1\" is too large to be read (more than %3 MB or %4 "
                          "cells as text).")
        .arg(fileName, sheet, QString::number(MaxSheetTextBytes / (1024 * 1024)), QString::number(MaxSheetFields));
}

QString NoMemoryText(const QString& fileName)
{
    return QStringLiteral("Not enough memory to read the workbook \"%1\"; the file may be damaged.").arg(fileName);
}

QString WriteFailureText(const SheetCsvWriter& out, const QString& fileName, const QString& sheet)
{
    // Tells a refusal for size from other failures of the writer, so the user learns which limit
    // was met.
    if (out.tooLarge())
        return SheetTooLargeText(fileName, sheet);
    return QStringLiteral("The sheet \"%2\" of the workbook \"%1\" could not be written out.").arg(fileName, sheet);
}

} // namespace tv
