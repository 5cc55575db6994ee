#pragma once
// Reading comma-separated workbooks (.csv): one sheet, answering to "Sheet1"
// and to the file's base name, as a spreadsheet program opens such a file.

#include "SheetCsvWriter.h"

namespace tv {

bool ReadCsvSheetNames(const QString& fileName, QStringList* names, QString* errorText);
bool ReadCsvSheet(const QString& fileName, const QString& sheet, SheetCsvWriter& out, QString* errorText);

} // namespace tv
