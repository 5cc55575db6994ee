/*
 * Walks a byte stream record by record, with next and continuations moving one shared position.
 * Call continuations right after next, as it takes only what lies at the position. The views
 * returned point into the stream, which must outlive them and the reader.
 */
#include "BiffRecordReader.h"

#include <QtEndian>

namespace tv {

bool BiffRecordReader::header(qint64 at, quint16* type, quint16* length) const
{
    // Fewer than 4 bytes left count as the end, not as damage.
    if (at + 4 > m_stream.size())
        return false;
    *type = qFromLittleEndian<quint16>(m_stream.constData() + at);
    *length = qFromLittleEndian<quint16>(m_stream.constData() + at + 2);
    return true;
}

bool BiffRecordReader::next(BiffRecord* record)
{
    quint16 type = 0;
    quint16 length = 0;
    if (m_damaged || !header(m_position, &type, &length))
        return false;
    if (m_position + 4 + length > m_stream.size()) {
        // Stays set, so that next keeps failing until a seek succeeds.
        m_damaged = true;
        return false;
    }
    record->type = type;
    record->data = QByteArrayView(m_stream.constData() + m_position + 4, length);
    m_position += 4 + length;
    return true;
}

QList<QByteArrayView> BiffRecordReader::continuations()
{
    QList<QByteArrayView> parts;
    quint16 type = 0;
    quint16 length = 0;
    // The first record of another type is left in place for next.
    while (header(m_position, &type, &length) && type == Continue) {
        if (m_position + 4 + length > m_stream.size()) {
            m_damaged = true;
            break;
        }
        parts.append(QByteArrayView(m_stream.constData() + m_position + 4, length));
        m_position += 4 + length;
    }
    return parts;
}

bool BiffRecordReader::seek(qint64 offset)
{
    if (offset < 0 || offset >= m_stream.size())
        return false;
    m_position = offset;
    m_damaged = false;
    return true;
}

} // namespace tv
