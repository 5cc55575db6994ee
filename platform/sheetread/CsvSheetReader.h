#pragma once
// Reading comma-separated workbooks (.csv): one sheet, answering to "Sheet1"
// and to the file's base name, as a spreadsheet program opens such a file.

#include "templates/SpreadsheetTable.h"

namespace tv {

bool ReadCsvSheetNames(const QString& fileName, QStringList* names, QString* errorText);
bool ReadCsvSheet(const QString& fileName, const QString& sheet, SheetRows* rows, QString* errorText);

// Splits CSV text into rows (quoted fields may hold separators, line breaks and
// doubled quotes). The separator is ',' unless the first line holds more ';'
// or tabs than commas.
SheetRows ParseCsvText(const QString& text);

} // namespace tv
