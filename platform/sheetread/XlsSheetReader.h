#pragma once
// Reading Excel 97-2003 workbooks (.xls, BIFF) through the FreeXL library.
// FreeXL is not safe against damaged files: only the workbook reader program
// runs this code, never the desk.

#include "SheetCsvWriter.h"

namespace tv {

bool ReadXlsSheetNames(const QString& fileName, QStringList* names, QString* errorText);
// Writes the sheet's rows that hold values. Nothing is reserved from the
// dimensions the file declares: memory follows the rows actually read.
bool ReadXlsSheet(const QString& fileName, const QString& sheet, SheetCsvWriter& out, QString* errorText);

} // namespace tv
