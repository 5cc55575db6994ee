#pragma once
// The terminal's transaction log as the link gives it: the log information
// and the 16-byte punch records, decoded without losing a byte. A record that
// holds an impossible date or an ID that is not ten decimal digits keeps its
// raw bytes, so the desk can store it as it was read.

#include "rsidll32.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tv {

// The most entries a transaction log holds: its capacity is a 16-bit number.
constexpr uint32_t PunchLogMaxEntries = 65535;

struct PunchLogInfo {
    uint32_t oldestSequence = 0; // the next punch's number when the log is empty
    uint32_t present = 0;
    uint32_t lost = 0; // overwritten before they were acknowledged
    int capacity = 0;
    static PunchLogInfo decode(const uint8_t* bytes);
};

struct PunchEntry {
    uint32_t sequence = 0;
    std::optional<qint64> userId;  // none when the ID bytes are not BCD digits
    std::optional<QDateTime> time; // none when the clock's date or time is impossible
    int kind = 0;                  // RSI_PUNCH_*
    QByteArray raw;                // the record's 16 bytes as read
    static PunchEntry decode(const uint8_t* record);
    QString rawHex() const { return QString::fromLatin1(raw.toHex().toUpper()); }
};

// "in", "out", "denied", "unknown ID", "F1" ... "F16", or "kind N".
QString PunchKindName(int kind);

// Splits a bank of `count` records into entries; false when the sequence
// numbers do not follow one another (a damaged answer).
bool DecodePunchBank(const uint8_t* bank, int count, QList<PunchEntry>* entries);

} // namespace tv
