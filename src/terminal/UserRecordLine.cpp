/*
 * Writes and reads the five-field text form of a user record. Fields are checked from left to
 * right, so the first bad one decides the message. They are collected in a local record that is
 * handed over at the end, which leaves the caller's record unchanged on failure. The template is
 * checked for length only; its digits are tested by TemplateTextToBytes.
 */
#include "terminal/UserRecordLine.h"

#include "terminal/TemplateText.h"

#include <QStringList>

namespace tv {

namespace {

// Decimal only: text such as 0x1F or a number too large for an int fails, and value then keeps
// what it had.
bool readInteger(const QString& field, int& value)
{
    bool ok = false;
    const int v = field.toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

} // namespace

QString UserRecordLine::Format(const QString& idText, const QString& templateText, int authority, int reject,
                               int timeZone)
{
    // Joined, not substituted: a template text holding "%2" stays as it is.
    const QChar comma = QLatin1Char(',');
    return idText + comma + templateText + comma + QString::number(authority) + comma + QString::number(reject) + comma
           + QString::number(timeZone);
}

QString UserRecordLine::toText() const
{
    return Format(QString::number(UserID), Template, Authority, Reject, TimeZone);
}

bool ReadUserRecordLine(const QString& line, UserRecordLine& record, QString& errorText)
{
    QStringList fields = line.trimmed().split(QLatin1Char(','));
    // Forgives one comma at the end of the line: five fields and a comma split into six, and the
    // empty last one is dropped. Two such commas still leave six fields and fail.
    if (fields.size() > 1 && fields.last().isEmpty())
        fields.removeLast();
    if (fields.size() != 5) {
        errorText = QStringLiteral("Invalid User Record Format!");
        return false;
    }
    // Blanks around the commas must go before the template's length is measured.
    for (QString& f : fields)
        f = f.trimmed();

    UserRecordLine r;
    if (!readInteger(fields[0], r.UserID)) {
        errorText = QStringLiteral("Invalid Integer Value of UserID!");
        return false;
    }
    if (fields[1].size() != TemplateTextLength) {
        errorText = QStringLiteral("Invalid User Template Length!");
        return false;
    }
    r.Template = fields[1];
    if (!readInteger(fields[2], r.Authority)) {
        errorText = QStringLiteral("Invalid Integer Value of Authority!");
        return false;
    }
    if (!readInteger(fields[3], r.Reject)) {
        errorText = QStringLiteral("Invalid Integer Value of Reject Threshold!");
        return false;
    }
    if (!readInteger(fields[4], r.TimeZone)) {
        errorText = QStringLiteral("Invalid Integer Value of Time Zone!");
        return false;
    }
    record = r;
    return true;
}

} // namespace tv
