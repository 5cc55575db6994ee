// A terminal's transaction (punch) log: a ring of the model's capacity whose
// entries carry consecutive 32-bit sequence numbers, read in banks from a
// position and freed by acknowledging up to a position.
#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace tv::emu {

struct Punch {
    std::array<uint8_t, 5> userId{}; // as rsiTextToID makes it
    std::array<uint8_t, 6> time{};   // second, minute, hour, day, month, year in century, as the clock gave them
    uint8_t kind = 0;
};

class PunchLog {
public:
    static constexpr int RecordSize = 16;
    static constexpr int RecordsPerBank = 256;
    static constexpr int InfoSize = 16;

    enum Kind : uint8_t { In = 0x01, Out = 0x02, Denied = 0x03, UnknownId = 0x04, FunctionKey = 0x10 };
    // "in", "out", "denied", "unknown", "F1" ... "F16"; 0 for none of them.
    static uint8_t kindOf(const QString& name);
    static QString kindName(uint8_t kind);
    // "2024-12-31 23:59:58" from the six time bytes, whatever they hold, and back.
    static QString timeText(const std::array<uint8_t, 6>& time);
    static bool timeFromText(const QString& text, std::array<uint8_t, 6>* time);

    int capacity() const { return m_capacity; }
    // A smaller capacity drops the oldest entries (counted as lost).
    void setCapacity(int capacity);
    int count() const { return int(m_entries.size()); }
    // The oldest entry's sequence number, or the next one's when empty.
    uint32_t firstSequence() const { return m_first; }
    uint32_t lost() const { return m_lost; }
    // Only while the log is empty: where numbering goes on.
    bool setNextSequence(uint32_t sequence);

    // Adds a punch; a full log overwrites its oldest entry and counts it lost.
    uint32_t add(const Punch& punch);
    const Punch& at(int index) const { return m_entries.at(std::size_t(index)); }

    // The 16-byte log information and a bank of entries from `from` on, as
    // the link protocol carries them.
    std::vector<uint8_t> info() const;
    std::vector<uint8_t> bank(uint32_t from) const;
    // A full bank of made-up punches from `from` on, whatever the log holds:
    // what a damaged terminal that never reaches the end of its log answers.
    static std::vector<uint8_t> endlessBank(uint32_t from);
    // Frees the entries up to and including `upTo`. False (nothing freed)
    // when upTo lies after the newest entry.
    bool acknowledge(uint32_t upTo);

    QJsonObject toJson() const;
    bool fromJson(const QJsonObject& object, QString* error);

private:
    // Where `sequence` lies from the oldest entry, in serial-number order.
    int64_t offsetOf(uint32_t sequence) const;

    std::deque<Punch> m_entries;
    int m_capacity = 5000;
    uint32_t m_first = 1;
    uint32_t m_lost = 0;
};

} // namespace tv::emu
