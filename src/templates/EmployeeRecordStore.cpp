#include "templates/EmployeeRecordStore.h"

#include "db/SqlSession.h"

namespace tv {

namespace {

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

bool StoreEmployeeRecord(const QString& connectionString, const EmployeeRecordValues& values, QString* errorText)
{
    SqlSession session(connectionString);
    if (!session.isOpen() || !session.begin())
        return fail(errorText, session.errorText());
    int existing = 0;
    {
        SqlResult rows = session.exec(QStringLiteral("SELECT UserID FROM Templates  WHERE UserID=?"), {values.UserID});
        if (!rows.ok())
            return fail(errorText, rows.errorText());
        existing = rows.countRemainingRows();
    }
    if (existing == 0) {
        const SqlResult inserted = session.exec(
            QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) "
                           "Values (?,?,?,?,?,?)"),
            {values.UserID, values.MachineID, values.Template, values.Authority, values.Reject, values.TimeZone});
        if (!inserted.ok())
            return fail(errorText, inserted.errorText());
    }
    QString update =
        QStringLiteral("UPDATE Templates SET Template=?, Authority=?, Reject=?, TimeZone=? WHERE UserID=?");
    QVariantList params{values.Template, values.Authority, values.Reject, values.TimeZone, values.UserID};
    if (values.MachineID > 0) {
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
