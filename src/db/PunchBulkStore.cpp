/*
 * Stores a batch of punches in three steps on the caller's transaction: create a temporary table,
 * fill it with one COPY, then move the new rows into Transactions with one INSERT that also counts
 * them. copyLines builds the COPY data, and StorePunchesByCopy runs the steps and reports the
 * counts. The transaction must be open beforehand, because the temporary table lasts only as long
 * as it does.
 */
#include "db/PunchBulkStore.h"

#include "db/PgCopy.h"

#include <QStringList>

namespace tv {

namespace {

bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// The COPY statement names no columns, so the fields must stand in exactly the order of the CREATE
// TABLE for PolledPunches. A change to one needs the same change to the other.
QByteArray copyLines(const QList<StoredPunch>& punches)
{
    QByteArray data;
    data.reserve(punches.size() * 128);
    const char tab = '\t';
    // The index becomes Position, which keeps the list's order available to the final INSERT. A
    // missing user or an empty punch time is written as NULL; the other columns are NOT NULL.
    for (qsizetype i = 0; i < punches.size(); ++i) {
        const StoredPunch& p = punches.at(i);
        data += QByteArray::number(i) + tab + QByteArray::number(p.machineId) + tab
                + QByteArray::number(p.terminalSerial) + tab + QByteArray::number(p.sequence) + tab
                + (p.userId ? QByteArray::number(*p.userId) : CopyNull()) + tab
                + (p.punchTime.isEmpty() ? CopyNull() : CopyField(p.punchTime)) + tab + QByteArray::number(p.kind) + tab
                + QByteArray::number(p.flags) + tab + CopyField(p.rawRecord) + tab + CopyField(p.polledAt) + '\n';
    }
    return data;
}

} // namespace

// Both counts are zeroed first, so they are defined on every return, including the early one for
// an empty list.
bool StorePunchesByCopy(SqlSession& session, const QList<StoredPunch>& punches, const QList<int>& sameTerminal,
                        int* added, int* addedFlagged, QString* errorText)
{
    *added = 0;
    *addedFlagged = 0;
    if (punches.isEmpty())
        return true;
    // Dropped with the transaction, whichever way it ends.
    if (!session.execDefinition(QStringLiteral(
            "CREATE TEMPORARY TABLE PolledPunches (Position INTEGER NOT NULL, MachineID INTEGER NOT NULL, "
            "TerminalSerial BIGINT NOT NULL, Sequence BIGINT NOT NULL, UserID BIGINT, PunchTime VARCHAR(40), "
            "Kind INTEGER NOT NULL, Flags INTEGER NOT NULL, RawRecord VARCHAR(40) NOT NULL, "
            "PolledAt VARCHAR(40) NOT NULL) ON COMMIT DROP"))
        || !session.copyIn(QStringLiteral("COPY PolledPunches FROM STDIN"), copyLines(punches)))
        return fail(errorText, session.errorText());

    // RETURNING yields only rows really inserted, so punches skipped as duplicates are not
    // counted. Of three punches with one already stored and one of the new ones flagged, `added`
    // becomes 2 and `addedFlagged` 1.
    QString sql = QStringLiteral(
        "WITH added AS (INSERT INTO Transactions (MachineID, TerminalSerial, Sequence, UserID, PunchTime, Kind, "
        "Flags, RawRecord, PolledAt) SELECT p.MachineID, p.TerminalSerial, p.Sequence, p.UserID, p.PunchTime, "
        "p.Kind, p.Flags, p.RawRecord, p.PolledAt FROM PolledPunches p");
    QVariantList values;
    // With a single machine ID, the ON CONFLICT clause below is enough, as MachineID is part of
    // its key. The same punch stored under another ID of the terminal would not conflict, so with
    // several IDs it has to be looked up.
    if (sameTerminal.size() > 1) {
        QStringList marks;
        // One placeholder for each ID, in step with `values`: two IDs give "IN (?,?)".
        for (int id : sameTerminal) {
            marks << QStringLiteral("?");
            values << id;
        }
        sql += QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM Transactions t WHERE t.MachineID IN (")
               + marks.join(QLatin1Char(','))
               + QStringLiteral(") AND t.TerminalSerial = p.TerminalSerial AND t.Sequence = p.Sequence AND "
                                "t.RawRecord = p.RawRecord)");
    }
    // In the poll's order, so that a higher ID is a later entry.
    sql +=
        QStringLiteral(" ORDER BY p.Position ON CONFLICT (MachineID, TerminalSerial, Sequence, RawRecord) DO "
                       "NOTHING RETURNING Flags) SELECT COUNT(*), COUNT(CASE WHEN Flags <> 0 THEN 1 END) FROM added");
    SqlResult counts = session.exec(sql, values);
    // The aggregate yields one row even when nothing was inserted, so a missing row counts as an
    // error, with its own text since the statement itself reported none.
    if (!counts.ok() || !counts.next())
        return fail(errorText,
                    counts.ok() ? QStringLiteral("The stored punches could not be counted.") : counts.errorText());
    *added = counts.value(0).toInt();
    *addedFlagged = counts.value(1).toInt();
    return true;
}

} // namespace tv
