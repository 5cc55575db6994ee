#include "SheetCsvWriter.h"

#include <QIODevice>

namespace tv {

SheetCsvWriter::SheetCsvWriter(QIODevice* out, qint64 maxBytes, qint64 maxFields)
    : m_out(out), m_maxBytes(maxBytes), m_maxFields(maxFields)
{}

bool SheetCsvWriter::writeRow(const SheetRow& row)
{
    if (m_tooLarge)
        return false;
    int last = -1;
    for (auto cell = row.cbegin(); cell != row.cend(); ++cell)
        if (!cell.value().isEmpty() && cell.key() >= 0)
            last = cell.key();
    if (last < 0)
        return true;
    // Counted before the line is built: a row of a few values far to the right
    // must not make a line of millions of separators first.
    m_fields += qint64(last) + 1;
    if (m_fields > m_maxFields) {
        m_tooLarge = true;
        return false;
    }
    const QByteArray line = CsvLine(row).toUtf8();
    m_bytes += line.size();
    if (m_bytes > m_maxBytes) {
        m_tooLarge = true;
        return false;
    }
    return m_out->write(line) == line.size();
}

} // namespace tv
