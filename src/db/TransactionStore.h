#pragma once
// Table Transactions: the punches polled from the terminals' logs, each
// stored once. An entry is known by the machine, the terminal's serial
// number, its sequence number and its raw record, so a second poll of the
// same entries stores nothing, while a terminal whose log was started anew
// keeps its new punches and two terminals that give the same serial number
// (as a replaced board may) never hide each other's punches.

#include "db/ConnectionString.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tv {

// Flags of a stored punch.
enum PunchFlag : int {
    PunchTimeImpossible = 1,   // the terminal's clock gave no real date; PunchTime is empty
    PunchUserIdUnreadable = 2, // the ID bytes are not ten digits; UserID is empty
    PunchClockSuspect = 4,     // the punch lies in the future or years before it was polled
};

// The statements that make the table and its index when they are missing.
QStringList TransactionsTableStatements(DatabaseProvider provider);

struct StoredPunch {
    int machineId = 0;
    qint64 terminalSerial = 0;
    qint64 sequence = 0;
    std::optional<qint64> userId;
    QString punchTime; // "yyyy-MM-dd HH:mm:ss", empty when impossible
    int kind = 0;
    int flags = 0;
    QString rawRecord; // the record's bytes in hexadecimal
    QString polledAt;  // "yyyy-MM-dd HH:mm:ss"
};

// Stores the punches in one transaction, skipping those stored already;
// `inserted` gets how many were new. On failure nothing is stored.
bool StorePunches(const QString& connectionString, const QList<StoredPunch>& punches, int* inserted,
                  QString* errorText);

// The sequence number of the punch stored last from this machine's terminal
// with this serial number; nullopt when none is stored.
bool LastStoredSequence(const QString& connectionString, int machineId, qint64 terminalSerial,
                        std::optional<qint64>* sequence, QString* errorText);

struct PunchQuery {
    std::optional<QDate> from; // first day included
    std::optional<QDate> to;   // last day included
    QList<int> machineIds;     // empty: every machine
    // Newest first: by punch time, a punch without a time where it was
    // polled; otherwise oldest first with the punches without a time last.
    bool newestFirst = false;
    int limit = 0; // at most this many rows; 0: all
    // ReadPunches: the names of EmployeeNames; false when the caller takes
    // the names from elsewhere (fullName stays empty).
    bool employeeNames = true;
    // CountPunches: count no further than this + 1 (a count above it means
    // "more than countAtMost"); 0: count every row.
    int countAtMost = 0;
};

struct PunchRow {
    int machineId = 0;
    QString machineName;
    qint64 sequence = 0;
    std::optional<qint64> userId;
    QString fullName;
    QString punchTime;
    int kind = 0;
    int flags = 0;
    QString polledAt;
};

// The stored punches the query names, by time (punches without a time last),
// with the machine's name and the employee's name from EmployeeNames.
bool ReadPunches(const QString& connectionString, const PunchQuery& query, QList<PunchRow>* rows, QString* errorText);
// The same rows handed one by one as they are read, none kept; `row`
// returning false stops the read (the call then returns false with
// `errorText` untouched).
bool ForEachPunch(const QString& connectionString, const PunchQuery& query,
                  const std::function<bool(const PunchRow&)>& row, QString* errorText);
// How many stored punches the query's days and machines name (its limit
// aside, its countAtMost heeded).
bool CountPunches(const QString& connectionString, const PunchQuery& query, int* count, QString* errorText);

} // namespace tv
