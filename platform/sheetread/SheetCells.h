#pragma once
// The cells of a sheet as a reader meets them, in any order: kept by row and
// column and written in the sheet's order at the end, within the field limit
// of a sheet as text.

#include "SheetCsvWriter.h"

namespace tv {

class SheetCells {
public:
    // Keeps `text` (nothing when it is empty; a later value of the same cell
    // replaces it). False when the sheet outgrows MaxSheetFields, counting
    // fields as they will be written: each row up to its last value.
    bool add(int row, int column, const QString& text);
    bool writeTo(SheetCsvWriter& out) const;

private:
    QMap<int, SheetRow> m_rows;
    qint64 m_fields = 0;
};

} // namespace tv
