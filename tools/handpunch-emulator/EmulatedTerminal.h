// One emulated HandPunch terminal: its identity, user store, messages,
// menus, logs and enrollment, answering link requests.
#pragma once

#include "LinkFrame.h"
#include "PunchLog.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tv::emu {

struct EmulatedUser {
    std::array<uint8_t, 5> id{};
    std::array<uint8_t, 9> templ{};
    uint32_t authority = 0;
    uint16_t reject = 0;
    uint8_t timeZone = 0;
    std::array<uint8_t, 92> ext{}; // bytes 42-57 hold the name
};

// Faults a test can switch on; zero or empty means off.
struct TerminalFaults {
    bool refuseIdle = false;
    int failDataBank = -1;
    QString failUserId; // 10 digits
    uint32_t answerAsReaderId = 0;
    // Every user record sent carries this user ID (10 digits) and, when not
    // 0, this authority instead of the user's own, as a damaged line or
    // terminal may answer.
    QString answerUserId;
    uint32_t answerAuthority = 0;
    int dropAfterRequests = 0;    // per connection: the next request gets half an answer, then the line drops
    int corruptAnswer = 0;        // per connection: the n-th answer has a wrong checksum
    int lineBitRate = 0;          // pace the line like a serial line at this bit rate
    uint32_t claimLogEntries = 0; // the log information claims this many entries, and every bank is full
};

// How the person at the terminal ends a remote enrollment, told through the
// control interface: a hand placed (with this template, or one the terminal
// makes up), the terminal's time-out, or a cancel on its keypad.
struct EnrollAnswer {
    enum class Kind { Template, Timeout, Cancel };
    Kind kind = Kind::Template;
    std::optional<std::array<uint8_t, 9>> templ;
    std::chrono::milliseconds delay{0}; // after the later of the command and the enrollment's start
};

enum class TransportKind { Tcp, Serial, Modem };

struct TransportConfig {
    TransportKind kind = TransportKind::Tcp;
    int tcpPort = 0;               // 0: any free port on loopback
    QString device;                // serial or modem: empty makes a pseudo-terminal
    QStringList busyNumbers;       // modem answers BUSY
    QStringList noCarrierNumbers;  // modem answers NO CARRIER
    QStringList noDialtoneNumbers; // modem answers NO DIALTONE
    QStringList refusedCommands;   // AT commands the modem answers with ERROR
    int connectDelayMs = 200;
    int guardMs = 1000;        // escape-sequence guard time
    int idleTimeoutMs = 60000; // tcp: a connection without a request for this long is closed (0: never)
    int maxConnections = 8;    // tcp: connections served at once; more are closed at once
};

class EmulatedTerminal {
public:
    // What a long-running terminal keeps: the latest requests in memory, and
    // the latest beeps and calibrations (also in the state file).
    static constexpr int KeptRequests = 1000;
    static constexpr int KeptEvents = 100;
    static constexpr qint64 DefaultLogFileBytes = 1024 * 1024;
    static constexpr int MaxLatencyMs = 60000;

    EmulatedTerminal();

    // Configuration and state as one JSON object, and back.
    QJsonObject toJson() const;
    bool fromJson(const QJsonObject& object, QString* error);

    // Answers one request; nothing when the request is not for this reader.
    std::optional<link::Frame> handle(const link::Frame& request);

    void seedUsers(int count);
    // Adds count punches of the enrolled users (or of users 1 ... 50 when
    // none is enrolled), one every few minutes up to the terminal's clock.
    void seedPunches(int count);
    // A punch at the terminal now: kind 0 means in or out, alternating per
    // user, or "unknown" for an ID the terminal does not know; the time is
    // the terminal's clock unless given (stored as given, even if impossible).
    // Returns its sequence number, or nullopt for an ID that is no ID.
    std::optional<uint32_t> punch(const QString& decimalId, uint8_t kind = 0,
                                  const std::optional<std::array<uint8_t, 6>>& time = std::nullopt);
    int punchCount() const;
    PunchLog punchLog() const;
    void setLogCapacity(int capacity);
    // The terminal's clock this many seconds off the computer's.
    void setClockOffsetSeconds(qint64 seconds);
    // Only while the log is empty: the sequence number of the next punch.
    bool setNextPunchSequence(uint32_t sequence);

    // Accessors; all lock the terminal.
    QString name() const;
    void setName(const QString& name);
    uint32_t readerId() const;
    void setReaderId(uint32_t id);
    void setSerialNumber(uint32_t serial);
    QString modelName() const;
    bool setModel(const QString& modelName);
    bool setMemory(const QString& memoryName);
    int userCapacity() const;
    void setUserCapacity(int capacity);
    void setMessagePoolSize(int size);
    // How an enrollment ends by itself after durationMs: "template",
    // "timeout", "cancel"; "manual" waits for answerEnrollment and times out
    // after durationMs.
    void setEnrollment(int durationMs, const QString& outcome);
    int enrollmentMs() const;
    // Ends the running enrollment (or the next one) as the answer says; true
    // when an enrollment is running now.
    bool answerEnrollment(const EnrollAnswer& answer);
    // The next user record written is refused (status 5), as a full or
    // faulty terminal would.
    void refuseNextUserRecord();
    // Time the terminal takes before it answers each request, as a slow
    // network or terminal would (on top of a paced line's transfer time).
    int latencyMs() const;
    void setLatencyMs(int ms);
    TransportConfig transport() const;
    void setTransport(const TransportConfig& transport);
    TerminalFaults faults() const;
    void setFaults(const TerminalFaults& faults);

    int userCount() const;
    std::optional<EmulatedUser> user(const QString& decimalId) const;
    QStringList requestLog() const;
    // Also sets lineBytes() to 0.
    void clearRequestLog();
    // The bytes of every request and answer frame the terminal's link
    // carried since the last clearRequestLog(), however many requests the
    // log keeps.
    qint64 lineBytes() const;
    void addLineBytes(qint64 bytes);
    // Appends every request's name to the file; a full file is kept as
    // FILE.1 and a new one begun, so the two never exceed twice maxBytes.
    void setRequestLogFile(const QString& path, qint64 maxBytes = DefaultLogFileBytes);
    int messageCount() const;
    QString message(const QString& decimalId) const;
    QByteArray fkeyData() const;
    int calibrationCount() const;
    QList<QPair<int, int>> beeps() const;
    QDateTime clock() const;
    bool idle() const;
    bool changedSinceSave();

    static int recordSize(uint8_t modelCode);
    static QString idText(const std::array<uint8_t, 5>& id);

private:
    uint16_t execute(uint8_t command, const std::vector<uint8_t>& in, std::vector<uint8_t>& out);
    std::vector<uint8_t> readerInfo() const;
    std::vector<uint8_t> dataBank(int bank) const;
    int findUser(const uint8_t* id) const;
    void pollEnrollment();
    void appendToLogFile(const QString& entry);
    void seedPunchesLocked(int count);

    mutable std::mutex m_mutex;
    QString m_name = QStringLiteral("Terminal");
    uint32_t m_readerId = 1;
    uint8_t m_model = 0x20;
    uint8_t m_memory = 0x01;
    QByteArray m_promDate = "2006/04/12 10:30    ";
    QByteArray m_promName = "HP-EMU 2.03      ";
    uint32_t m_serial = 100001;
    uint8_t m_snp = 1;
    int m_userCapacity = 512;
    PunchLog m_punches;
    qint64 m_clockOffsetSecs = 0;
    bool m_idle = false;
    std::vector<EmulatedUser> m_users;
    std::vector<std::pair<std::array<uint8_t, 5>, QByteArray>> m_messages;
    int m_messagePoolSize = 100;
    QByteArray m_fkey;
    QStringList m_calibrations;
    QList<QPair<int, int>> m_beeps;
    int m_enrollMs = 5000;
    int m_latencyMs = 0;
    QString m_enrollOutcome = QStringLiteral("template");
    bool m_enrolling = false;
    std::chrono::steady_clock::time_point m_enrollStart;
    uint8_t m_statusDone = 0;
    uint8_t m_statusFailed = 0;
    std::optional<std::array<uint8_t, 9>> m_lastTemplate;
    std::optional<EnrollAnswer> m_enrollAnswer;
    std::chrono::steady_clock::time_point m_enrollAnswerSince;
    bool m_refuseNextUser = false;
    int m_enrollCount = 0;
    TransportConfig m_transport;
    TerminalFaults m_faults;
    QStringList m_log;
    qint64 m_lineBytes = 0;
    QString m_logFile;
    qint64 m_logFileLimit = DefaultLogFileBytes;
    bool m_changed = false;
};

} // namespace tv::emu
