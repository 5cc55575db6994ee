#pragma once
// Table PunchDeliveries: which stored punches (table Transactions) a
// receiver, named by its endpoint address, has taken, and when. A punch
// counts as delivered to an endpoint only once the receiver confirmed the
// batch that carried it; until then it is offered again, with the same
// idempotency key, so nothing is lost and a receiver can drop repeats.

#include "db/ConnectionString.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tv {

QStringList PunchDeliveriesTableStatements(DatabaseProvider provider);

struct PunchForDelivery {
    qint64 id = 0; // Transactions.ID
    int machineId = 0;
    QString machineName;
    qint64 terminalSerial = 0;
    qint64 sequence = 0;
    std::optional<qint64> userId;
    QString employeeName;
    QString punchTime; // "yyyy-MM-dd HH:mm:ss" of the terminal's clock; empty when impossible
    int kind = 0;
    int flags = 0;
    QString polledAt;
};

// Up to `limit` punches not delivered to `endpoint`, with an ID above
// `afterId`, oldest stored first, with the machine's and employee's names.
bool ReadUndeliveredPunches(const QString& connectionString, const QString& endpoint, qint64 afterId, int limit,
                            QList<PunchForDelivery>* punches, QString* errorText);
// How many punches are not delivered to `endpoint`.
bool CountUndeliveredPunches(const QString& connectionString, const QString& endpoint, qint64* count,
                             QString* errorText);
// Marks the punches delivered to `endpoint` at `at`, all or none.
bool MarkPunchesDelivered(const QString& connectionString, const QList<qint64>& ids, const QString& endpoint,
                          const QDateTime& at, QString* errorText);

} // namespace tv
