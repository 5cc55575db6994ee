/*
 * Keeps punches in a deque and numbers them implicitly: the entry at index i has sequence m_first
 * + i, modulo 2^32. Whatever removes entries from the front must therefore move m_first by the
 * same amount. add() appends and drops the oldest beyond the capacity, bank() copies records out
 * without changing the log, and acknowledge() frees what a reader has taken. The JSON functions
 * save and restore the entries together with the numbering and the loss count, but not the
 * capacity.
 */
#include "PunchLog.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace tv::emu {

namespace {

// Least significant byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02
// 01.
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

uint8_t PunchLog::kindOf(const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("in"))
        return In;
    if (n == QLatin1String("out"))
        return Out;
    if (n == QLatin1String("denied"))
        return Denied;
    if (n == QLatin1String("unknown"))
        return UnknownId;
    bool ok = false;
    const int key = n.startsWith(QLatin1Char('f')) ? n.mid(1).toInt(&ok) : 0;
    // "F12" gives 0x10 + 12 = 0x1C. "F0", "F17" and "Fx" give 0, which callers treat as no kind.
    return ok && key >= 1 && key <= 16 ? uint8_t(FunctionKey + key) : 0;
}

QString PunchLog::kindName(uint8_t kind)
{
    switch (kind) {
    case In: return QStringLiteral("in");
    case Out: return QStringLiteral("out");
    case Denied: return QStringLiteral("denied");
    case UnknownId: return QStringLiteral("unknown");
    default:
        // The reverse of kindOf(): 0x1C is 28, and 28 - 16 gives "F12". Other codes become plain
        // decimal text, which fromJson() accepts for 1 to 255.
        if (kind > FunctionKey && kind <= FunctionKey + 16)
            return QStringLiteral("F%1").arg(kind - FunctionKey);
        return QString::number(kind);
    }
}

QString PunchLog::timeText(const std::array<uint8_t, 6>& t)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", 2000 + t[5], t[4], t[3], t[2], t[1], t[0]);
}

bool PunchLog::timeFromText(const QString& text, std::array<uint8_t, 6>* time)
{
    // Fields other than the year may have three digits, because timeText() prints a byte such as
    // 200 in full and that text must read back.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{1,3})-(\\d{1,3}) (\\d{1,3}):(\\d{1,3}):(\\d{1,3})$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const int year = m.captured(1).toInt();
    int fields[5];
    for (int i = 0; i < 5; ++i)
        fields[i] = m.captured(i + 2).toInt();
    // Each field has to fit one byte, and the year is kept as an offset from 2000, hence 2255 as
    // the last one.
    if (year < 2000 || year > 2255 || std::any_of(fields, fields + 5, [](int v) { return v > 255; }))
        return false;
    // Stored as given: a terminal's clock may hold an impossible date.
    *time = {uint8_t(fields[4]), uint8_t(fields[3]), uint8_t(fields[2]),
             uint8_t(fields[1]), uint8_t(fields[0]), uint8_t(year - 2000)};
    return true;
}

void PunchLog::setCapacity(int capacity)
{
    // info() sends the capacity in two bytes, so 65535 is the largest value it can carry.
    m_capacity = std::clamp(capacity, 0, 65535);
    while (count() > m_capacity) {
        m_entries.pop_front();
        ++m_first;
        ++m_lost;
    }
}

bool PunchLog::setNextSequence(uint32_t sequence)
{
    // Entries hold no number of their own, so moving m_first under existing ones would renumber
    // them.
    if (!m_entries.empty())
        return false;
    m_first = sequence;
    return true;
}

uint32_t PunchLog::add(const Punch& punch)
{
    // Computed before anything is dropped: with m_first 10 and three entries the new one is 13. It
    // stays 13 if entry 10 is then pushed out, since m_first becomes 11 while the index falls by
    // one. With capacity 0 the new punch itself is dropped and counted as lost.
    const uint32_t sequence = m_first + uint32_t(m_entries.size()); // wraps past 2^32 - 1 to 0
    m_entries.push_back(punch);
    // A full log keeps the terminal working: the oldest entry goes, and the
    // loss is counted and shows as a gap in the sequence numbers.
    while (count() > m_capacity) {
        m_entries.pop_front();
        ++m_first;
        ++m_lost;
    }
    return sequence;
}

int64_t PunchLog::offsetOf(uint32_t sequence) const
{
    // Serial-number order: within 2^31 after the oldest is "after", else "before".
    const uint32_t distance = sequence - m_first;
    // With m_first 0xFFFFFFFE, sequence 1 has distance 3 and offset 3, across the wrap. Sequence
    // 0xFFFFFFFD has distance 2^32 - 1 and offset -1. A plain comparison would misjudge both.
    return distance < 0x80000000u ? int64_t(distance) : int64_t(distance) - (int64_t(1) << 32);
}

std::vector<uint8_t> PunchLog::info() const
{
    std::vector<uint8_t> b(InfoSize, 0);
    put32(b.data(), m_first);
    put32(b.data() + 4, uint32_t(m_entries.size()));
    put32(b.data() + 8, m_lost);
    // Low byte first, like the 32-bit values. The last two of the 16 bytes stay zero.
    b[12] = uint8_t(m_capacity);
    b[13] = uint8_t(m_capacity >> 8);
    return b;
}

std::vector<uint8_t> PunchLog::bank(uint32_t from) const
{
    const int64_t offset = offsetOf(from);
    // A position older than the log starts at the oldest entry, and the reader sees the jump in
    // the sequence numbers. A position past the newest gives a count of zero and no records.
    const std::size_t start = offset < 0 ? 0 : std::size_t(offset);
    const std::size_t n =
        start >= m_entries.size() ? 0 : std::min<std::size_t>(RecordsPerBank, m_entries.size() - start);
    std::vector<uint8_t> b(2 + n * RecordSize);
    // The count needs two bytes because a full bank holds 256 records: the low byte is then 0 and
    // the high byte 1.
    b[0] = uint8_t(n);
    b[1] = uint8_t(n >> 8);
    for (std::size_t i = 0; i < n; ++i) {
        const Punch& p = m_entries[start + i];
        uint8_t* r = b.data() + 2 + i * RecordSize;
        // Record layout: sequence in bytes 0 to 3, user ID in 4 to 8, time in 9 to 14, kind in 15.
        put32(r, m_first + uint32_t(start + i));
        std::memcpy(r + 4, p.userId.data(), 5);
        std::memcpy(r + 9, p.time.data(), 6);
        r[15] = p.kind;
    }
    return b;
}

std::vector<uint8_t> PunchLog::endlessBank(uint32_t from)
{
    std::vector<uint8_t> b(2 + RecordsPerBank * RecordSize);
    b[0] = uint8_t(RecordsPerBank);
    b[1] = uint8_t(RecordsPerBank >> 8);
    for (int i = 0; i < RecordsPerBank; ++i) {
        uint8_t* r = b.data() + 2 + i * RecordSize;
        // Numbering follows the request, so a reader that keeps asking after the last record
        // always gets another full bank.
        put32(r, from + uint32_t(i));
        r[8] = 0x01;                                               // user 1
        const uint8_t time[6] = {0, uint8_t(i % 60), 8, 1, 1, 26}; // 2026-01-01 08:mm:00
        std::memcpy(r + 9, time, 6);
        r[15] = In;
    }
    return b;
}

bool PunchLog::acknowledge(uint32_t upTo)
{
    const int64_t offset = offsetOf(upTo);
    // Repeating an acknowledgement is harmless: it succeeds and changes nothing.
    if (offset < 0)
        return true; // freed already
    if (offset >= int64_t(m_entries.size()))
        return false;
    // The entry at the offset is freed too, hence the + 1. With m_first 10 and five entries,
    // acknowledging 12 gives offset 2, erases three entries and leaves m_first at 13.
    m_entries.erase(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(offset + 1));
    m_first = upTo + 1;
    return true;
}

QJsonObject PunchLog::toJson() const
{
    QJsonArray entries;
    for (const Punch& p : m_entries)
        entries.append(QJsonArray{
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(p.userId.data()), 5).toHex().toUpper()),
            timeText(p.time), kindName(p.kind)});
    return {{QStringLiteral("firstSequence"), qint64(m_first)},
            {QStringLiteral("lost"), qint64(m_lost)},
            {QStringLiteral("entries"), entries}};
}

bool PunchLog::fromJson(const QJsonObject& o, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Entries are collected aside, so a bad one makes the call fail with the current log
    // untouched.
    std::deque<Punch> entries;
    for (const auto& v : o.value(QStringLiteral("entries")).toArray()) {
        const QJsonArray e = v.toArray();
        Punch p;
        const QByteArray id = QByteArray::fromHex(e.at(0).toString().toLatin1());
        // fromHex() skips characters that are not hex digits, so the text length is checked as
        // well as the byte count.
        if (id.size() != 5 || e.at(0).toString().size() != 10)
            return fail(QStringLiteral("bad user id in the punch log: ") + e.at(0).toString());
        std::memcpy(p.userId.data(), id.constData(), 5);
        if (!timeFromText(e.at(1).toString(), &p.time))
            return fail(QStringLiteral("bad punch time: ") + e.at(1).toString());
        bool numeric = false;
        const int code = e.at(2).toString().toInt(&numeric);
        p.kind = numeric && code > 0 && code < 256 ? uint8_t(code) : kindOf(e.at(2).toString());
        if (!p.kind)
            return fail(QStringLiteral("bad punch kind: ") + e.at(2).toString());
        entries.push_back(p);
    }
    m_entries = std::move(entries);
    m_first = uint32_t(o.value(QStringLiteral("firstSequence")).toInteger(1));
    m_lost = uint32_t(o.value(QStringLiteral("lost")).toInteger(0));
    // Runs after the counters are restored, because entries beyond the current capacity are
    // dropped here and must advance both m_first and m_lost.
    setCapacity(m_capacity);
    return true;
}

} // namespace tv::emu
