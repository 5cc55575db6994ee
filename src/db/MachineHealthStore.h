#pragma once
// Table MachineHealth: what the runs that talk to the terminals learnt of each
// one, so that the fleet's health can be told without asking any terminal:
// the last successful contact and its operation, the last poll, the log fill
// and clock offset of the last reader information, the last error and how
// many turns in a row failed. Times are kept in UTC as ISO 8601 texts.

#include "db/ConnectionString.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tv {

QStringList MachineHealthTableStatements(DatabaseProvider provider);

// One machine's turn in a run and how it ended.
struct MachineContact {
    int machineId = 0;
    QDateTime at;
    QString operation; // the operation's title
    bool ok = false;
    QString errorText;                // why it failed
    std::optional<int> punchesPolled; // a poll's new punches
    bool clockSet = false;            // the terminal's clock was set to this computer's
};

// The log fill and clock of reader information read from a terminal.
struct TerminalReading {
    int machineId = 0;
    QDateTime at;
    int logEntries = 0;
    int logCapacity = 0;
    std::optional<qint64> clockOffsetSeconds; // terminal minus this computer; none when unknown
};

bool RecordMachineContact(const QString& connectionString, const MachineContact& contact, QString* errorText);
bool RecordTerminalReading(const QString& connectionString, const TerminalReading& reading, QString* errorText);

struct MachineHealth {
    int machineId = 0;
    QString name;
    std::optional<QDateTime> lastContact;
    QString lastOperation;
    std::optional<QDateTime> lastPoll;
    int lastPollPunches = 0;
    std::optional<int> logEntries;
    std::optional<int> logCapacity;
    std::optional<QDateTime> logReadAt;
    std::optional<qint64> clockOffsetSeconds;
    std::optional<QDateTime> clockReadAt;
    QString lastError;
    std::optional<QDateTime> lastErrorAt;
    int consecutiveFailures = 0;
};

// Every machine of the network by ID, with what is known of it (a machine
// never worked has only its ID and name).
bool ReadMachineHealth(const QString& connectionString, QList<MachineHealth>* rows, QString* errorText);

} // namespace tv
