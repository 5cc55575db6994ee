#pragma once
// Reading Excel 97-2003 workbooks (.xls: BIFF8 records in the "Workbook"
// stream of a compound file). Cells give the text FreeXL 1.0 gave for them
// (numbers, shared and inline text, dates and times by their number format,
// booleans as 1 and 0), and formula cells the result saved with the workbook;
// a formula whose saved result is an error, or was not saved, stops the read
// with a message naming the cell. Text may be as long as a cell holds, split
// over CONTINUE records. Whatever the file declares, memory and time follow
// its size (see CompoundFile.h); only the workbook reader program runs this.

#include "SheetCsvWriter.h"

namespace tv {

bool ReadXlsSheetNames(const QString& fileName, QStringList* names, QString* errorText);
// Writes the sheet's rows that hold values.
bool ReadXlsSheet(const QString& fileName, const QString& sheet, SheetCsvWriter& out, QString* errorText);
// The same for a workbook in memory; `label` names it in messages.
bool ReadXlsSheetNamesFromBytes(const QByteArray& workbook, const QString& label, QStringList* names,
                                QString* errorText);
bool ReadXlsSheetFromBytes(const QByteArray& workbook, const QString& label, const QString& sheet, SheetCsvWriter& out,
                           QString* errorText);

} // namespace tv
