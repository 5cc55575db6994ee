#pragma once
// The check of what a workbook reader wrote, shared by the reader harnesses:
// within the limits of a sheet as text, and read back as CSV whose rows each
// end with a value.

#include "FuzzSupport.h"
#include "SheetText.h"

namespace tv::fuzz {

inline void CheckSheetOutput(const QByteArray& written)
{
    require(written.size() <= MaxSheetTextBytes, "the output keeps to the byte limit");
    const auto rows = ParseCsvText(SheetTextFromUtf8(written), QLatin1Char(','));
    require(rows.has_value(), "the output keeps to the field limit");
    for (const QStringList& row : *rows)
        require(!row.isEmpty() && !row.last().isEmpty(), "every row ends with a value", QString::fromUtf8(written));
}

} // namespace tv::fuzz
