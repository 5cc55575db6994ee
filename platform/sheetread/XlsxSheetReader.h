#pragma once
// Reading Office Open XML workbooks (.xlsx): the ZIP parts through libzip and
// the sheet XML with QXmlStreamReader. Rows are kept sparse (only the cells
// that hold a value), so what a sheet costs follows its real content, not the
// columns its cells claim.

#include "SheetCsvWriter.h"

#include <QByteArray>

namespace tv {

bool ReadXlsxSheetNames(const QString& fileName, QStringList* names, QString* errorText);
bool ReadXlsxSheet(const QString& fileName, const QString& sheet, SheetCsvWriter& out, QString* errorText);

// The same from a workbook's bytes; `label` names it in messages.
bool ReadXlsxSheetFromBytes(const QByteArray& workbook, const QString& label, const QString& sheet, SheetCsvWriter& out,
                            QString* errorText);
// The parts on their own: the shared strings part, and a sheet part with the
// shared strings it refers to.
bool ReadXlsxSharedStrings(const QByteArray& xml, QStringList* strings, QString* errorText);
bool ReadXlsxSheetXml(const QByteArray& xml, const QStringList& shared, const QString& label, const QString& sheet,
                      SheetCsvWriter& out, QString* errorText);

} // namespace tv
