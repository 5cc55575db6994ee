#pragma once
// What GetReaderInfo hands out: the reader information's fields with the
// model and memory names.

#include <QString>

#include <cstdint>
#include <optional>

namespace tv {

struct ReaderInformation {
    int ModelCode = 0;
    QString ModelName = QStringLiteral("Unknown");
    QString MemoryName = QStringLiteral("Unknown");
    int MemoryCode = 0;
    QString PromDate; // 20 characters, untrimmed
    QString PromName; // 17 characters, untrimmed
    uint32_t SerialNumber = 0;
    int Snp = 0;
    int UserCapacity = 0;
    int UsersEnrolled = 0;
    int LogCapacity = 0;
    int LogsPresent = 0;
    // The terminal's clock minus this computer's when the information was
    // read; none when the terminal did not give its clock.
    std::optional<qint64> ClockOffsetSeconds;
};

} // namespace tv
