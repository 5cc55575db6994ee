/*
 * Reads an employee's rows in Templates and saves one record over them, with a check for changes
 * made since the read. The rows a caller got from ReadEmployeeRecordRows can come back as asRead;
 * the save then reads them again inside its transaction and stops if they differ. Otherwise it
 * inserts a row for a user without one, updates the matching rows and commits.
 */
#include "templates/EmployeeRecordStore.h"

#include "db/SqlSession.h"

namespace tv {

namespace {

// Compares ASCII ranges, because QChar's own digit test would also accept digits of other scripts.
bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
           || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

} // namespace

// The text is replaced by its trimmed, upper-case form only on success; on failure the caller's
// text stays as it was. Outer spaces are forgiven, while a space inside 18 characters is reported
// as an invalid character.
bool ValidateTemplateText(QString& text, QString* errorText)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() != 18)
        return fail(errorText, QStringLiteral("Invalid Template Length!"));
    for (QChar c : trimmed) {
        if (!isHexDigit(c))
            return fail(errorText, QStringLiteral("Template contain invalid character \"") + c + QLatin1Char('"'));
    }
    text = trimmed.toUpper();
    return true;
}

namespace {

// The rows a save changes; on PostgreSQL locked until the transaction ends,
// so no other save slips in between the check and the write (SQLite's
// transaction holds the write lock from its start).
bool readRecordRows(SqlSession& session, int userId, int machineId, bool lockRows, QList<EmployeeRecordRow>* rows,
                    QString* errorText)
{
    QString sql = QStringLiteral("SELECT ID, MachineID, Template, Authority, Reject, TimeZone FROM Templates "
                                 "WHERE UserID=?");
    QVariantList params{userId};
    // 0 or less selects the user's rows on every machine.
    if (machineId > 0) {
        sql += QStringLiteral(" AND MachineID=?");
        params << machineId;
    }
    // A fixed order is needed because the save compares two such lists position by position.
    sql += QStringLiteral(" ORDER BY ID");
    if (lockRows && session.provider() == DatabaseProvider::PostgreSQL)
        sql += QStringLiteral(" FOR UPDATE");
    SqlResult found = session.exec(sql, params);
    if (!found.ok())
        return fail(errorText, found.errorText());
    rows->clear();
    while (found.next()) {
        EmployeeRecordRow row;
        row.ID = found.value(0).toLongLong();
        row.MachineID = found.value(1).toInt();
        row.Template = found.value(2).toString();
        row.Authority = found.value(3).toInt();
        row.Reject = found.value(4).toInt();
        row.TimeZone = found.value(5).toInt();
        rows->append(row);
    }
    return true;
}

} // namespace

bool ReadEmployeeRecordRows(const QString& connectionString, int userId, int machineId, QList<EmployeeRecordRow>* rows,
                            QString* errorText)
{
    SqlSession session(connectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    return readRecordRows(session, userId, machineId, false, rows, errorText);
}

QString EmployeeRecordChangedText(int userId)
{
    return QStringLiteral("The record of employee %1 was changed by another desk or program since it was read.\n\n"
                          "Yes: show the stored record (your changes here are dropped).\n"
                          "No: save your record over the other change.\n"
                          "Cancel: keep editing.")
        .arg(userId);
}

// A null asRead skips the comparison, which lets a caller save over another change.
bool StoreEmployeeRecord(const QString& connectionString, const EmployeeRecordValues& values, QString* errorText,
                         const QList<EmployeeRecordRow>* asRead, bool* changedSince)
{
    // Reset first, so true afterwards means a changed record and no other failure.
    if (changedSince)
        *changedSince = false;
    SqlSession session(connectionString);
    // The transaction starts before the check, so that row locks taken there last until the
    // commit.
    if (!session.isOpen() || !session.begin())
        return fail(errorText, session.errorText());
    if (asRead) {
        QList<EmployeeRecordRow> stored;
        if (!readRecordRows(session, values.UserID, values.MachineID, true, &stored, errorText))
            return false;
        // A row added or removed since the read counts as a change too.
        if (stored != *asRead) {
            if (changedSince)
                *changedSince = true;
            return fail(errorText, EmployeeRecordChangedText(values.UserID));
        }
    }
    int existing = 0;
    {
        SqlResult rows = session.exec(QStringLiteral("SELECT UserID FROM Templates  WHERE UserID=?"), {values.UserID});
        if (!rows.ok())
            return fail(errorText, rows.errorText());
        existing = rows.countRemainingRows();
    }
    // Only a user with no row on any machine gets a new one.
    if (existing == 0) {
        const SqlResult inserted = session.exec(
            QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) "
                           "Values (?,?,?,?,?,?)"),
            {values.UserID, values.MachineID, values.Template, values.Authority, values.Reject, values.TimeZone});
        if (!inserted.ok())
            return fail(errorText, inserted.errorText());
    }
    // Runs after an insert too, repeating the same values. With MachineID 0, a user with rows on
    // machines 1 and 2 gets these values on both; with 2, only the row of machine 2 changes.
    QString update =
        QStringLiteral("UPDATE Templates SET Template=?, Authority=?, Reject=?, TimeZone=? WHERE UserID=?");
    QVariantList params{values.Template, values.Authority, values.Reject, values.TimeZone, values.UserID};
    if (values.MachineID > 0) {
        // Appended last to both the text and the parameters, since the values are bound by
        // position.
        update += QStringLiteral(" AND MachineID=?");
        params << values.MachineID;
    }
    const SqlResult updated = session.exec(update, params);
    if (!updated.ok())
        return fail(errorText, updated.errorText());
    if (!session.commit())
        return fail(errorText, session.errorText());
    return true;
}

} // namespace tv
