#pragma once
// The workbook reader program's readers: the sheet names of a .xls, .xlsx or
// .csv file, and one sheet written as the CSV of SheetText.h.

#include "SheetCsvWriter.h"
#include "SheetText.h"

namespace tv {

bool ReadWorkbookSheetNames(const QString& fileName, QStringList* names, QString* errorText);
// An empty `sheet` stands for the workbook's first sheet.
bool ReadWorkbookSheet(const QString& fileName, const QString& sheet, SheetCsvWriter& out, QString* errorText);

// What the readers share.
bool FailWith(QString* errorText, const QString& text);
// A number cell as text: whole numbers without a fraction ("1001").
QString SpreadsheetNumberText(double value);
// The index of the sheet named `sheet` (without regard to case; an empty name
// is the first sheet); -1 when absent.
qsizetype FindSpreadsheetSheet(const QStringList& names, const QString& sheet);
QString MissingSheetText(const QString& fileName, const QString& sheet);
QString MissingWorkbookText(const QString& fileName);
QString SheetTooLargeText(const QString& fileName, const QString& sheet);
QString NoMemoryText(const QString& fileName);
// Why `out` refused a row of the sheet.
QString WriteFailureText(const SheetCsvWriter& out, const QString& fileName, const QString& sheet);

} // namespace tv
