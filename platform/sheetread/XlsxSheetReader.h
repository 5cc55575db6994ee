#pragma once
// Reading Office Open XML workbooks (.xlsx): the ZIP parts through libzip and
// the sheet XML with QXmlStreamReader.

#include "templates/SpreadsheetTable.h"

namespace tv {

bool ReadXlsxSheetNames(const QString& fileName, QStringList* names, QString* errorText);
bool ReadXlsxSheet(const QString& fileName, const QString& sheet, SheetRows* rows, QString* errorText);

} // namespace tv
