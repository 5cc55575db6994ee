/*
 * Turns the log's raw bytes into numbers, times and names. DecodePunchBank cuts a bank into
 * records, PunchEntry::decode reads each one, and the sequence numbers show whether the bank hangs
 * together. Fields that make no sense stay empty while the raw bytes are kept.
 */
#include "terminal/PunchLogRecords.h"

namespace tv {

namespace {

uint32_t readUint32(const uint8_t* bytes)
{
    // Lowest byte first: 78 56 34 12 gives 0x12345678.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

std::optional<qint64> bcdNumber(const uint8_t* bytes, int size)
{
    qint64 value = 0;
    for (int i = 0; i < size; ++i) {
        const int high = bytes[i] >> 4;
        const int low = bytes[i] & 0x0F;
        if (high > 9 || low > 9)
            return std::nullopt;
        // Two digits per byte: 0x12 0x34 gives 12, then 1234.
        value = value * 100 + high * 10 + low;
    }
    return value;
}

} // namespace

PunchLogInfo PunchLogInfo::decode(const uint8_t* bytes)
{
    PunchLogInfo info;
    info.oldestSequence = readUint32(bytes);
    info.present = readUint32(bytes + 4);
    info.lost = readUint32(bytes + 8);
    info.capacity = int(bytes[12]) | int(bytes[13]) << 8;
    return info;
}

PunchEntry PunchEntry::decode(const uint8_t* record)
{
    PunchEntry entry;
    entry.raw = QByteArray(reinterpret_cast<const char*>(record), RSI_LOG_RECORD_SIZE);
    entry.sequence = readUint32(record);
    entry.userId = bcdNumber(record + 4, RSI_ID_SIZE);
    // Second, minute, hour, day, month and year, one plain byte each; the year counts from 2000.
    const uint8_t* t = record + 9;
    const QDate date(2000 + t[5], t[4], t[3]);
    const QTime time(t[2], t[1], t[0]);
    if (t[5] <= 99 && date.isValid() && time.isValid())
        entry.time = QDateTime(date, time);
    entry.kind = record[15];
    return entry;
}

QString PunchKindName(int kind)
{
    switch (kind) {
    case RSI_PUNCH_IN: return QStringLiteral("in");
    case RSI_PUNCH_OUT: return QStringLiteral("out");
    case RSI_PUNCH_DENIED: return QStringLiteral("denied");
    case RSI_PUNCH_UNKNOWN_ID: return QStringLiteral("unknown ID");
    default: break;
    }
    // F-keys start one above the base: base + 1 is "F1", while the base itself falls through to
    // "kind N".
    if (kind > RSI_PUNCH_FKEY && kind <= RSI_PUNCH_FKEY + 16)
        return QStringLiteral("F%1").arg(kind - RSI_PUNCH_FKEY);
    return QStringLiteral("kind %1").arg(kind);
}

bool DecodePunchBank(const uint8_t* bank, int count, QList<PunchEntry>* entries)
{
    if (count < 0 || count > RSI_LOG_RECORDS_PER_BANK)
        return false;
    // Empty for the first record, so a bank may start at any number.
    std::optional<uint32_t> expected;
    for (int i = 0; i < count; ++i) {
        PunchEntry entry = PunchEntry::decode(bank + i * RSI_LOG_RECORD_SIZE);
        // Entries appended before the break stay in the list, so a caller must heed the false.
        if (expected && entry.sequence != *expected)
            return false;
        expected = entry.sequence + 1; // wraps from 0xFFFFFFFF to 0 like the terminal's
        entries->append(entry);
    }
    return true;
}

} // namespace tv
