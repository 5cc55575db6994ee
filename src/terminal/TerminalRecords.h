#pragma once
// The binary records exchanged with rsidll32: user records, extended user
// records, user messages, time, reader information, status, the enrolled
// template buffer, data banks and the function-key clearing block.

#include "rsidll32.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tv {

constexpr int UserIdSize = RSI_ID_SIZE;
constexpr int UserRecordSize = RSI_USER_RECORD_SIZE;
constexpr int ExtUserRecordSize = RSI_EXT_USER_SIZE;
constexpr int UserMessageRecordSize = RSI_MESSAGE_SIZE;
constexpr int MessageResultSize = RSI_MESSAGE_RESULT_SIZE;
constexpr int TimeRecordSize = RSI_TIME_SIZE;
constexpr int ReaderInfoSize = RSI_READER_INFO_SIZE;
constexpr int ReaderInfoClockOffset = 56;
constexpr int TerminalStatusSize = RSI_STATUS_SIZE;
constexpr int LastTemplateSize = RSI_LAST_TEMPLATE_SIZE;
constexpr int DataBankSize = RSI_DATA_BANK_SIZE;
constexpr int DataBankCount = RSI_DATA_BANK_COUNT;
constexpr int FkeyBlockSize = RSI_FKEY_DATA_SIZE;

using UserId = std::array<uint8_t, UserIdSize>;

// Five zero bytes mean "no such user".
bool UserIdPresent(const uint8_t* id);

// 24 bytes: ID, template, authority at 16, reject threshold at 20, time zone at 22.
struct UserRecord {
    std::array<uint8_t, UserRecordSize> bytes{};

    bool exists() const { return UserIdPresent(bytes.data()); }
    QString templateText() const;
    int32_t authority() const;
    uint16_t reject() const;
    uint8_t timeZone() const;
    static UserRecord make(const UserId& id, const uint8_t* templateBytes, int authority, int reject, int timeZone);
};

// 92 bytes; only the ID (0-4) and the name (42-57) are ours, the rest is kept.
struct ExtUserRecord {
    static constexpr int NameOffset = 42;
    std::array<uint8_t, ExtUserRecordSize> bytes{};

    bool exists() const { return UserIdPresent(bytes.data()); }
    QString name() const;
    void setName(const QString& name);
    void setId(const UserId& id);
};

// 37 bytes: ID, then the message cut or padded to 32 characters.
struct UserMessageRecord {
    std::array<uint8_t, UserMessageRecordSize> bytes{};
    static UserMessageRecord make(const UserId& id, const QString& message);
};

// A 32-bit 1 at the start of the message result buffer: the pool is full.
bool MessagePoolFull(const uint8_t* result);

// 6 bytes: second, minute, hour, day, month, year within the century.
struct TimeRecord {
    std::array<uint8_t, TimeRecordSize> bytes{};
    static TimeRecord fromDateTime(const QDateTime& when);
};

// 104 bytes filled by rsiGetReaderInfo.
struct ReaderInfo {
    std::array<uint8_t, ReaderInfoSize> bytes{};

    uint8_t modelCode() const { return bytes[0]; }
    uint8_t memoryCode() const { return bytes[1]; }
    QString promDate() const; // 20 characters as they are
    QString promName() const; // 17 characters as they are
    uint32_t serialNumber() const;
    uint8_t snp() const { return bytes[44]; }
    uint16_t userCapacity() const;
    uint16_t logCapacity() const;
    uint16_t usersEnrolled() const;
    uint16_t logsPresent() const;
    // The terminal's clock when the information was given (bytes 56-61, laid
    // out like a time record); none when those bytes are zero or no real time.
    std::optional<QDateTime> clock() const;
    // The record as the classification functions take it, by value.
    rsiReaderInfoWords words() const;
};

// 96 bytes filled by rsiGetStatus; byte 40 finished, byte 44 failed.
struct TerminalStatus {
    std::array<uint8_t, TerminalStatusSize> bytes{};

    bool finished() const { return bytes[40] != 0; }
    bool failed() const { return bytes[44] != 0; }
    void clearFlags();
};

// The enrolled template buffer: the template is in bytes 2-10.
QString LastTemplateText(const std::array<uint8_t, LastTemplateSize>& buffer);

// The user store as rsiGetDataBank hands it out.
struct DataBank {
    static constexpr uint8_t EndMark = 0xFF;
    // 77 bytes on an HP4K, 16 on the other models.
    static int recordSize(const QString& modelName);
    static int recordsPerBank(const QString& modelName) { return DataBankSize / recordSize(modelName); }
    // Two upper-case hexadecimal digits per byte.
    static QString hexText(const uint8_t* bytes, int size);
};

// Every byte 255 except 22-27, which are 1C 00 1C 00 1C 00.
std::array<uint8_t, FkeyBlockSize> FkeyClearBlock();

} // namespace tv
