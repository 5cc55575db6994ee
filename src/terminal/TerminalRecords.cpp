/*
 * Packs and unpacks fixed-size byte records at explicit offsets, with numbers stored low byte
 * first whatever the host's byte order. The get and put helpers carry the numbers, PadFixedBytes
 * prepares the texts and TemplateBytesToText renders the templates. The record structs start out
 * zeroed, so bytes that a maker does not set stay zero. An offset used by both a maker and a
 * getter has to change in both places.
 */
#include "terminal/TerminalRecords.h"

#include "terminal/FixedText.h"
#include "terminal/TemplateText.h"

#include <algorithm>
#include <cstring>

namespace tv {

namespace {

uint16_t get16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t get32(const uint8_t* p)
{
    // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 128 or more
    // would be shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Takes exactly size bytes, one character each, so padding and zero bytes stay in the text.
QString rawText(const uint8_t* p, int size)
{
    return QString::fromLatin1(reinterpret_cast<const char*>(p), size);
}

} // namespace

bool UserIdPresent(const uint8_t* id)
{
    return std::any_of(id, id + UserIdSize, [](uint8_t b) { return b != 0; });
}

QString UserRecord::templateText() const
{
    return TemplateBytesToText(bytes.data() + 5);
}
int32_t UserRecord::authority() const
{
    return int32_t(get32(bytes.data() + 16));
}
uint16_t UserRecord::reject() const
{
    return get16(bytes.data() + 20);
}
uint8_t UserRecord::timeZone() const
{
    return bytes[22];
}

// The template fills bytes 5-13 and authority starts at 16, so 14 and 15 stay zero. Reject is cut
// to 16 bits and the time zone to 8 without a check; the caller has to keep them in range, since a
// reject of 65536 would be stored as 0.
UserRecord UserRecord::make(const UserId& id, const uint8_t* templateBytes, int authority, int reject, int timeZone)
{
    UserRecord r;
    std::copy(id.begin(), id.end(), r.bytes.begin());
    std::copy(templateBytes, templateBytes + TemplateSize, r.bytes.begin() + 5);
    put32(r.bytes.data() + 16, uint32_t(authority));
    put16(r.bytes.data() + 20, uint16_t(reject));
    r.bytes[22] = uint8_t(timeZone);
    return r;
}

QString ExtUserRecord::name() const
{
    return rawText(bytes.data() + NameOffset, NameLength);
}

void ExtUserRecord::setName(const QString& name)
{
    const QByteArray fixed = PadFixedBytes(name, NameLength);
    // Copies NameLength bytes whatever the name's length, so it relies on PadFixedBytes returning
    // at least that many.
    std::memcpy(bytes.data() + NameOffset, fixed.constData(), NameLength);
}

void ExtUserRecord::setId(const UserId& id)
{
    std::copy(id.begin(), id.end(), bytes.begin());
}

UserMessageRecord UserMessageRecord::make(const UserId& id, const QString& message)
{
    UserMessageRecord r;
    std::copy(id.begin(), id.end(), r.bytes.begin());
    const QByteArray fixed = PadFixedBytes(message, MessageLength);
    std::memcpy(r.bytes.data() + UserIdSize, fixed.constData(), MessageLength);
    return r;
}

bool MessagePoolFull(const uint8_t* result)
{
    // Compares the whole 32-bit word: 01 00 00 00 means full, while 01 01 00 00 is 257 and does
    // not.
    return get32(result) == 1;
}

TimeRecord TimeRecord::fromDateTime(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    TimeRecord r;
    r.bytes[0] = uint8_t(t.second());
    r.bytes[1] = uint8_t(t.minute());
    r.bytes[2] = uint8_t(t.hour());
    r.bytes[3] = uint8_t(d.day());
    r.bytes[4] = uint8_t(d.month());
    // Keeps the third and fourth digits of the year: 2024 is stored as 24, and ReaderInfo::clock
    // adds the 2000 back.
    r.bytes[5] = uint8_t(QString::number(d.year()).mid(2, 2).toInt());
    return r;
}

QString ReaderInfo::promDate() const
{
    return rawText(bytes.data() + 2, 20);
}
QString ReaderInfo::promName() const
{
    return rawText(bytes.data() + 22, 17);
}
uint32_t ReaderInfo::serialNumber() const
{
    return get32(bytes.data() + 40);
}
uint16_t ReaderInfo::userCapacity() const
{
    return get16(bytes.data() + 46);
}
uint16_t ReaderInfo::logCapacity() const
{
    return get16(bytes.data() + 48);
}
uint16_t ReaderInfo::usersEnrolled() const
{
    return get16(bytes.data() + 50);
}
uint16_t ReaderInfo::logsPresent() const
{
    return get16(bytes.data() + 52);
}
std::optional<QDateTime> ReaderInfo::clock() const
{
    const uint8_t* t = bytes.data() + ReaderInfoClockOffset;
    const QDate date(2000 + t[5], t[4], t[3]);
    const QTime time(t[2], t[1], t[0]);
    // Zeroed bytes give month 0 and day 0, which QDate refuses. The year needs its own test
    // because QDate would accept 2000 + 200.
    if (t[5] > 99 || !date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

rsiReaderInfoWords ReaderInfo::words() const
{
    // The copy is only sound while both sizes agree, so a change to either one stops the build
    // here.
    static_assert(sizeof(rsiReaderInfoWords) == ReaderInfoSize);
    rsiReaderInfoWords w;
    std::memcpy(&w, bytes.data(), ReaderInfoSize);
    return w;
}

void TerminalStatus::clearFlags()
{
    // finished() and failed() look at the first byte of these two words; both return false until
    // the record is filled again.
    put32(bytes.data() + 40, 0);
    put32(bytes.data() + 44, 0);
}

QString LastTemplateText(const std::array<uint8_t, LastTemplateSize>& buffer)
{
    return TemplateBytesToText(buffer.data() + 2);
}

int DataBank::recordSize(const QString& modelName)
{
    // The match is exact and case-sensitive; any other name gets 16, which also sets the result of
    // recordsPerBank.
    return modelName == QLatin1String("HP4K") ? 77 : 16;
}

QString DataBank::hexText(const uint8_t* bytes, int size)
{
    return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), size).toHex().toUpper());
}

std::array<uint8_t, FkeyBlockSize> FkeyClearBlock()
{
    std::array<uint8_t, FkeyBlockSize> block;
    block.fill(0xFF);
    const uint8_t menus[] = {0x1C, 0x00, 0x1C, 0x00, 0x1C, 0x00};
    std::copy(std::begin(menus), std::end(menus), block.begin() + 22);
    return block;
}

} // namespace tv
