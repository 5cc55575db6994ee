/*
 * Builds .xls bytes in memory. Cell calls append finished records to the sheet started last, so a
 * sheet must exist before the first cell; shared text goes into one list and the cell keeps its
 * index. stream() then writes the workbook globals, the shared strings and the sheets one after
 * another, patching in the sheet offsets that were unknown before. compoundFile() lays streams out
 * in sectors, where the order of allocation has to match the order of writing at its end.
 */
#include "XlsTestWorkbook.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace tv::test {

namespace {

// Entries of the sector tables that are no sector numbers: the end of a chain, an unused sector
// and a sector holding the FAT itself.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr int kMaxRecordData = 8224;

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray f64(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, '\0');
    qToLittleEndian(bits, bytes.data());
    return bytes;
}

QByteArray biffRecord(quint16 type, const QByteArray& data)
{
    return le16(type) + le16(quint16(data.size())) + data;
}

// A record's data that may go on in CONTINUE records, split where Excel
// splits it: a string's header is never divided, its characters are, and the
// record that takes them over starts with their option byte.
class ContinuedRecord {
public:
    // A block is kept whole, so it must itself fit into 8,224 bytes: with 8,222 bytes used, 4 more
    // open a new part.
    void bytes(const QByteArray& data)
    {
        if (m_parts.last().size() + data.size() > kMaxRecordData)
            m_parts.append(QByteArray());
        m_parts.last() += data;
    }
    void string(const QString& text)
    {
        bool wide = false;
        for (const QChar c : text)
            wide = wide || c.unicode() > 0xFF;
        const int width = wide ? 2 : 1;
        // The three header bytes and one character must fit together. With 8,220 bytes used, a
        // narrow string starts here (8,224), a wide one in a new part (8,225).
        if (m_parts.last().size() + 3 + (text.isEmpty() ? 0 : width) > kMaxRecordData)
            m_parts.append(QByteArray());
        m_parts.last() += le16(quint16(text.size())) + char(wide ? 1 : 0);
        for (qsizetype i = 0; i < text.size();) {
            // Rounds down, so a two-byte character is not cut: 3 bytes left give room for one, and
            // the last byte stays unused.
            const qsizetype room = (kMaxRecordData - m_parts.last().size()) / width;
            if (room == 0) {
                // After the option byte the new part has room for 8,223 narrow or 4,111 wide
                // characters, so the next pass gets on.
                m_parts.append(QByteArray(1, char(wide ? 1 : 0)));
                continue;
            }
            for (const qsizetype end = qMin(text.size(), i + room); i < end; ++i)
                m_parts.last() += wide ? le16(text.at(i).unicode()) : QByteArray(1, char(text.at(i).unicode()));
        }
    }
    QByteArray records(quint16 type) const
    {
        QByteArray out = biffRecord(type, m_parts.first());
        for (qsizetype i = 1; i < m_parts.size(); ++i)
            out += biffRecord(0x003C, m_parts.at(i));
        return out;
    }

private:
    // Starts with one empty part, because last() and first() need an element.
    QList<QByteArray> m_parts{QByteArray()};
};

QByteArray bof(quint16 kind)
{
    return biffRecord(0x0809, le16(0x0600) + le16(kind) + le16(0x0DBB) + le16(0x07CC) + le32(0) + le32(0x06));
}

QByteArray xf(quint16 numberFormat)
{
    return biffRecord(0x00E0, le16(0) + le16(numberFormat) + QByteArray(16, '\0'));
}

} // namespace

XlsTestWorkbook& XlsTestWorkbook::sheet(const QString& name)
{
    m_sheets.append({name, QByteArray()});
    return *this;
}

XlsTestWorkbook& XlsTestWorkbook::use1904Dates()
{
    m_1904 = true;
    return *this;
}

QByteArray XlsTestWorkbook::cellHeader(int row, int column, quint16 format) const
{
    return le16(quint16(row)) + le16(quint16(column)) + le16(format);
}

XlsTestWorkbook& XlsTestWorkbook::record(quint16 type, const QByteArray& data)
{
    m_sheets.last().records += biffRecord(type, data);
    return *this;
}

XlsTestWorkbook& XlsTestWorkbook::globalRecord(quint16 type, const QByteArray& data)
{
    m_globals += biffRecord(type, data);
    return *this;
}

XlsTestWorkbook& XlsTestWorkbook::text(int row, int column, const QString& text)
{
    // Equal texts share an entry: a, b, a gives the indexes 0, 1, 0. Entries are only added at the
    // end, so indexes already written into cells stay right.
    qsizetype index = m_strings.indexOf(text);
    if (index < 0) {
        index = m_strings.size();
        m_strings.append(text);
    }
    return record(0x00FD, cellHeader(row, column, General) + le32(quint32(index)));
}

XlsTestWorkbook& XlsTestWorkbook::label(int row, int column, const QString& text)
{
    ContinuedRecord label;
    label.bytes(cellHeader(row, column, General));
    label.string(text);
    m_sheets.last().records += label.records(0x0204);
    return *this;
}

XlsTestWorkbook& XlsTestWorkbook::number(int row, int column, double value, quint16 format)
{
    return record(0x0203, cellHeader(row, column, format) + f64(value));
}

XlsTestWorkbook& XlsTestWorkbook::rk(int row, int column, quint32 rk, quint16 format)
{
    return record(0x027E, cellHeader(row, column, format) + le32(rk));
}

XlsTestWorkbook& XlsTestWorkbook::mulRk(int row, int column, const QList<quint32>& rks)
{
    // One row and first column serve for the whole run, and the last column closes it: column 2
    // with three values ends with 4. An empty list would put the last column before the first.
    QByteArray data = le16(quint16(row)) + le16(quint16(column));
    for (const quint32 rk : rks)
        data += le16(General) + le32(rk);
    return record(0x00BD, data + le16(quint16(column + rks.size() - 1)));
}

XlsTestWorkbook& XlsTestWorkbook::boolean(int row, int column, bool value)
{
    return record(0x0205, cellHeader(row, column, General) + char(value ? 1 : 0) + char(0));
}

XlsTestWorkbook& XlsTestWorkbook::error(int row, int column, quint8 code)
{
    // Shares its record type with boolean(); the final byte, 1 here and 0 there, tells the two
    // apart.
    return record(0x0205, cellHeader(row, column, General) + char(code) + char(1));
}

XlsTestWorkbook& XlsTestWorkbook::formulaRecord(int row, int column, const QByteArray& result, quint16 format)
{
    // Options, a cache field, then the formula itself: the constant 1.
    const QByteArray formula = le16(3) + char(0x1E) + le16(1);
    // The saved result is independent of the formula, whose three bytes yield 1; a reader that
    // recalculated would see 1 instead.
    return record(0x0006, cellHeader(row, column, format) + result + le16(0) + le32(0) + formula);
}

XlsTestWorkbook& XlsTestWorkbook::formula(int row, int column, double result, quint16 format)
{
    return formulaRecord(row, column, f64(result), format);
}

XlsTestWorkbook& XlsTestWorkbook::formulaTextUnsaved(int row, int column)
{
    // The trailing FF FF marks a result that is no number, and the first byte gives its kind: 0
    // text, 1 boolean, 2 error. The length 8 is passed because the literal holds zero bytes.
    return formulaRecord(row, column, QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8));
}

XlsTestWorkbook& XlsTestWorkbook::formulaText(int row, int column, const QString& result)
{
    // The STRING record has to come directly after its FORMULA record, which has no room for the
    // text.
    formulaTextUnsaved(row, column);
    ContinuedRecord string;
    string.string(result);
    m_sheets.last().records += string.records(0x0207);
    return *this;
}

XlsTestWorkbook& XlsTestWorkbook::formulaBoolean(int row, int column, bool result)
{
    return formulaRecord(row, column,
                         QByteArray("\x01\x00", 2) + char(result ? 1 : 0) + QByteArray("\x00\x00\x00\xFF\xFF", 5));
}

XlsTestWorkbook& XlsTestWorkbook::formulaError(int row, int column, quint8 code)
{
    return formulaRecord(row, column, QByteArray("\x02\x00", 2) + char(code) + QByteArray("\x00\x00\x00\xFF\xFF", 5));
}

QByteArray XlsTestWorkbook::stream() const
{
    QByteArray globals = bof(0x0005);
    if (m_1904)
        globals += biffRecord(0x0022, le16(1));
    ContinuedRecord format;
    format.bytes(le16(164));
    format.string(QStringLiteral("dd.mm.yyyy"));
    globals += format.records(0x041E);
    // The position in this list is the Format value that cells store, so DateTimeFormat (2) gets
    // 22 and OwnDateFormat (4) the 164 defined above. A new format belongs at the end.
    for (const quint16 numberFormat : {0, 14, 22, 20, 164})
        globals += xf(numberFormat);
    globals += m_globals;
    QList<qsizetype> offsetFields;
    for (const Sheet& sheet : m_sheets) {
        // Taken before the record is appended: the offset field follows the 2 bytes of type and 2
        // of length.
        offsetFields.append(globals.size() + 4);
        const bool wide =
            std::any_of(sheet.name.cbegin(), sheet.name.cend(), [](QChar c) { return c.unicode() > 0xFF; });
        QByteArray data = le32(0) + le16(0) + char(quint8(sheet.name.size())) + char(wide ? 1 : 0);
        for (const QChar c : sheet.name)
            data += wide ? le16(c.unicode()) : QByteArray(1, char(c.unicode()));
        globals += biffRecord(0x0085, data);
    }
    if (!m_strings.isEmpty()) {
        ContinuedRecord sst;
        sst.bytes(le32(quint32(m_strings.size())) + le32(quint32(m_strings.size())));
        for (const QString& text : m_strings)
            sst.string(text);
        globals += sst.records(0x00FC);
    }
    globals += biffRecord(0x000A, QByteArray());
    QByteArray out = globals;
    for (qsizetype i = 0; i < m_sheets.size(); ++i) {
        // A sheet's offset is the position of its BOF record from the start of the stream. The
        // globals no longer change in length, so the saved field positions hold for out too.
        qToLittleEndian(quint32(out.size()), out.data() + offsetFields.at(i));
        out += bof(0x0010) + m_sheets.at(i).records + biffRecord(0x000A, QByteArray());
    }
    return out;
}

QByteArray XlsTestWorkbook::bytes(int sectorShift) const
{
    return compoundFile({{QStringLiteral("Workbook"), stream()}}, sectorShift);
}

QByteArray XlsTestWorkbook::compoundFile(const QList<QPair<QString, QByteArray>>& streams, int sectorShift)
{
    const int sectorSize = 1 << sectorShift;
    const int perSector = sectorSize / 4;
    const auto sectorsFor = [sectorSize](qsizetype bytes) { return int((bytes + sectorSize - 1) / sectorSize); };

    // Small streams in the mini stream, 64-byte sectors with their own FAT.
    QByteArray mini;
    QList<quint32> miniFat;
    QList<quint32> starts(streams.size(), kEndOfChain);
    for (qsizetype i = 0; i < streams.size(); ++i) {
        const QByteArray& data = streams.at(i).second;
        // Empty streams keep kEndOfChain as their start. The limit of 4,096 is repeated below and
        // in the header, and the places must agree.
        if (data.size() >= 4096 || data.isEmpty())
            continue;
        const int count = int((data.size() + 63) / 64);
        starts[i] = quint32(mini.size() / 64);
        // With 2 mini sectors in use, a stream of 130 bytes takes 3, starts at 2 and adds the
        // entries 3, 4 and end of chain.
        for (int k = 0; k < count; ++k)
            miniFat.append(k + 1 < count ? starts[i] + k + 1 : kEndOfChain);
        mini += data + QByteArray(count * 64 - data.size(), '\0');
    }
    const int directorySectors = sectorsFor((streams.size() + 1) * 128);
    const int miniFatSectors = sectorsFor(miniFat.size() * 4);
    const int miniSectors = sectorsFor(mini.size());
    int rest = directorySectors + miniFatSectors + miniSectors;
    for (const auto& stream : streams)
        if (stream.second.size() >= 4096)
            rest += sectorsFor(stream.second.size());
    int fatSectors = 1;
    // The FAT also lists its own sectors. With 512-byte sectors (128 entries), 127 others fit one
    // FAT sector, while 128 others make 129 and need two.
    while (fatSectors * perSector < rest + fatSectors)
        ++fatSectors;
    // The header holds 109 FAT sector numbers and no further list is written, which limits the
    // file to 13,952 entries with 512-byte sectors.
    Q_ASSERT(fatSectors <= 109);

    QList<quint32> fat(fatSectors * perSector, kFree);
    int next = 0;
    const auto allocate = [&](int count) -> quint32 {
        if (count == 0)
            return kEndOfChain;
        const int start = next;
        for (int k = 0; k < count; ++k)
            fat[start + k] = k + 1 < count ? quint32(start + k + 1) : kEndOfChain;
        next += count;
        return quint32(start);
    };
    for (int k = 0; k < fatSectors; ++k)
        fat[k] = kFatSector;
    next = fatSectors;
    // Sector numbers are handed out in the order in which the sectors are written below; sector n
    // starts at byte (n + 1) * sectorSize, as the header fills one.
    const quint32 directoryStart = allocate(directorySectors);
    const quint32 miniFatStart = allocate(miniFatSectors);
    const quint32 miniStart = allocate(miniSectors);
    for (qsizetype i = 0; i < streams.size(); ++i)
        if (streams.at(i).second.size() >= 4096)
            starts[i] = allocate(sectorsFor(streams.at(i).second.size()));

    QByteArray header(sectorSize, '\0');
    std::memcpy(header.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    char* h = header.data();
    qToLittleEndian<quint16>(0x3E, h + 0x18);
    qToLittleEndian<quint16>(sectorShift == 12 ? 4 : 3, h + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, h + 0x1C);
    qToLittleEndian<quint16>(quint16(sectorShift), h + 0x1E);
    qToLittleEndian<quint16>(6, h + 0x20);
    // The directory's sector count belongs to major version 4, with 4,096-byte sectors; version 3
    // requires 0.
    qToLittleEndian<quint32>(sectorShift == 12 ? quint32(directorySectors) : 0, h + 0x28);
    qToLittleEndian<quint32>(quint32(fatSectors), h + 0x2C);
    qToLittleEndian<quint32>(directoryStart, h + 0x30);
    qToLittleEndian<quint32>(4096, h + 0x38);
    qToLittleEndian<quint32>(miniFatStart, h + 0x3C);
    qToLittleEndian<quint32>(quint32(miniFatSectors), h + 0x40);
    qToLittleEndian<quint32>(kEndOfChain, h + 0x44);
    for (int k = 0; k < 109; ++k)
        qToLittleEndian<quint32>(k < fatSectors ? quint32(k) : kFree, h + 0x4C + 4 * k);

    QByteArray directory(directorySectors * sectorSize, '\0');
    const auto entry = [&](int index, const QString& name, quint8 type, quint32 right, quint32 child, quint32 start,
                           quint32 size) {
        char* e = directory.data() + index * 128;
        for (qsizetype i = 0; i < name.size(); ++i)
            qToLittleEndian<quint16>(name.at(i).unicode(), e + 2 * i);
        // Length in bytes with the closing zero: "Workbook" gives 18. The field of 64 bytes before
        // it holds up to 31 characters.
        qToLittleEndian<quint16>(quint16((name.size() + 1) * 2), e + 0x40);
        e[0x42] = char(type);
        e[0x43] = 1; // black
        qToLittleEndian<quint32>(kFree, e + 0x44);
        qToLittleEndian<quint32>(right, e + 0x48);
        qToLittleEndian<quint32>(child, e + 0x4C);
        qToLittleEndian<quint32>(start, e + 0x74);
        qToLittleEndian<quint32>(size, e + 0x78);
    };
    // Makes each slot an unused one first, as zero bytes in the links would point to entry 0.
    for (int i = 0; i < directorySectors * sectorSize / 128; ++i)
        entry(i, QString(), 0, kFree, kFree, 0, 0);
    // The root entry's start and size describe the mini stream, not a stream of its own.
    entry(0, QStringLiteral("Root Entry"), 5, kFree, streams.isEmpty() ? kFree : 1,
          mini.isEmpty() ? kEndOfChain : miniStart, quint32(mini.size()));
    for (qsizetype i = 0; i < streams.size(); ++i)
        entry(int(i + 1), streams.at(i).first, 2, i + 1 < streams.size() ? quint32(i + 2) : kFree, kFree, starts.at(i),
              quint32(streams.at(i).second.size()));

    QByteArray out = header;
    for (const quint32 value : fat)
        out += le32(value);
    out += directory;
    QByteArray miniFatBytes;
    for (const quint32 value : miniFat)
        miniFatBytes += le32(value);
    // Padded with free marks, since zeros would read as mini sector 0.
    while (miniFatBytes.size() < miniFatSectors * sectorSize)
        miniFatBytes += le32(kFree);
    out += miniFatBytes;
    out += mini + QByteArray(miniSectors * sectorSize - mini.size(), '\0');
    for (const auto& stream : streams)
        if (stream.second.size() >= 4096)
            out +=
                stream.second + QByteArray(sectorsFor(stream.second.size()) * sectorSize - stream.second.size(), '\0');
    return out;
}

} // namespace tv::test
