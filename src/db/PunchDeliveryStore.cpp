/*
 * Keeps track of which stored punches each endpoint has taken. Each operation opens its own
 * session and has the tables ensured before its statement. Reading and counting share one
 * condition, so they agree on what is undelivered: a punch without a PunchDeliveries row for that
 * endpoint. Marking adds those rows in one transaction, after which the punches drop out of both.
 */
#include "db/PunchDeliveryStore.h"

#include "db/SqlSession.h"
#include "db/TablesOnFirstUse.h"
#include "db/TransactionStore.h"

namespace tv {

namespace {

bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// The Transactions statements are included because the queries here read that table too, and it
// may not exist yet if no punch has been stored.
bool openWithTables(SqlSession& session, const QString& connectionString, QString* errorText)
{
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    return EnsureTablesOnce(session, connectionString, QStringLiteral("PunchDeliveries"),
                            TransactionsTableStatements(session.provider())
                                + PunchDeliveriesTableStatements(session.provider()),
                            errorText);
}

// Expects the outer query to call Transactions `t` and adds one placeholder, for the endpoint. The
// leading space lets it follow directly after WHERE or AND.
const QString undelivered =
    QStringLiteral(" NOT EXISTS (SELECT 1 FROM PunchDeliveries d WHERE d.TransactionID = t.ID AND d.Endpoint = ?)");

} // namespace

// The primary key allows one row per punch and endpoint, so the same punch can be delivered to
// several endpoints independently, and MarkPunchesDelivered can skip a repeated mark.
QStringList PunchDeliveriesTableStatements(DatabaseProvider provider)
{
    const QString text =
        provider == DatabaseProvider::PostgreSQL ? QStringLiteral("VARCHAR(40)") : QStringLiteral("TEXT");
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS PunchDeliveries (TransactionID BIGINT NOT NULL, "
                           "Endpoint TEXT NOT NULL, DeliveredAt %1 NOT NULL, PRIMARY KEY (TransactionID, Endpoint))")
                .arg(text)};
}

// Passing the last ID of one batch as `afterId` fetches the next: after a batch ending at ID 120,
// only IDs from 121 on are considered. `punches` is assigned only on success, so a failed call
// leaves the caller's list as it was.
bool ReadUndeliveredPunches(const QString& connectionString, const QString& endpoint, qint64 afterId, int limit,
                            QList<PunchForDelivery>* punches, QString* errorText)
{
    SqlSession session(connectionString);
    if (!openWithTables(session, connectionString, errorText))
        return false;
    // The LEFT JOINs keep punches whose machine or employee has no matching row; their names come
    // back empty. The bound values follow the order of the placeholders: ID, endpoint, limit.
    SqlResult result = session.exec(
        QStringLiteral("SELECT t.ID AS ID, t.MachineID AS MachineID, m.Name AS MachineName, t.TerminalSerial AS "
                       "TerminalSerial, t.Sequence AS Sequence, t.UserID AS UserID, e.FullName AS FullName, "
                       "t.PunchTime AS PunchTime, t.Kind AS Kind, t.Flags AS Flags, t.PolledAt AS PolledAt "
                       "FROM Transactions t LEFT JOIN Machine m ON m.ID = t.MachineID "
                       "LEFT JOIN EmployeeNames e ON e.UserID = t.UserID WHERE t.ID > ? AND")
            + undelivered + QStringLiteral(" ORDER BY t.ID LIMIT ?"),
        {afterId, endpoint, limit});
    if (!result.ok())
        return fail(errorText, result.errorText());
    // The columns in the order the statement names them.
    const auto text = [&result](int column) {
        // Values are read by position, so the numbers below must follow the SELECT list if a
        // column is added or moved.
        const QVariant v = result.value(column);
        return v.isNull() ? QString() : v.toString();
    };
    QList<PunchForDelivery> found;
    found.reserve(limit);
    while (result.next()) {
        PunchForDelivery p;
        p.id = result.value(0).toLongLong();
        p.machineId = result.value(1).toInt();
        p.machineName = text(2);
        p.terminalSerial = result.value(3).toLongLong();
        p.sequence = result.value(4).toLongLong();
        const QVariant user = result.value(5);
        // A null user stays unset, so it is not confused with user 0.
        if (!user.isNull())
            p.userId = user.toLongLong();
        p.employeeName = text(6);
        p.punchTime = text(7);
        p.kind = result.value(8).toInt();
        p.flags = result.value(9).toInt();
        p.polledAt = text(10);
        found.append(std::move(p));
    }
    // The loop also ends when fetching fails, so the state is checked again before a partial list
    // could pass for a complete one.
    if (!result.ok())
        return fail(errorText, result.errorText());
    *punches = std::move(found);
    return true;
}

bool CountUndeliveredPunches(const QString& connectionString, const QString& endpoint, qint64* count,
                             QString* errorText)
{
    SqlSession session(connectionString);
    if (!openWithTables(session, connectionString, errorText))
        return false;
    // The condition's placeholder is the only one here, so the endpoint is the only bound value.
    SqlResult result =
        session.exec(QStringLiteral("SELECT COUNT(*) AS Punches FROM Transactions t WHERE") + undelivered, {endpoint});
    if (!result.ok() || !result.next())
        return fail(errorText, result.errorText());
    *count = result.value(QStringLiteral("Punches")).toLongLong();
    return true;
}

// An empty `ids` list just commits an empty transaction and succeeds.
bool MarkPunchesDelivered(const QString& connectionString, const QList<qint64>& ids, const QString& endpoint,
                          const QDateTime& at, QString* errorText)
{
    SqlSession session(connectionString);
    if (!openWithTables(session, connectionString, errorText))
        return false;
    if (!session.begin())
        return fail(errorText, session.errorText());
    // One UTC text is used for the whole batch, whatever zone `at` is in: 10:00 at UTC+2 is stored
    // with the time 08:00:00Z.
    const QString deliveredAt = at.toUTC().toString(Qt::ISODate);
    for (qint64 id : ids) {
        // A punch already marked for this endpoint, or listed twice in `ids`, is skipped without
        // an error and keeps its first DeliveredAt.
        SqlResult done = session.exec(QStringLiteral("INSERT INTO PunchDeliveries (TransactionID, Endpoint, "
                                                     "DeliveredAt) VALUES (?, ?, ?) ON CONFLICT DO NOTHING"),
                                      {id, endpoint, deliveredAt});
        if (!done.ok()) {
            // Taken before the rollback, so that the text reported is that of the failed insert.
            const QString error = done.errorText();
            session.rollback();
            return fail(errorText, error);
        }
    }
    // The marks count only once this succeeds; on failure the caller must treat the whole batch as
    // unmarked.
    if (!session.commit())
        return fail(errorText, session.errorText());
    return true;
}

} // namespace tv
