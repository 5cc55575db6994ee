/*
 * Hands out bytes, little-endian numbers and strings from a list of byte views, with one position
 * made of a part number and an offset in that part. Numbers are built byte by byte through
 * ensureByte, so a value may be split between two parts. unicodeString steps through the parts
 * itself, because a part that continues characters begins with a flag byte that isn't text. A
 * failed read doesn't put the position back.
 */
#include "BiffContinuedReader.h"

namespace tv {

BiffContinuedReader::BiffContinuedReader(QByteArrayView first, const QList<QByteArrayView>& rest)
{
    // Views are kept, not copies, so the bytes behind them must outlive the reader.
    m_parts.reserve(rest.size() + 1);
    m_parts.append(first);
    m_parts.append(rest);
}

bool BiffContinuedReader::ensureByte()
{
    // A loop, because empty parts have to be passed over too. At the end m_part stays on the last
    // part, so the lookup remains in range.
    while (m_offset >= m_parts.at(m_part).size()) {
        if (m_part + 1 >= m_parts.size())
            return false;
        ++m_part;
        m_offset = 0;
    }
    return true;
}

bool BiffContinuedReader::atEnd()
{
    return !ensureByte();
}

bool BiffContinuedReader::u8(quint8* value)
{
    if (!ensureByte())
        return false;
    *value = quint8(m_parts.at(m_part).at(m_offset++));
    return true;
}

bool BiffContinuedReader::u16(quint16* value)
{
    quint8 low = 0, high = 0;
    if (!u8(&low) || !u8(&high))
        return false;
    *value = quint16(low | (high << 8));
    return true;
}

bool BiffContinuedReader::u32(quint32* value)
{
    quint16 low = 0, high = 0;
    if (!u16(&low) || !u16(&high))
        return false;
    *value = quint32(low) | (quint32(high) << 16);
    return true;
}

bool BiffContinuedReader::skip(quint64 count)
{
    while (count > 0) {
        if (!ensureByte())
            return false;
        const quint64 step = qMin<quint64>(count, quint64(m_parts.at(m_part).size() - m_offset));
        m_offset += qsizetype(step);
        count -= step;
    }
    return true;
}

bool BiffContinuedReader::unicodeString(QString* text, bool shortLength)
{
    quint16 length = 0;
    quint8 options = 0;
    if (shortLength) {
        quint8 shortCount = 0;
        if (!u8(&shortCount))
            return false;
        length = shortCount;
    } else if (!u16(&length)) {
        return false;
    }
    if (!u8(&options))
        return false;
    quint16 runs = 0;
    quint32 phonetic = 0;
    if ((options & 0x08) && !u16(&runs))
        return false;
    if ((options & 0x04) && !u32(&phonetic))
        return false;
    bool wide = options & 0x01;
    text->clear();
    text->reserve(length);
    qsizetype remaining = length;
    while (remaining > 0) {
        if (m_offset >= m_parts.at(m_part).size()) {
            // The characters go on in the next record, after its own option byte.
            if (m_part + 1 >= m_parts.size())
                return false;
            ++m_part;
            m_offset = 0;
            if (m_parts.at(m_part).isEmpty())
                continue;
            // The width can change in the middle of a string, one byte per character before the
            // break and two after it.
            wide = quint8(m_parts.at(m_part).at(0)) & 0x01;
            m_offset = 1;
            continue;
        }
        const QByteArrayView part = m_parts.at(m_part);
        const qsizetype width = wide ? 2 : 1;
        // With 5 bytes left and two-byte characters this takes 2; if more are wanted, the odd byte
        // gives 0 on the next pass and the read fails.
        const qsizetype count = qMin(remaining, (part.size() - m_offset) / width);
        if (count == 0)
            return false; // half a character at a record's end
        const auto* bytes = reinterpret_cast<const uchar*>(part.data() + m_offset);
        for (qsizetype i = 0; i < count; ++i)
            text->append(QChar(wide ? char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)) : char16_t(bytes[i])));
        m_offset += count * width;
        remaining -= count;
    }
    // The runs take 4 bytes each. No flag byte is expected in this data, so the plain skip across
    // parts is right here.
    return skip(quint64(runs) * 4 + phonetic);
}

} // namespace tv
