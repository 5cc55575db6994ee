/*
 * Plays a hand punch terminal in memory: a request frame goes in, the state changes, and an answer
 * frame comes out. handle() checks the address, logs the command and passes it to execute(), which
 * works on the users, messages, punch log, clock offset and enrollment kept in the members.
 * Setters and getters reach the same state from outside, and toJson() and fromJson() carry it to
 * and from a state file. m_mutex guards that state; execute(), pollEnrollment(), findUser() and
 * seedPunchesLocked() expect it to be held already. An enrollment moves on only when the host asks
 * for the status.
 */
#include "EmulatedTerminal.h"

#include "FkeyBlock.h"
#include "LinkCodes.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>

#include <algorithm>
#include <cstring>

namespace tv::emu {

using namespace tv::link;

namespace {

struct NamedCode {
    const char* name;
    uint8_t code;
};

constexpr NamedCode Models[] = {{"HP2K", ModelHP2K}, {"HP3K", ModelHP3K}, {"HP4K", ModelHP4K},
                                {"HKCR", ModelHKCR}, {"HKII", ModelHKII}, {"SPECIAL", ModelSpecial}};
constexpr NamedCode Memories[] = {{"128K", Memory128K}, {"256K", Memory256K}, {"640K", Memory640K}};

template <std::size_t N>
std::optional<uint8_t> codeOf(const NamedCode (&table)[N], const QString& name)
{
    for (const auto& e : table)
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return e.code;
    return std::nullopt;
}

template <std::size_t N>
QString nameOf(const NamedCode (&table)[N], uint8_t code)
{
    for (const auto& e : table)
        if (e.code == code)
            return QLatin1String(e.name);
    return QStringLiteral("Unknown");
}

// An id is five bytes with two decimal digits each. A half byte above 9 is refused, and so is the
// id of zeros: 00 00 00 01 23 passes, 00 00 00 00 1A does not.
bool validBcd(const uint8_t* id)
{
    bool nonZero = false;
    for (int i = 0; i < 5; ++i) {
        if ((id[i] >> 4) > 9 || (id[i] & 0x0F) > 9)
            return false;
        nonZero = nonZero || id[i];
    }
    return nonZero;
}

// Pads on the left to ten digits and packs two into a byte, the first into the high half: "123"
// becomes "0000000123" and then 00 00 00 01 23. Empty text, more than ten characters or a
// character outside 0 to 9 gives no value. Zero itself is accepted here, unlike in validBcd().
std::optional<std::array<uint8_t, 5>> idFromText(const QString& text)
{
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    const QString digits = text.rightJustified(10, QLatin1Char('0'));
    std::array<uint8_t, 5> id{};
    for (int i = 0; i < 10; ++i) {
        const QChar c = digits[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        id[i / 2] |= uint8_t((c.unicode() - '0') << (i % 2 ? 0 : 4));
    }
    return id;
}

QByteArray fixed(const QByteArray& text, int size)
{
    return text.left(size).leftJustified(size, ' ');
}

// Low byte first: 5000 (0x1388) is stored as 88 13. b must already reach past at + 1, as nothing
// is enlarged here.
void put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Second first, and the year as two digits: 14:30:05 on 9 March 2024 becomes 5, 30, 14, 9, 3, 24.
// CmdSetTime reads its payload in the same order.
std::array<uint8_t, 6> timeRecord(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return {uint8_t(h.second()), uint8_t(h.minute()), uint8_t(h.hour()),
            uint8_t(d.day()),    uint8_t(d.month()),  uint8_t(d.year() % 100)};
}

void put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}

template <std::size_t N>
QString hex(const std::array<uint8_t, N>& a)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(a.data()), N).toHex().toUpper());
}

// Both lengths are compared because QByteArray::fromHex() skips characters that are not hex
// digits: "00 00 00 01 23" decodes to five bytes, yet its 14 characters are refused for an id. On
// false, a is left as it was.
template <std::size_t N>
bool fromHex(const QString& text, std::array<uint8_t, N>& a)
{
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (text.size() != int(2 * N) || bytes.size() != int(N))
        return false;
    std::memcpy(a.data(), bytes.constData(), N);
    return true;
}

// Appends to a list that keeps only its latest `limit` entries.
template <typename T>
void keepLatest(QList<T>& list, const T& entry, int limit)
{
    list.append(entry);
    if (list.size() > limit)
        list.remove(0, list.size() - limit);
}

// The extended record repeats the id in its first five bytes, so it has to be written whenever a
// user is made or loaded.
void setExtId(EmulatedUser& u)
{
    std::copy(u.id.begin(), u.id.end(), u.ext.begin());
}

void setExtName(EmulatedUser& u, const QByteArray& name)
{
    const QByteArray padded = fixed(name, 16);
    std::memcpy(u.ext.data() + 42, padded.constData(), 16);
}

} // namespace

EmulatedTerminal::EmulatedTerminal() = default;

// Fixes how many users a 4096-byte bank holds: 53 records of 77 bytes for ModelHP4K, 256 of 16
// bytes otherwise. CmdPutUser and seedUsers() limit the store with the same figures dataBank()
// uses, so that no user is added beyond the last bank.
int EmulatedTerminal::recordSize(uint8_t modelCode)
{
    return modelCode == ModelHP4K ? 77 : 16;
}

QString EmulatedTerminal::idText(const std::array<uint8_t, 5>& id)
{
    return hex(id);
}

// The size is tested before writing, counting the newline: with a limit of 64, a file of 60 bytes
// takes a 3-byte entry and is moved aside for a 4-byte one. An empty path turns the file off.
void EmulatedTerminal::appendToLogFile(const QString& entry)
{
    if (m_logFile.isEmpty())
        return;
    QFile f(m_logFile);
    // A full file becomes FILE.1 (replacing the one before) and a new one starts.
    if (f.size() + entry.size() + 1 > m_logFileLimit) {
        QFile::remove(m_logFile + QStringLiteral(".1"));
        QFile::rename(m_logFile, m_logFile + QStringLiteral(".1"));
    }
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write(entry.toLatin1() + '\n');
}

// A frame of another kind or for another reader gets no answer at all and leaves no trace in the
// log. For the rest the lock is held from logging to answer, so requests from several connections
// are carried out one at a time.
std::optional<link::Frame> EmulatedTerminal::handle(const link::Frame& request)
{
    std::lock_guard lock(m_mutex);
    if (request.kind != KindRequest || request.readerId != m_readerId)
        return std::nullopt;
    const QString entry = QLatin1String(commandName(request.command));
    keepLatest(m_log, entry, KeptRequests);
    appendToLogFile(entry);
    link::Frame answer;
    answer.kind = KindAnswer;
    answer.command = request.command;
    answer.sequence = request.sequence;
    answer.readerId = m_faults.answerAsReaderId ? m_faults.answerAsReaderId : m_readerId;
    answer.status = execute(request.command, request.payload, answer.payload);
    if (answer.status != StatusOk)
        answer.payload.clear();
    return answer;
}

// Decides whether the running enrollment has ended. CmdGetStatus calls this, so without status
// requests an enrollment goes on. A placed answer whose delay is over comes first; failing that,
// m_enrollOutcome applies once m_enrollMs has passed.
void EmulatedTerminal::pollEnrollment()
{
    if (!m_enrolling)
        return;
    const auto now = std::chrono::steady_clock::now();
    EnrollAnswer::Kind outcome;
    std::optional<std::array<uint8_t, 9>> given;
    // The delay runs from the later of the two moments, so an answer may be placed before the
    // enrollment begins. Placed at second 0 with a delay of 2 seconds for an enrollment starting
    // at second 10, it takes effect at second 12, unless m_enrollMs runs out first.
    if (m_enrollAnswer && now >= std::max(m_enrollAnswerSince, m_enrollStart) + m_enrollAnswer->delay) {
        // What the person at the terminal did, told through the control interface.
        outcome = m_enrollAnswer->kind;
        given = m_enrollAnswer->templ;
        m_enrollAnswer.reset();
    } else if (now - m_enrollStart < std::chrono::milliseconds(m_enrollMs)) {
        return;
    } else if (m_enrollOutcome == QLatin1String("template")) {
        outcome = EnrollAnswer::Kind::Template;
    } else {
        // Text other than "template" and "cancel" counts as a timeout.
        outcome = m_enrollOutcome == QLatin1String("cancel") ? EnrollAnswer::Kind::Cancel : EnrollAnswer::Kind::Timeout;
    }
    m_enrolling = false;
    if (outcome != EnrollAnswer::Kind::Template) {
        m_statusFailed = 1;
        return;
    }
    std::array<uint8_t, 9> t{};
    ++m_enrollCount;
    // Made-up templates follow a pattern that moves with m_enrollCount, so one enrollment can be
    // told from the next: at a count of 1 the bytes are 12 23 34 up to 9A, at 2 they are 13 24 35
    // up to 9B. The cast wraps larger sums to one byte.
    for (int i = 0; i < 9; ++i)
        t[std::size_t(i)] = uint8_t(0x11 * (i + 1) + m_enrollCount);
    m_lastTemplate = given ? *given : t;
    m_statusDone = 1;
}

// Returns whether an enrollment is running now. The answer is kept either way, replacing an
// earlier one, and waits for the next CmdEnroll if none is running; CmdAbort throws it away.
bool EmulatedTerminal::answerEnrollment(const EnrollAnswer& answer)
{
    std::lock_guard lock(m_mutex);
    m_enrollAnswer = answer;
    m_enrollAnswerSince = std::chrono::steady_clock::now();
    return m_enrolling;
}

// Works once: the next CmdPutUser with a well-formed record is refused and clears the flag, so the
// record after it is treated normally.
void EmulatedTerminal::refuseNextUserRecord()
{
    std::lock_guard lock(m_mutex);
    m_refuseNextUser = true;
}

// Runs with m_mutex held by handle(). A case checks the payload size before it reads from in, and
// the status it returns decides whether out is sent. Cases that change what toJson() writes set
// m_changed, which changedSinceSave() reports.
uint16_t EmulatedTerminal::execute(uint8_t command, const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    const bool fkeyModel = m_model == ModelHP2K || m_model == ModelHP3K || m_model == ModelHP4K;
    auto needs = [&](std::size_t n) { return in.size() == n; };
    switch (command) {
    case CmdSelectReader: return StatusOk;
    case CmdEnterIdle:
        if (m_faults.refuseIdle)
            return StatusBusy;
        m_idle = true;
        return StatusOk;
    case CmdResume: m_idle = false; return StatusOk;
    case CmdGetReaderInfo: out = readerInfo(); return StatusOk;
    case CmdGetStatus: {
        pollEnrollment();
        out.assign(96, 0);
        out[0] = m_idle;
        out[1] = m_enrolling;
        out[40] = m_statusDone;
        out[44] = m_statusFailed;
        return StatusOk;
    }
    case CmdSetTime: {
        if (!needs(6))
            return StatusBadPayload;
        // The two-digit year is added to 2000, so 24 means 2024. QDate and QTime then reject
        // values such as day 31 in April or hour 24.
        const QDate d(2000 + in[5], in[4], in[3]);
        const QTime t(in[2], in[1], in[0]);
        if (!d.isValid() || !t.isValid())
            return StatusBadPayload;
        // Only the difference to the system clock is kept, so the terminal's clock goes on
        // running: a time one hour ahead gives 3600. Punches and CmdGetReaderInfo add it back.
        m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(QDateTime(d, t));
        m_changed = true;
        return StatusOk;
    }
    case CmdGetUser: {
        if (!needs(5))
            return StatusBadPayload;
        const QString idHex = hex(std::array<uint8_t, 5>{in[0], in[1], in[2], in[3], in[4]});
        if (!m_faults.failUserId.isEmpty() && idHex == m_faults.failUserId.rightJustified(10, QLatin1Char('0')))
            return StatusRefused;
        out.assign(24, 0);
        // An unknown id is not an error here: the answer is StatusOk with 24 zero bytes.
        // CmdRemoveUser, by contrast, answers StatusNotFound.
        const int i = findUser(in.data());
        if (i >= 0) {
            const EmulatedUser& u = m_users[std::size_t(i)];
            std::copy(u.id.begin(), u.id.end(), out.begin());
            std::copy(u.templ.begin(), u.templ.end(), out.begin() + 5);
            put32(out, 16, u.authority);
            put16(out, 20, u.reject);
            out[22] = u.timeZone;
        }
        // The faults overwrite the record after it is filled, also for an id that is not stored;
        // the stored user stays unchanged.
        if (!m_faults.answerUserId.isEmpty()) {
            const QByteArray digits = m_faults.answerUserId.rightJustified(10, QLatin1Char('0')).toLatin1();
            for (int b = 0; b < 5; ++b)
                out[std::size_t(b)] = uint8_t(((digits[2 * b] - '0') << 4) | (digits[2 * b + 1] - '0'));
        }
        if (m_faults.answerAuthority)
            put32(out, 16, m_faults.answerAuthority);
        return StatusOk;
    }
    case CmdPutUser: {
        if (!needs(24) || !validBcd(in.data()))
            return StatusBadPayload;
        // Tested after the payload check, so a malformed record does not use up the one refusal.
        if (m_refuseNextUser) {
            m_refuseNextUser = false;
            return StatusRefused;
        }
        int i = findUser(in.data());
        if (i < 0) {
            // Two limits apply, the configured capacity and what 128 banks can show: 128 * 53 =
            // 6784 users for ModelHP4K, 128 * 256 = 32768 otherwise. Only a new id is tested, so a
            // full store still takes changes to users it has.
            if (int(m_users.size()) >= std::min(m_userCapacity, 128 * (4096 / recordSize(m_model))))
                return StatusStoreFull;
            EmulatedUser u;
            std::copy(in.begin(), in.begin() + 5, u.id.begin());
            // A new user starts with an extended record of its id and a blank name. Writing to a
            // known user leaves ext alone, so a name set with CmdPutExtUser survives.
            setExtId(u);
            setExtName(u, QByteArray());
            m_users.push_back(u);
            i = int(m_users.size()) - 1;
        }
        EmulatedUser& u = m_users[std::size_t(i)];
        std::copy(in.begin() + 5, in.begin() + 14, u.templ.begin());
        u.authority = uint32_t(in[16]) | (uint32_t(in[17]) << 8) | (uint32_t(in[18]) << 16) | (uint32_t(in[19]) << 24);
        u.reject = uint16_t(in[20] | (in[21] << 8));
        u.timeZone = in[22];
        m_changed = true;
        return StatusOk;
    }
    case CmdRemoveUser: {
        if (!needs(5))
            return StatusBadPayload;
        const int i = findUser(in.data());
        if (i < 0)
            return StatusNotFound;
        m_users.erase(m_users.begin() + i);
        // Messages are kept apart from the users, so they have to be removed here too; otherwise
        // one would still be held for an id that is gone.
        std::erase_if(m_messages,
                      [&](const auto& m) { return std::equal(m.first.begin(), m.first.end(), in.begin()); });
        m_changed = true;
        return StatusOk;
    }
    case CmdGetExtUser: {
        if (!needs(5))
            return StatusBadPayload;
        out.assign(92, 0);
        const int i = findUser(in.data());
        if (i >= 0)
            out.assign(m_users[std::size_t(i)].ext.begin(), m_users[std::size_t(i)].ext.end());
        return StatusOk;
    }
    case CmdPutExtUser: {
        if (!needs(92))
            return StatusBadPayload;
        const int i = findUser(in.data());
        if (i < 0)
            return StatusNotFound;
        // The first five bytes found the user and are copied as well, so the id inside ext stays
        // equal to the user's own.
        std::copy(in.begin(), in.end(), m_users[std::size_t(i)].ext.begin());
        m_changed = true;
        return StatusOk;
    }
    case CmdClearUsers:
        m_users.clear();
        m_messages.clear();
        m_changed = true;
        return StatusOk;
    case CmdGetDataBank:
        if (!needs(1) || in[0] >= 128)
            return StatusBadPayload;
        if (m_faults.failDataBank == in[0])
            return StatusRefused;
        out = dataBank(in[0]);
        return StatusOk;
    case CmdAddMessage: {
        if (!needs(37) || !validBcd(in.data()))
            return StatusBadPayload;
        if (m_model != ModelHP4K)
            return StatusNotSupported;
        out.assign(100, 0);
        const QByteArray text(reinterpret_cast<const char*>(in.data()) + 5, 32);
        // Looked up before the pool is tested, so a message for an id that has one is replaced
        // even when the pool is full.
        for (auto& m : m_messages)
            if (std::equal(m.first.begin(), m.first.end(), in.begin())) {
                m.second = text;
                m_changed = true;
                return StatusOk;
            }
        // A full pool is told through the payload, not the status: StatusOk with 1 in the first
        // four bytes, where success has 0.
        if (int(m_messages.size()) >= m_messagePoolSize) {
            put32(out, 0, 1);
            return StatusOk;
        }
        std::array<uint8_t, 5> id{};
        std::copy(in.begin(), in.begin() + 5, id.begin());
        m_messages.emplace_back(id, text);
        m_changed = true;
        return StatusOk;
    }
    case CmdRemoveMessage: {
        if (!needs(5))
            return StatusBadPayload;
        if (m_model != ModelHP4K)
            return StatusNotSupported;
        const auto before = m_messages.size();
        std::erase_if(m_messages,
                      [&](const auto& m) { return std::equal(m.first.begin(), m.first.end(), in.begin()); });
        if (before == m_messages.size())
            return StatusNotFound;
        m_changed = true;
        return StatusOk;
    }
    case CmdClearMessages:
        if (m_model != ModelHP4K)
            return StatusNotSupported;
        m_messages.clear();
        m_changed = true;
        return StatusOk;
    case CmdBeep:
        if (!needs(2))
            return StatusBadPayload;
        keepLatest(m_beeps, qMakePair(int(in[0]), int(in[1])), KeptEvents);
        m_changed = true;
        return StatusOk;
    case CmdCalibrate:
        keepLatest(m_calibrations, QDateTime::currentDateTime().toString(Qt::ISODate), KeptEvents);
        m_changed = true;
        return StatusOk;
    case CmdFkeyData:
    case CmdFkeyFile:
        if (!fkeyModel)
            return StatusNotSupported;
        if (in.size() != 4096)
            return StatusBadPayload;
        {
            const QByteArray block(reinterpret_cast<const char*>(in.data()), int(in.size()));
            // Decoding serves as a check only; the raw block is what gets stored, and a block that
            // fails leaves the previous one in place. Both commands write the same m_fkey.
            if (!tv::FkeyBlock::decode(block))
                return StatusBadPayload;
            m_fkey = block;
        }
        m_changed = true;
        return StatusOk;
    case CmdEnroll:
        if (!needs(4))
            return StatusBadPayload;
        // A second request does not restart a running enrollment; the host has to wait for its end
        // or send CmdAbort.
        if (m_enrolling)
            return StatusBusy;
        m_enrolling = true;
        m_enrollStart = std::chrono::steady_clock::now();
        // Cleared so that the next status and template requests cannot return the result of the
        // enrollment before. An answer already placed through answerEnrollment() is kept and
        // applies to this one.
        m_statusDone = m_statusFailed = 0;
        m_lastTemplate.reset();
        return StatusOk;
    case CmdAbort:
        // Leaves the done and failed flags as they are: after aborting a running enrollment both
        // are 0.
        m_enrolling = false;
        m_enrollAnswer.reset();
        return StatusOk;
    case CmdGetLastTemplate:
        if (!m_lastTemplate)
            return StatusNoTemplate;
        out.assign(12, 0);
        std::copy(m_lastTemplate->begin(), m_lastTemplate->end(), out.begin() + 2);
        return StatusOk;
    case CmdGetLogInfo:
        out = m_punches.info();
        // Overwrites bytes 4 to 7 of the answer. CmdGetLogBank then takes its banks from
        // endlessBank() instead of m_punches, so the claim and the banks go together.
        if (m_faults.claimLogEntries)
            put32(out, 4, m_faults.claimLogEntries);
        return StatusOk;
    case CmdGetLogBank:
        if (!needs(4))
            return StatusBadPayload;
        out = m_faults.claimLogEntries ? PunchLog::endlessBank(get32(in.data())) : m_punches.bank(get32(in.data()));
        return StatusOk;
    case CmdAcknowledgeLog:
        if (!needs(4))
            return StatusBadPayload;
        if (!m_punches.acknowledge(get32(in.data())))
            return StatusBadPayload; // beyond the newest entry: nothing is freed
        m_changed = true;
        return StatusOk;
    default: return StatusUnknownCommand;
    }
}

// Multi-byte numbers are low byte first, and bytes that are not set stay zero. The clock at offset
// 56 is the system time plus m_clockOffsetSecs at the moment of the request.
std::vector<uint8_t> EmulatedTerminal::readerInfo() const
{
    std::vector<uint8_t> b(104, 0);
    b[0] = m_model;
    b[1] = m_memory;
    std::memcpy(b.data() + 2, fixed(m_promDate, 20).constData(), 20);
    std::memcpy(b.data() + 22, fixed(m_promName, 17).constData(), 17);
    put32(b, 40, m_serial);
    b[44] = m_snp;
    put16(b, 46, uint16_t(m_userCapacity));
    put16(b, 48, uint16_t(m_punches.capacity()));
    put16(b, 50, uint16_t(m_users.size()));
    put16(b, 52, uint16_t(m_punches.count()));
    const std::array<uint8_t, 6> clock = timeRecord(QDateTime::currentDateTime().addSecs(m_clockOffsetSecs));
    std::copy(clock.begin(), clock.end(), b.begin() + 56);
    return b;
}

// Lays out users by their position in m_users: for ModelHP4K, bank 2 slot 3 is index 2 * 53 + 3 =
// 109. Removing a user therefore moves the ones behind it one slot forward. Free slots stay FF,
// and so do the 15 bytes left after 53 records of 77 (4096 - 4081).
std::vector<uint8_t> EmulatedTerminal::dataBank(int bank) const
{
    std::vector<uint8_t> b(4096, 0xFF);
    const int size = recordSize(m_model);
    const int perBank = 4096 / size;
    for (int slot = 0; slot < perBank; ++slot) {
        const std::size_t index = std::size_t(bank * perBank + slot);
        if (index >= m_users.size())
            break;
        const EmulatedUser& u = m_users[index];
        uint8_t* r = b.data() + slot * size;
        std::memset(r, 0, std::size_t(size));
        std::memcpy(r, u.id.data(), 5);
        std::memcpy(r + 5, u.templ.data(), 9);
        r[14] = uint8_t(u.authority);
        r[15] = u.timeZone;
        if (size == 77) {
            r[16] = uint8_t(u.reject);
            r[17] = uint8_t(u.reject >> 8);
            std::memcpy(r + 18, u.ext.data() + 42, 16);
        }
    }
    return b;
}

// id must point to at least five bytes. The index returned holds only until m_users changes; -1
// means not found.
int EmulatedTerminal::findUser(const uint8_t* id) const
{
    for (std::size_t i = 0; i < m_users.size(); ++i)
        if (std::equal(m_users[i].id.begin(), m_users[i].id.end(), id))
            return int(i);
    return -1;
}

// Makes users 1 to count, stopping at the same capacity as CmdPutUser. An id already present is
// skipped and not replaced, so fewer than count may be added.
void EmulatedTerminal::seedUsers(int count)
{
    std::lock_guard lock(m_mutex);
    const int capacity = std::min(m_userCapacity, 128 * (4096 / recordSize(m_model)));
    uint32_t state = 0x2545F491u;
    for (int n = 1; n <= count && int(m_users.size()) < capacity; ++n) {
        const auto id = idFromText(QString::number(n));
        if (!id || findUser(id->data()) >= 0)
            continue;
        EmulatedUser u;
        u.id = *id;
        // An xorshift generator with a fixed start value fills the templates: the same call on the
        // same users gives the same bytes in each run. The start value must not be 0, since the
        // sequence would then stay at 0.
        for (auto& byte : u.templ) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = uint8_t(state);
        }
        setExtId(u);
        setExtName(u, "Employee " + QByteArray::number(n));
        m_users.push_back(u);
    }
    m_changed = true;
}

void EmulatedTerminal::seedPunches(int count)
{
    std::lock_guard lock(m_mutex);
    seedPunchesLocked(count);
}

void EmulatedTerminal::seedPunchesLocked(int count)
{
    if (count <= 0)
        return;
    const QDateTime now = QDateTime::currentDateTime().addSecs(m_clockOffsetSecs);
    const int people = m_users.empty() ? 50 : int(m_users.size());
    // With 50 people and 120 punches, i = 0 to 49 come in, 50 to 99 go out and 100 to 119 come in
    // again. Out of this pattern fall i = 52 and 105 (function key) and i = 96 (denied).
    for (int i = 0; i < count; ++i) {
        Punch p;
        const int person = i % people;
        if (m_users.empty())
            p.userId = *idFromText(QString::number(person + 1));
        else
            p.userId = m_users[std::size_t(person)].id;
        // Everybody in, then everybody out, round after round; now and then
        // a hand that did not match or a punch with a function key.
        const int round = i / people;
        p.kind = i % 97 == 96   ? uint8_t(PunchLog::Denied)
                 : i % 53 == 52 ? uint8_t(PunchLog::FunctionKey + 1)
                                : uint8_t(round % 2 ? PunchLog::Out : PunchLog::In);
        // One minute apart and oldest first, ending a minute before the terminal's present time:
        // of 120 punches the first lies 120 minutes back, the last 1 minute.
        p.time = timeRecord(now.addSecs(-qint64(count - i) * 60));
        m_punches.add(p);
    }
    m_changed = true;
}

// Returns no value if the id is not one to ten digits. A kind other than 0 is recorded as given,
// without asking whether the user exists; 0 lets the terminal choose. Without a time, the
// terminal's own clock is used.
std::optional<uint32_t> EmulatedTerminal::punch(const QString& decimalId, uint8_t kind,
                                                const std::optional<std::array<uint8_t, 6>>& time)
{
    std::lock_guard lock(m_mutex);
    const auto id = idFromText(decimalId);
    if (!id)
        return std::nullopt;
    Punch p;
    p.userId = *id;
    p.time = time ? *time : timeRecord(QDateTime::currentDateTime().addSecs(m_clockOffsetSecs));
    p.kind = kind;
    // Chosen from the store and the log: an id not stored becomes UnknownId; a known one gets the
    // opposite of its latest In or Out, found from the newest entry backwards. After In and then a
    // function key the result is Out, because other kinds are passed over. Without an earlier In
    // or Out it is In.
    if (!p.kind) {
        p.kind = PunchLog::In;
        if (findUser(id->data()) < 0)
            p.kind = PunchLog::UnknownId;
        else
            for (int i = m_punches.count() - 1; i >= 0; --i)
                if (m_punches.at(i).userId == *id
                    && (m_punches.at(i).kind == PunchLog::In || m_punches.at(i).kind == PunchLog::Out)) {
                    p.kind = m_punches.at(i).kind == PunchLog::In ? PunchLog::Out : PunchLog::In;
                    break;
                }
    }
    m_changed = true;
    return m_punches.add(p);
}

int EmulatedTerminal::punchCount() const
{
    std::lock_guard lock(m_mutex);
    return m_punches.count();
}

PunchLog EmulatedTerminal::punchLog() const
{
    std::lock_guard lock(m_mutex);
    return m_punches;
}

void EmulatedTerminal::setLogCapacity(int capacity)
{
    std::lock_guard lock(m_mutex);
    m_punches.setCapacity(capacity);
    m_changed = true;
}

void EmulatedTerminal::setClockOffsetSeconds(qint64 seconds)
{
    std::lock_guard lock(m_mutex);
    m_clockOffsetSecs = seconds;
    m_changed = true;
}

bool EmulatedTerminal::setNextPunchSequence(uint32_t sequence)
{
    std::lock_guard lock(m_mutex);
    return m_punches.setNextSequence(sequence);
}

// Saves settings, faults, users, punches and messages, but not the passing state: idle, a running
// enrollment, a placed answer and the request log are left out. Numbers held as uint32_t go
// through qint64, which holds their whole range. A key changed here has to change in fromJson()
// too.
QJsonObject EmulatedTerminal::toJson() const
{
    std::lock_guard lock(m_mutex);
    QJsonObject o;
    o[QStringLiteral("name")] = m_name;
    o[QStringLiteral("readerId")] = qint64(m_readerId);
    o[QStringLiteral("model")] = nameOf(Models, m_model);
    o[QStringLiteral("memory")] = nameOf(Memories, m_memory);
    o[QStringLiteral("promDate")] = QString::fromLatin1(m_promDate);
    o[QStringLiteral("promName")] = QString::fromLatin1(m_promName);
    o[QStringLiteral("serialNumber")] = qint64(m_serial);
    o[QStringLiteral("snp")] = m_snp;
    o[QStringLiteral("userCapacity")] = m_userCapacity;
    o[QStringLiteral("logCapacity")] = m_punches.capacity();
    o[QStringLiteral("logsPresent")] = m_punches.count();
    o[QStringLiteral("punchLog")] = m_punches.toJson();
    o[QStringLiteral("clockOffsetSeconds")] = m_clockOffsetSecs;
    o[QStringLiteral("messagePoolSize")] = m_messagePoolSize;
    o[QStringLiteral("enrollMs")] = m_enrollMs;
    o[QStringLiteral("latencyMs")] = m_latencyMs;
    o[QStringLiteral("enrollOutcome")] = m_enrollOutcome;

    QJsonObject t;
    t[QStringLiteral("kind")] = m_transport.kind == TransportKind::Tcp      ? QStringLiteral("tcp")
                                : m_transport.kind == TransportKind::Serial ? QStringLiteral("serial")
                                                                            : QStringLiteral("modem");
    t[QStringLiteral("port")] = m_transport.tcpPort;
    t[QStringLiteral("device")] = m_transport.device;
    t[QStringLiteral("busyNumbers")] = QJsonArray::fromStringList(m_transport.busyNumbers);
    t[QStringLiteral("noCarrierNumbers")] = QJsonArray::fromStringList(m_transport.noCarrierNumbers);
    t[QStringLiteral("noDialtoneNumbers")] = QJsonArray::fromStringList(m_transport.noDialtoneNumbers);
    t[QStringLiteral("refusedCommands")] = QJsonArray::fromStringList(m_transport.refusedCommands);
    t[QStringLiteral("connectDelayMs")] = m_transport.connectDelayMs;
    t[QStringLiteral("guardMs")] = m_transport.guardMs;
    t[QStringLiteral("idleTimeoutMs")] = m_transport.idleTimeoutMs;
    t[QStringLiteral("maxConnections")] = m_transport.maxConnections;
    o[QStringLiteral("transport")] = t;

    QJsonObject f;
    f[QStringLiteral("refuseIdle")] = m_faults.refuseIdle;
    f[QStringLiteral("failDataBank")] = m_faults.failDataBank;
    f[QStringLiteral("failUserId")] = m_faults.failUserId;
    f[QStringLiteral("answerAsReaderId")] = qint64(m_faults.answerAsReaderId);
    f[QStringLiteral("answerUserId")] = m_faults.answerUserId;
    f[QStringLiteral("answerAuthority")] = qint64(m_faults.answerAuthority);
    f[QStringLiteral("dropAfterRequests")] = m_faults.dropAfterRequests;
    f[QStringLiteral("corruptAnswer")] = m_faults.corruptAnswer;
    f[QStringLiteral("lineBitRate")] = m_faults.lineBitRate;
    f[QStringLiteral("claimLogEntries")] = qint64(m_faults.claimLogEntries);
    o[QStringLiteral("faults")] = f;

    QJsonArray users;
    for (const auto& u : m_users) {
        QJsonObject j;
        j[QStringLiteral("id")] = hex(u.id);
        j[QStringLiteral("template")] = hex(u.templ);
        j[QStringLiteral("authority")] = qint64(u.authority);
        j[QStringLiteral("reject")] = u.reject;
        j[QStringLiteral("timeZone")] = u.timeZone;
        j[QStringLiteral("ext")] = hex(u.ext);
        users.append(j);
    }
    o[QStringLiteral("users")] = users;
    QJsonArray messages;
    for (const auto& m : m_messages)
        messages.append(
            QJsonObject{{QStringLiteral("id"), hex(m.first)}, {QStringLiteral("text"), QString::fromLatin1(m.second)}});
    o[QStringLiteral("messages")] = messages;
    o[QStringLiteral("fkeyData")] = QString::fromLatin1(m_fkey.toHex());
    o[QStringLiteral("calibrations")] = QJsonArray::fromStringList(m_calibrations);
    QJsonArray beeps;
    for (const auto& b : m_beeps)
        beeps.append(QJsonArray{b.first, b.second});
    o[QStringLiteral("beeps")] = beeps;
    return o;
}

// Many settings missing from o keep their present value, so a short file is enough. Faults and the
// transport's device and text lists fall back to off or empty instead, and users, messages,
// calibrations and beeps are replaced by what o holds.
bool EmulatedTerminal::fromJson(const QJsonObject& o, QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = m_name + QStringLiteral(": ") + text;
        return false;
    };
    std::lock_guard lock(m_mutex);
    m_name = o.value(QStringLiteral("name")).toString(m_name);
    m_readerId = uint32_t(o.value(QStringLiteral("readerId")).toInteger(m_readerId));
    // The present name serves as default, so a missing key goes through the same lookup as a given
    // one. Both results are checked before either is stored.
    const auto model = codeOf(Models, o.value(QStringLiteral("model")).toString(nameOf(Models, m_model)));
    const auto memory = codeOf(Memories, o.value(QStringLiteral("memory")).toString(nameOf(Memories, m_memory)));
    if (!model)
        return fail(QStringLiteral("unknown model"));
    if (!memory)
        return fail(QStringLiteral("unknown memory size"));
    m_model = *model;
    m_memory = *memory;
    m_promDate = o.value(QStringLiteral("promDate")).toString(QString::fromLatin1(m_promDate)).toLatin1();
    m_promName = o.value(QStringLiteral("promName")).toString(QString::fromLatin1(m_promName)).toLatin1();
    m_serial = uint32_t(o.value(QStringLiteral("serialNumber")).toInteger(m_serial));
    m_snp = uint8_t(o.value(QStringLiteral("snp")).toInt(m_snp));
    m_userCapacity = std::clamp(o.value(QStringLiteral("userCapacity")).toInt(m_userCapacity), 0, 65535);
    const int logsPresent = std::clamp(o.value(QStringLiteral("logsPresent")).toInt(0), 0, 65535);
    m_clockOffsetSecs = o.value(QStringLiteral("clockOffsetSeconds")).toInteger(m_clockOffsetSecs);
    m_messagePoolSize = o.value(QStringLiteral("messagePoolSize")).toInt(m_messagePoolSize);
    m_enrollMs = o.value(QStringLiteral("enrollMs")).toInt(m_enrollMs);
    m_latencyMs = std::clamp(o.value(QStringLiteral("latencyMs")).toInt(m_latencyMs), 0, MaxLatencyMs);
    m_enrollOutcome = o.value(QStringLiteral("enrollOutcome")).toString(m_enrollOutcome);

    const QJsonObject t = o.value(QStringLiteral("transport")).toObject();
    const QString kind = t.value(QStringLiteral("kind")).toString(QStringLiteral("tcp"));
    if (kind == QLatin1String("tcp"))
        m_transport.kind = TransportKind::Tcp;
    else if (kind == QLatin1String("serial"))
        m_transport.kind = TransportKind::Serial;
    else if (kind == QLatin1String("modem"))
        m_transport.kind = TransportKind::Modem;
    else
        return fail(QStringLiteral("unknown transport kind"));
    auto strings = [&](const char* key) {
        QStringList l;
        for (const auto& v : t.value(QLatin1String(key)).toArray())
            l << v.toString();
        return l;
    };
    m_transport.tcpPort = t.value(QStringLiteral("port")).toInt(m_transport.tcpPort);
    m_transport.device = t.value(QStringLiteral("device")).toString();
    m_transport.busyNumbers = strings("busyNumbers");
    m_transport.noCarrierNumbers = strings("noCarrierNumbers");
    m_transport.noDialtoneNumbers = strings("noDialtoneNumbers");
    m_transport.refusedCommands = strings("refusedCommands");
    m_transport.connectDelayMs = t.value(QStringLiteral("connectDelayMs")).toInt(m_transport.connectDelayMs);
    m_transport.guardMs = t.value(QStringLiteral("guardMs")).toInt(m_transport.guardMs);
    m_transport.idleTimeoutMs = std::max(0, t.value(QStringLiteral("idleTimeoutMs")).toInt(m_transport.idleTimeoutMs));
    m_transport.maxConnections =
        std::clamp(t.value(QStringLiteral("maxConnections")).toInt(m_transport.maxConnections), 1, 256);

    const QJsonObject f = o.value(QStringLiteral("faults")).toObject();
    m_faults.refuseIdle = f.value(QStringLiteral("refuseIdle")).toBool();
    m_faults.failDataBank = f.value(QStringLiteral("failDataBank")).toInt(-1);
    m_faults.failUserId = f.value(QStringLiteral("failUserId")).toString();
    m_faults.answerAsReaderId = uint32_t(f.value(QStringLiteral("answerAsReaderId")).toInteger());
    m_faults.answerUserId = f.value(QStringLiteral("answerUserId")).toString();
    m_faults.answerAuthority = uint32_t(f.value(QStringLiteral("answerAuthority")).toInteger());
    m_faults.dropAfterRequests = f.value(QStringLiteral("dropAfterRequests")).toInt();
    m_faults.corruptAnswer = f.value(QStringLiteral("corruptAnswer")).toInt();
    m_faults.lineBitRate = f.value(QStringLiteral("lineBitRate")).toInt();
    m_faults.claimLogEntries = uint32_t(f.value(QStringLiteral("claimLogEntries")).toInteger());

    m_users.clear();
    for (const auto& v : o.value(QStringLiteral("users")).toArray()) {
        const QJsonObject j = v.toObject();
        EmulatedUser u;
        if (!fromHex(j.value(QStringLiteral("id")).toString(), u.id) || !validBcd(u.id.data()))
            return fail(QStringLiteral("bad user id ") + j.value(QStringLiteral("id")).toString());
        if (!fromHex(j.value(QStringLiteral("template")).toString(), u.templ))
            return fail(QStringLiteral("bad template of user ") + hex(u.id));
        u.authority = uint32_t(j.value(QStringLiteral("authority")).toInteger());
        u.reject = uint16_t(j.value(QStringLiteral("reject")).toInt());
        u.timeZone = uint8_t(j.value(QStringLiteral("timeZone")).toInt());
        // ext may be left out of a file: it then starts as zeros with the name filled in from the
        // key "name". The id is written in both cases, so ext cannot carry another user's.
        if (!fromHex(j.value(QStringLiteral("ext")).toString(), u.ext)) {
            u.ext.fill(0);
            setExtName(u, j.value(QStringLiteral("name")).toString().toLatin1());
        }
        setExtId(u);
        m_users.push_back(u);
    }
    // A state file written by hand may give logsPresent alone: that many
    // punches are made up.
    m_punches = PunchLog();
    // Capacity is set before the punches are filled in. Without a key it is 5000, not the present
    // value, since the log has just been replaced by a new one.
    m_punches.setCapacity(o.value(QStringLiteral("logCapacity")).toInt(5000));
    if (o.contains(QStringLiteral("punchLog"))) {
        QString why;
        if (!m_punches.fromJson(o.value(QStringLiteral("punchLog")).toObject(), &why))
            return fail(why);
    } else {
        // Needs m_users and m_clockOffsetSecs loaded by now, since punches are made for the users
        // present and timed by the terminal's clock. The variant without a lock is used because
        // m_mutex is already held.
        seedPunchesLocked(logsPresent);
    }
    m_messages.clear();
    for (const auto& v : o.value(QStringLiteral("messages")).toArray()) {
        std::array<uint8_t, 5> id{};
        if (!fromHex(v.toObject().value(QStringLiteral("id")).toString(), id))
            return fail(QStringLiteral("bad message id"));
        m_messages.emplace_back(id, fixed(v.toObject().value(QStringLiteral("text")).toString().toLatin1(), 32));
    }
    m_fkey = QByteArray::fromHex(o.value(QStringLiteral("fkeyData")).toString().toLatin1());
    m_calibrations.clear();
    for (const auto& v : o.value(QStringLiteral("calibrations")).toArray())
        keepLatest(m_calibrations, v.toString(), KeptEvents);
    m_beeps.clear();
    for (const auto& v : o.value(QStringLiteral("beeps")).toArray())
        keepLatest(m_beeps, qMakePair(v.toArray().at(0).toInt(), v.toArray().at(1).toInt()), KeptEvents);
    return true;
}

QString EmulatedTerminal::name() const
{
    std::lock_guard l(m_mutex);
    return m_name;
}
void EmulatedTerminal::setName(const QString& name)
{
    std::lock_guard l(m_mutex);
    m_name = name;
}
uint32_t EmulatedTerminal::readerId() const
{
    std::lock_guard l(m_mutex);
    return m_readerId;
}
void EmulatedTerminal::setReaderId(uint32_t id)
{
    std::lock_guard l(m_mutex);
    m_readerId = id;
}

void EmulatedTerminal::setSerialNumber(uint32_t serial)
{
    std::lock_guard l(m_mutex);
    m_serial = serial;
}
QString EmulatedTerminal::modelName() const
{
    std::lock_guard l(m_mutex);
    return nameOf(Models, m_model);
}

// An unknown name returns false and leaves the model as it is. A new model can change the record
// size, and with it the bank and slot where dataBank() places users already stored.
bool EmulatedTerminal::setModel(const QString& modelName)
{
    std::lock_guard l(m_mutex);
    const auto code = codeOf(Models, modelName);
    if (code)
        m_model = *code;
    return bool(code);
}

bool EmulatedTerminal::setMemory(const QString& memoryName)
{
    std::lock_guard l(m_mutex);
    const auto code = codeOf(Memories, memoryName);
    if (code)
        m_memory = *code;
    return bool(code);
}

int EmulatedTerminal::userCapacity() const
{
    std::lock_guard l(m_mutex);
    return m_userCapacity;
}

void EmulatedTerminal::setUserCapacity(int capacity)
{
    std::lock_guard l(m_mutex);
    m_userCapacity = capacity;
}
void EmulatedTerminal::setMessagePoolSize(int size)
{
    std::lock_guard l(m_mutex);
    m_messagePoolSize = size;
}

// Both values are read when the status is polled, so a change also affects an enrollment already
// running.
void EmulatedTerminal::setEnrollment(int durationMs, const QString& outcome)
{
    std::lock_guard l(m_mutex);
    m_enrollMs = durationMs;
    m_enrollOutcome = outcome;
}

int EmulatedTerminal::latencyMs() const
{
    std::lock_guard l(m_mutex);
    return m_latencyMs;
}
void EmulatedTerminal::setLatencyMs(int ms)
{
    std::lock_guard l(m_mutex);
    m_latencyMs = std::clamp(ms, 0, MaxLatencyMs);
}

int EmulatedTerminal::enrollmentMs() const
{
    std::lock_guard l(m_mutex);
    return m_enrollMs;
}

TransportConfig EmulatedTerminal::transport() const
{
    std::lock_guard l(m_mutex);
    return m_transport;
}
void EmulatedTerminal::setTransport(const TransportConfig& t)
{
    std::lock_guard l(m_mutex);
    m_transport = t;
}
TerminalFaults EmulatedTerminal::faults() const
{
    std::lock_guard l(m_mutex);
    return m_faults;
}
void EmulatedTerminal::setFaults(const TerminalFaults& f)
{
    std::lock_guard l(m_mutex);
    m_faults = f;
}
int EmulatedTerminal::userCount() const
{
    std::lock_guard l(m_mutex);
    return int(m_users.size());
}

std::optional<EmulatedUser> EmulatedTerminal::user(const QString& decimalId) const
{
    std::lock_guard l(m_mutex);
    const auto id = idFromText(decimalId);
    if (!id)
        return std::nullopt;
    const int i = findUser(id->data());
    if (i < 0)
        return std::nullopt;
    return m_users[std::size_t(i)];
}

QStringList EmulatedTerminal::requestLog() const
{
    std::lock_guard l(m_mutex);
    return m_log;
}
void EmulatedTerminal::clearRequestLog()
{
    std::lock_guard l(m_mutex);
    m_log.clear();
    m_lineBytes = 0;
}
qint64 EmulatedTerminal::lineBytes() const
{
    std::lock_guard l(m_mutex);
    return m_lineBytes;
}
void EmulatedTerminal::addLineBytes(qint64 bytes)
{
    std::lock_guard l(m_mutex);
    m_lineBytes += bytes;
}
// An empty path turns the file off. A limit below 64 bytes is raised to 64.
void EmulatedTerminal::setRequestLogFile(const QString& path, qint64 maxBytes)
{
    std::lock_guard l(m_mutex);
    m_logFile = path;
    m_logFileLimit = std::max<qint64>(64, maxBytes);
}
int EmulatedTerminal::messageCount() const
{
    std::lock_guard l(m_mutex);
    return int(m_messages.size());
}

// Gives the text as stored, trailing spaces included; an empty result means there is no message or
// the id cannot be read.
QString EmulatedTerminal::message(const QString& decimalId) const
{
    std::lock_guard l(m_mutex);
    const auto id = idFromText(decimalId);
    for (const auto& m : m_messages)
        if (id && m.first == *id)
            return QString::fromLatin1(m.second);
    return {};
}

QByteArray EmulatedTerminal::fkeyData() const
{
    std::lock_guard l(m_mutex);
    return m_fkey;
}
int EmulatedTerminal::calibrationCount() const
{
    std::lock_guard l(m_mutex);
    return int(m_calibrations.size());
}
QList<QPair<int, int>> EmulatedTerminal::beeps() const
{
    std::lock_guard l(m_mutex);
    return m_beeps;
}

QDateTime EmulatedTerminal::clock() const
{
    std::lock_guard l(m_mutex);
    return QDateTime::currentDateTime().addSecs(m_clockOffsetSecs);
}

bool EmulatedTerminal::idle() const
{
    std::lock_guard l(m_mutex);
    return m_idle;
}

// Reads and clears the flag under one lock, so a change made after the call is reported by the
// next one. A caller that gets true has to save, as the flag is gone.
bool EmulatedTerminal::changedSinceSave()
{
    std::lock_guard l(m_mutex);
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

} // namespace tv::emu
