/*
 * Collects cells by row and column and writes the rows in ascending order; row numbers without
 * cells get no line.
 */
#include "SheetCells.h"

namespace tv {

bool SheetCells::add(int row, int column, const QString& text)
{
    if (text.isEmpty())
        return true;
    SheetRow& cells = m_rows[row];
    const int width = cells.isEmpty() ? 0 : cells.lastKey() + 1;
    // Counts only growth: a row ending at column 2 that gains column 5 adds 3.
    if (column >= width && (m_fields += column + 1 - width) > MaxSheetFields)
        return false;
    cells.insert(column, text);
    return true;
}

bool SheetCells::writeTo(SheetCsvWriter& out) const
{
    for (auto row = m_rows.cbegin(); row != m_rows.cend(); ++row)
        if (!out.writeRow(row.value()))
            return false;
    return true;
}

} // namespace tv
