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

// Entries a full log overwrote before anyone read them, as a poll found
// them: from the terminal's own counter of lost entries and from the gap
// between the entry stored last and the oldest present.
struct PunchLoss {
    int machineId = 0;
    qint64 terminalSerial = 0;
    qint64 lost = 0;        // entries lost since the poll before
    qint64 lostCounter = 0; // the terminal's counter when the loss was found (32-bit, wraps)
    QString detectedAt;     // "yyyy-MM-dd HH:mm:ss"
};

struct PunchStoreOptions {
    // The machine rows that are the same terminal as the punches' machine
    // (itself included): a punch stored from any of them is not stored again.
    QList<int> sameTerminal;
    // Kept in the same transaction as the punches.
    std::optional<PunchLoss> loss;
};

// Stores the punches in one transaction, skipping those stored already;
// `inserted` gets how many were new and `insertedFlagged` (may be null) how
// many of those carry a flag. On failure nothing is stored.
bool StorePunches(const QString& connectionString, const QList<StoredPunch>& punches, int* inserted, QString* errorText,
                  const PunchStoreOptions& options = {}, int* insertedFlagged = nullptr);

// The sequence number of the punch stored last from the terminal with this
// serial number through any of the machine rows; nullopt when none is stored.
bool LastStoredSequence(const QString& connectionString, const QList<int>& machineIds, qint64 terminalSerial,
                        std::optional<qint64>* sequence, QString* errorText);
// The terminal's lost counter at the loss recorded last through any of the
// machine rows; nullopt when none is recorded.
bool LastLostCounter(const QString& connectionString, const QList<int>& machineIds, qint64 terminalSerial,
                     std::optional<qint64>* counter, QString* errorText);

struct PunchQuery {
    std::optional<QDate> from; // first day included
    std::optional<QDate> to;   // last day included
    QList<int> machineIds;     // empty: every machine
    // Newest first: by punch time, a punch without a time where it was
    // polled; otherwise oldest first with the punches without a time last.
    bool newestFirst = false;
    int limit = 0; // at most this many rows; 0: all
    // With days: the flagged punches polled on those days as well, whatever
    // time they carry (none, or one far off), so none is silently left out.
    bool flaggedByPollDay = false;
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
// How many stored punches the query's days and machines name (its limit aside).
bool CountPunches(const QString& connectionString, const PunchQuery& query, int* count, QString* errorText);

struct PunchLossRow {
    int machineId = 0;
    QString machineName;
    qint64 lost = 0;
    QString detectedAt;
};

// The recorded losses of the query's machines (every machine when it names
// none) found on its days, newest first.
bool ReadPunchLosses(const QString& connectionString, const PunchQuery& query, QList<PunchLossRow>* rows,
                     QString* errorText);

} // namespace tv
