/*
 * Opens a compound file held in memory and copies out single streams by name. open comes first: it
 * pads the bytes to whole sectors, collects the numbers of the FAT's sectors, builds the FAT from
 * them and reads the directory through it. stream then finds the entry and chooses by its size
 * between the file's own sectors and the 64-byte sectors inside the root entry's data. Both ways
 * end in gather, which has chain check the sector numbers before any byte is copied.
 */
#include "CompoundFile.h"

#include <QBitArray>
#include <QtEndian>

namespace tv {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr qsizetype kHeaderSize = 512;
constexpr qsizetype kEntrySize = 128;
constexpr qsizetype kMiniSectorSize = 64;
constexpr qsizetype kHeaderDifatEntries = 109;

quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

bool fail(QString* problem, const char* text)
{
    if (problem)
        *problem = QString::fromLatin1(text);
    return false;
}

// The sector table held by `sectors` (4-byte entries).
QList<quint32> tableOf(const QByteArray& sectors)
{
    QList<quint32> table;
    table.reserve(sectors.size() / 4);
    for (qsizetype i = 0; i + 4 <= sectors.size(); i += 4)
        table.append(u32(sectors.constData() + i));
    return table;
}

} // namespace

bool CompoundFile::open(QByteArray bytes, QString* problem)
{
    static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.size() < kHeaderSize || !bytes.startsWith(QByteArrayView(kSignature, 8)))
        return fail(problem, "it is not a compound document");
    const char* header = bytes.constData();
    const quint16 sectorShift = u16(header + 0x1E);
    // Sectors of 512 or 4096 bytes are accepted, and mini sectors only of 2 to the 6th = 64 bytes,
    // which kMiniSectorSize relies on.
    if ((sectorShift != 9 && sectorShift != 12) || u16(header + 0x20) != 6)
        return fail(problem, "its header is damaged");
    m_sectorSize = qsizetype(1) << sectorShift;
    // The header fills the first sector; a last sector cut short reads as zeros.
    m_sectorCount = (bytes.size() - 1) / m_sectorSize;
    m_bytes = std::move(bytes);
    // With 512-byte sectors a file of 1300 bytes has 1299 / 512 = 2 sectors after the header, so
    // it's padded to 3 * 512 = 1536 bytes. Any index below m_sectorCount can then be read as a
    // full sector.
    m_bytes.resize((m_sectorCount + 1) * m_sectorSize, '\0');
    // Taken again because resizing may have moved the bytes.
    header = m_bytes.constData();
    m_miniCutoff = u32(header + 0x38);
    m_firstMiniFatSector = u32(header + 0x3C);

    // The FAT's sectors: 109 in the header, the rest in the DIFAT chain.
    QList<quint32> fatSectors;
    const auto addFatSector = [&](quint32 index) -> bool {
        if (index == kFreeSector)
            return true;
        // The limit on the count matters as well as the one on the index: a table naming the same
        // sector again and again would otherwise grow beyond the file's size.
        if (index >= quint32(m_sectorCount) || fatSectors.size() >= m_sectorCount)
            return false;
        fatSectors.append(index);
        return true;
    };
    for (qsizetype i = 0; i < kHeaderDifatEntries; ++i)
        if (!addFatSector(u32(header + 0x4C + 4 * i)))
            return fail(problem, "its sector table is damaged");
    // The last entry of a DIFAT sector is the number of the next one, so 512 bytes hold 127 FAT
    // sector numbers and a link.
    const qsizetype perDifat = m_sectorSize / 4 - 1;
    quint32 difat = u32(header + 0x44);
    for (qsizetype steps = 0; difat != kEndOfChain && difat != kFreeSector; ++steps) {
        // More steps than there are sectors means that the chain runs in a loop.
        if (difat >= quint32(m_sectorCount) || steps >= m_sectorCount)
            return fail(problem, "its sector table is damaged");
        const char* p = sector(difat);
        for (qsizetype i = 0; i < perDifat; ++i)
            if (!addFatSector(u32(p + 4 * i)))
                return fail(problem, "its sector table is damaged");
        difat = u32(p + 4 * perDifat);
    }
    if (fatSectors.isEmpty())
        return fail(problem, "its sector table is damaged");
    QByteArray fat;
    fat.reserve(fatSectors.size() * m_sectorSize);
    for (const quint32 index : fatSectors)
        fat.append(sector(index), m_sectorSize);
    m_fat = tableOf(fat);

    // The directory: every entry, read in order (its tree is not needed).
    QList<quint32> directory;
    // The directory's length isn't looked up, so its chain is followed to the end, and at least
    // one sector is required.
    if (!chain(m_fat, u32(header + 0x30), m_sectorCount, 1, m_sectorCount, &directory))
        return fail(problem, "its directory is damaged");
    const bool version4 = sectorShift == 12;
    m_entries.clear();
    for (const quint32 index : directory) {
        const char* p = sector(index);
        for (qsizetype offset = 0; offset + kEntrySize <= m_sectorSize; offset += kEntrySize) {
            const char* e = p + offset;
            Entry entry;
            // The stored length is in bytes and includes the closing zero: 10 bytes are 5 units,
            // so 4 characters. The cap of 64 keeps the reading inside the entry's name field.
            const int nameBytes = qMin<int>(u16(e + 0x40), 64);
            const int nameLength = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
            QList<char16_t> name(nameLength);
            for (int i = 0; i < nameLength; ++i)
                name[i] = u16(e + 2 * i);
            entry.name = QString::fromUtf16(name.constData(), nameLength);
            entry.type = quint8(e[0x42]);
            entry.start = u32(e + 0x74);
            entry.size = u32(e + 0x78);
            // The upper half of the size counts only in files with 4096-byte sectors and is
            // ignored in the others.
            if (version4)
                entry.size |= quint64(u32(e + 0x7C)) << 32;
            m_entries.append(entry);
        }
    }
    // readMini takes the first entry as the root without checking it again, so it has to be
    // settled here.
    if (m_entries.isEmpty() || m_entries.first().type != 5)
        return fail(problem, "its directory is damaged");
    return true;
}

const char* CompoundFile::sector(quint32 index) const
{
    // The added 1 passes over the header: with 512-byte sectors, sector 0 starts at byte 512. The
    // index isn't checked here, so callers must do it.
    return m_bytes.constData() + (qsizetype(index) + 1) * m_sectorSize;
}

bool CompoundFile::chain(const QList<quint32>& table, quint32 start, qsizetype sectorCount, qsizetype needed,
                         qsizetype maxSectors, QList<quint32>* sectors) const
{
    sectors->clear();
    QBitArray visited(sectorCount);
    quint32 index = start;
    // Reaching maxSectors is no error, so a chain longer than its stream needs is accepted. When
    // maxSectors is 0, as for an empty stream, the start isn't looked at.
    while (index != kEndOfChain && sectors->size() < maxSectors) {
        // A sector beyond the file or the table, or met a second time (a loop).
        if (index >= quint32(sectorCount) || index >= quint32(table.size()) || visited.testBit(index))
            return false;
        visited.setBit(index);
        sectors->append(index);
        index = table.at(index);
    }
    return sectors->size() >= needed;
}

std::optional<QByteArray> CompoundFile::gather(const QList<quint32>& table, quint32 start, quint64 size,
                                               const char* sectors, qsizetype sectorSize, qsizetype sectorCount,
                                               const char* tooLong, QString* problem) const
{
    // Checked before the size is used for anything else: it keeps the rounding below from
    // overflowing and the reservation within what the sectors can hold.
    if (size > quint64(sectorCount) * quint64(sectorSize)) {
        fail(problem, tooLong);
        return std::nullopt;
    }
    // Rounds up: 1000 bytes in 512-byte sectors need (1000 + 511) / 512 = 2. The copying below
    // then takes 512 bytes and the remaining 488.
    const qsizetype needed = qsizetype((size + sectorSize - 1) / sectorSize);
    QList<quint32> indexes;
    if (!chain(table, start, sectorCount, needed, needed, &indexes)) {
        fail(problem, "a stream's sector chain is damaged");
        return std::nullopt;
    }
    QByteArray data;
    data.reserve(qsizetype(size));
    for (const quint32 index : indexes)
        data.append(sectors + qsizetype(index) * sectorSize,
                    qMin<qsizetype>(sectorSize, qsizetype(size) - data.size()));
    return data;
}

std::optional<QByteArray> CompoundFile::readBig(quint32 start, quint64 size, QString* problem) const
{
    return gather(m_fat, start, size, sector(0), m_sectorSize, m_sectorCount, "a stream is longer than the file",
                  problem);
}

std::optional<QByteArray> CompoundFile::readMini(quint32 start, quint64 size, QString* problem) const
{
    const Entry& root = m_entries.first();
    // The mini stream is itself an ordinary stream in big sectors, described by the root entry.
    // It's gathered anew on each call.
    const auto container = readBig(root.start, root.size, problem);
    if (!container)
        return std::nullopt;
    // The mini FAT's own chain is at most as long as the file.
    QList<quint32> miniFatSectors;
    if (!chain(m_fat, m_firstMiniFatSector, m_sectorCount, 1, m_sectorCount, &miniFatSectors)) {
        fail(problem, "the mini stream's sector table is damaged");
        return std::nullopt;
    }
    QByteArray miniFat;
    for (const quint32 index : miniFatSectors)
        miniFat.append(sector(index), m_sectorSize);
    // Mini sector 0 lies at the container's first byte, as there is no header to pass over. A tail
    // shorter than 64 bytes isn't counted as a sector.
    return gather(tableOf(miniFat), start, size, container->constData(), kMiniSectorSize,
                  container->size() / kMiniSectorSize, "a stream is longer than the mini stream", problem);
}

const CompoundFile::Entry* CompoundFile::findStream(const QString& name) const
{
    // The entries form a flat list whatever storage they belong to, so the first stream with a
    // matching name wins.
    for (const Entry& entry : m_entries)
        if (entry.type == 2 && entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

bool CompoundFile::hasStream(const QString& name) const
{
    return findStream(name) != nullptr;
}

std::optional<QByteArray> CompoundFile::stream(const QString& name, QString* problem) const
{
    const Entry* entry = findStream(name);
    if (!entry) {
        if (problem)
            *problem = QStringLiteral("it has no %1 stream").arg(name);
        return std::nullopt;
    }
    if (entry->size < m_miniCutoff)
        return readMini(entry->start, entry->size, problem);
    return readBig(entry->start, entry->size, problem);
}

} // namespace tv
