#pragma once
// The reader information a terminal gave, stored in its Machine row: model,
// memory, firmware, serial numbers, user and log counters and the time of the
// update. Every operation that reads the information keeps the row this way,
// and the machine's health record gets its log fill and clock offset.

#include "terminal/ReaderInformation.h"

#include <QDateTime>
#include <QString>

namespace tv {

// Stores `info` in the row of `machineId` with `now` as the last update.
// True with "OK, <model>, <memory>, Prom: <name>, <date>"; false with
// "Machine with ID "N" not found!" or the database's error text.
bool StoreMachineInformation(const QString& connectionString, int machineId, const ReaderInformation& info,
                             const QDateTime& now, QString& resultText);

} // namespace tv
