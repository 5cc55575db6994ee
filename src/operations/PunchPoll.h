#pragma once
// Polling one terminal's punches into table Transactions exactly once, in
// bounded steps: a few banks of entries are read, the new ones stored in one
// transaction, and only after the commit freed on the terminal; then the
// next step. A failure or a stop ends the poll with the steps committed so
// far kept; entries of the step in progress that were stored but not freed
// are read again by the next poll and not stored twice.

#include <QDateTime>
#include <QString>

#include <functional>

namespace tv {

class TDM_HandPunch;

// The entries stored and freed together; the memory a poll holds is bounded
// by it, whatever the log holds.
constexpr int PunchPollStepEntries = 1024;

struct PunchPollResult {
    bool ok = false;
    int read = 0;     // entries read from the terminal
    int inserted = 0; // of them, new in the database
    int flagged = 0;  // of the new ones, stored with a flag (impossible date, unreadable ID, suspect clock)
    qint64 lost = 0;  // overwritten on the terminal since the last poll, never read (kept in PunchLosses)
    QString text;     // "OK, Punches: N new" (", F flagged", ", M lost on the terminal ..."), or what failed
};

// Polls the terminal of `session`, which must be connected to the machine
// `machineId`. `now` is the poll time written with every row and the time of
// the machine information stored in the machine's row afterwards.
// `stopWanted` (may be empty) is asked before every bank; true ends the poll
// there, keeping what was committed.
PunchPollResult PollPunches(TDM_HandPunch& session, const QString& connectionString, int machineId,
                            const QDateTime& now, const std::function<bool()>& stopWanted = {});

} // namespace tv
