#pragma once
// Writes a sheet's rows as the workbook reader's CSV (SheetText.h) to a
// device, within the limits of a sheet as text.

#include "SheetText.h"

class QIODevice;

namespace tv {

class SheetCsvWriter {
public:
    explicit SheetCsvWriter(QIODevice* out, qint64 maxBytes = MaxSheetTextBytes, qint64 maxFields = MaxSheetFields);

    // Writes the row's line (nothing for a row without values). False when the
    // sheet outgrows the limits (tooLarge()) or the device fails.
    bool writeRow(const SheetRow& row);
    bool tooLarge() const { return m_tooLarge; }

private:
    QIODevice* m_out;
    qint64 m_maxBytes;
    qint64 m_maxFields;
    qint64 m_bytes = 0;
    qint64 m_fields = 0;
    bool m_tooLarge = false;
};

} // namespace tv
