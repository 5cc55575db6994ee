#pragma once
// Reading Excel 97-2003 workbooks (.xls, BIFF) through the FreeXL library.

#include "templates/SpreadsheetTable.h"

namespace tv {

bool ReadXlsSheetNames(const QString& fileName, QStringList* names, QString* errorText);
bool ReadXlsSheet(const QString& fileName, const QString& sheet, SheetRows* rows, QString* errorText);

} // namespace tv
