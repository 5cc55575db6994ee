#pragma once
// Polling one terminal's punches into table Transactions exactly once: read
// every entry of the log, store the new ones in one transaction, and only
// after the commit free them on the terminal. A failure anywhere before the
// commit frees nothing, so the next poll reads the same entries again and
// stores only what is missing.

#include <QDateTime>
#include <QString>

namespace tv {

class TDM_HandPunch;

struct PunchPollResult {
    bool ok = false;
    int read = 0;     // entries read from the terminal
    int inserted = 0; // of them, new in the database
    int flagged = 0;  // of them, stored with a flag (impossible date, unreadable ID, suspect clock)
    qint64 lost = 0;  // overwritten on the terminal since the last poll, never read
    QString text;     // "OK, Punches: N new" (", M lost on the terminal ..."), or what failed
};

// Polls the terminal of `session`, which must be connected to the machine
// `machineId`. `now` is the poll time written with every row and the time of
// the machine information stored in the machine's row afterwards.
PunchPollResult PollPunches(TDM_HandPunch& session, const QString& connectionString, int machineId,
                            const QDateTime& now);

} // namespace tv
