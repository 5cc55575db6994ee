/*
 * Keeps one row per machine with the outcome of its latest contacts, and reads these rows back for
 * the whole network. The two recording functions only put together an UPDATE and its values;
 * updateRow() makes sure the table and the row exist and runs the statement in a transaction.
 * Columns that a contact or reading says nothing about are left out of the UPDATE, so their
 * earlier values stay. ReadMachineHealth() starts from table Machine, so a machine without a
 * health row is listed too.
 */
#include "db/MachineHealthStore.h"

#include "db/SqlSession.h"
#include "db/TablesOnFirstUse.h"

namespace tv {

namespace {

// Returns false so that a caller can report and leave in one statement; a null errorText means the
// caller does not want the reason.
bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// Times are brought to UTC before they become text: 14:00 at UTC+2 is stored as 12:00 with a Z.
QString utcText(const QDateTime& at)
{
    return at.toUTC().toString(Qt::ISODate);
}

// Null and unreadable texts both come back as no time, so one bad value does not fail the whole
// list.
std::optional<QDateTime> utcTime(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at.toUTC();
}

// Keeps a null apart from a stored 0, which for a clock offset means an exact clock.
template <typename T>
std::optional<T> optionalNumber(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return T(value.toLongLong());
}

bool openWithTable(SqlSession& session, const QString& connectionString, QString* errorText)
{
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    return EnsureTablesOnce(session, connectionString, QStringLiteral("MachineHealth"),
                            MachineHealthTableStatements(session.provider()), errorText);
}

// Runs `update` on the machine's row, made first when the machine has none.
bool updateRow(const QString& connectionString, int machineId, const QString& update, QVariantList values,
               QString* errorText)
{
    SqlSession session(connectionString);
    if (!openWithTable(session, connectionString, errorText))
        return false;
    if (!session.begin())
        return fail(errorText, session.errorText());
    // The UPDATE would silently match nothing for a machine without a row. ConsecutiveFailures is
    // NOT NULL and so needs its 0 here; an existing row is left untouched by the conflict clause.
    SqlResult made = session.exec(QStringLiteral("INSERT INTO MachineHealth (MachineID, ConsecutiveFailures) "
                                                 "VALUES (?, 0) ON CONFLICT (MachineID) DO NOTHING"),
                                  {machineId});
    if (!made.ok()) {
        const QString error = made.errorText();
        session.rollback();
        return fail(errorText, error);
    }
    values << machineId;
    SqlResult updated = session.exec(update + QStringLiteral(" WHERE MachineID = ?"), values);
    if (!updated.ok()) {
        // The rollback also undoes the row that may have been inserted above, so a failed update
        // leaves no blank entry.
        const QString error = updated.errorText();
        session.rollback();
        return fail(errorText, error);
    }
    if (!session.commit())
        return fail(errorText, session.errorText());
    return true;
}

} // namespace

QStringList MachineHealthTableStatements(DatabaseProvider provider)
{
    // In the statement %1 is the type for times and %2 the one for free text; the two differ on
    // PostgreSQL only. MachineID must stay the primary key, since the ON CONFLICT clause relies on
    // it.
    const QString text =
        provider == DatabaseProvider::PostgreSQL ? QStringLiteral("VARCHAR(40)") : QStringLiteral("TEXT");
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS MachineHealth (MachineID INTEGER NOT NULL PRIMARY KEY, "
                           "LastContactAt %1, LastOperation %2, LastPollAt %1, LastPollPunches INTEGER, "
                           "LogEntries INTEGER, LogCapacity INTEGER, LogReadAt %1, ClockOffsetSeconds BIGINT, "
                           "ClockReadAt %1, LastError %2, LastErrorAt %1, ConsecutiveFailures INTEGER NOT NULL)")
                .arg(text, QStringLiteral("TEXT"))};
}

bool RecordMachineContact(const QString& connectionString, const MachineContact& contact, QString* errorText)
{
    const QString at = utcText(contact.at);
    // A failure leaves the last contact and poll as they were and counts up, so three failures in
    // a row give 3; the next success sets 0 but keeps the last error's text and time.
    if (!contact.ok)
        return updateRow(connectionString, contact.machineId,
                         QStringLiteral("UPDATE MachineHealth SET LastError = ?, LastErrorAt = ?, "
                                        "ConsecutiveFailures = ConsecutiveFailures + 1"),
                         {contact.errorText, at}, errorText);
    QString update =
        QStringLiteral("UPDATE MachineHealth SET LastContactAt = ?, LastOperation = ?, ConsecutiveFailures = 0");
    QVariantList values{at, contact.operation};
    if (contact.punchesPolled) {
        update += QStringLiteral(", LastPollAt = ?, LastPollPunches = ?");
        values << at << *contact.punchesPolled;
    }
    // A clock just set to this computer's is taken to have offset 0, so no reading is needed.
    if (contact.clockSet) {
        update += QStringLiteral(", ClockOffsetSeconds = 0, ClockReadAt = ?");
        values << at;
    }
    return updateRow(connectionString, contact.machineId, update, values, errorText);
}

bool RecordTerminalReading(const QString& connectionString, const TerminalReading& reading, QString* errorText)
{
    const QString at = utcText(reading.at);
    QString update = QStringLiteral("UPDATE MachineHealth SET LogEntries = ?, LogCapacity = ?, LogReadAt = ?");
    QVariantList values{reading.logEntries, reading.logCapacity, at};
    // An unknown offset leaves the earlier one standing with its own time, which may be older than
    // LogReadAt.
    if (reading.clockOffsetSeconds) {
        update += QStringLiteral(", ClockOffsetSeconds = ?, ClockReadAt = ?");
        values << *reading.clockOffsetSeconds << at;
    }
    return updateRow(connectionString, reading.machineId, update, values, errorText);
}

bool ReadMachineHealth(const QString& connectionString, QList<MachineHealth>* rows, QString* errorText)
{
    SqlSession session(connectionString);
    if (!openWithTable(session, connectionString, errorText))
        return false;
    SqlResult result = session.exec(QStringLiteral(
        "SELECT m.ID AS MachineID, m.Name AS Name, h.LastContactAt AS LastContactAt, h.LastOperation AS "
        "LastOperation, h.LastPollAt AS LastPollAt, h.LastPollPunches AS LastPollPunches, h.LogEntries AS "
        "LogEntries, h.LogCapacity AS LogCapacity, h.LogReadAt AS LogReadAt, h.ClockOffsetSeconds AS "
        "ClockOffsetSeconds, h.ClockReadAt AS ClockReadAt, h.LastError AS LastError, h.LastErrorAt AS LastErrorAt, "
        "h.ConsecutiveFailures AS ConsecutiveFailures FROM Machine m LEFT JOIN MachineHealth h ON h.MachineID = m.ID "
        "WHERE m.AType = -2 ORDER BY m.ID"));
    if (!result.ok())
        return fail(errorText, result.errorText());
    QList<MachineHealth> found;
    while (result.next()) {
        MachineHealth h;
        h.machineId = result.integer(QStringLiteral("MachineID"));
        h.name = result.text(QStringLiteral("Name"));
        h.lastContact = utcTime(result.value(QStringLiteral("LastContactAt")));
        h.lastOperation = result.text(QStringLiteral("LastOperation"));
        h.lastPoll = utcTime(result.value(QStringLiteral("LastPollAt")));
        h.lastPollPunches = result.integer(QStringLiteral("LastPollPunches"));
        h.logEntries = optionalNumber<int>(result.value(QStringLiteral("LogEntries")));
        h.logCapacity = optionalNumber<int>(result.value(QStringLiteral("LogCapacity")));
        h.logReadAt = utcTime(result.value(QStringLiteral("LogReadAt")));
        h.clockOffsetSeconds = optionalNumber<qint64>(result.value(QStringLiteral("ClockOffsetSeconds")));
        h.clockReadAt = utcTime(result.value(QStringLiteral("ClockReadAt")));
        h.lastError = result.text(QStringLiteral("LastError"));
        h.lastErrorAt = utcTime(result.value(QStringLiteral("LastErrorAt")));
        h.consecutiveFailures = result.integer(QStringLiteral("ConsecutiveFailures"));
        found.append(h);
    }
    // The loop may also end because reading broke off, so the result is checked again; the
    // caller's list is replaced only after that.
    if (!result.ok())
        return fail(errorText, result.errorText());
    *rows = found;
    return true;
}

} // namespace tv
