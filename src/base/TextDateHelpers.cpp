/*
 * Converts whole numbers, dates and times to and from text without using regional settings. The
 * parsers accept only the digits 0 to 9 and assign their output parameter only on success, so the
 * caller's value survives a failure.
 */
#include "base/TextDateHelpers.h"

#include <QStringList>

namespace tv {

namespace {

// Pads to at least two digits and never cuts: 7 gives "07" and 123 gives "123".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool readDigits(QStringView text, int& value)
{
    if (text.isEmpty())
        return false;
    int result = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        result = result * 10 + (c.unicode() - '0');
        // Checking after each digit keeps the number far below the limit of int, however long the
        // text is.
        if (result > 99999)
            return false;
    }
    value = result;
    return true;
}

} // namespace

bool TryParseInteger(const QString& text, int& value)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i == text.size())
        return false;
    bool negative = false;
    if (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return false;
    qint64 result = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        result = result * 10 + (c.unicode() - '0');
        // The limit is one above the largest int so that "-2147483648" gets through; the range
        // test after the sign is applied rejects 2147483648 without a minus. Stopping here also
        // keeps the 64-bit number from overflowing on long input.
        if (result > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        result = -result;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return false;
    value = int(result);
    return true;
}

QString DayName(const QDate& date, bool shortName)
{
    static const char* const longNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
    if (!date.isValid())
        return QString();
    // dayOfWeek counts from 1 for Monday to 7 for Sunday. It is 0 for an invalid date, which would
    // index before the array without the test above.
    const QString name = QString::fromLatin1(longNames[date.dayOfWeek() - 1]);
    return shortName ? name.left(3) : name;
}

QString FormatDateText(const QDate& date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(twoDigits(date.month()), twoDigits(date.day()));
}

bool ParseDateText(const QString& text, const QString& format, QDate& date)
{
    // The order of year, month and day is the order of their first letters in the format.
    const QString lower = format.toLower();
    struct Field {
        qsizetype at;
        char kind;
    };
    QList<Field> order{{lower.indexOf(QLatin1Char('y')), 'y'},
                       {lower.indexOf(QLatin1Char('m')), 'm'},
                       {lower.indexOf(QLatin1Char('d')), 'd'}};
    for (const Field& f : order)
        if (f.at < 0)
            return false;
    // After sorting, entry i tells what part i of the text means. For "dd/mm/yyyy" the positions
    // are y 6, m 3 and d 0, which gives the order day, month, year.
    std::sort(order.begin(), order.end(), [](const Field& a, const Field& b) { return a.at < b.at; });

    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 3)
        return false;
    int year = 0, month = 0, day = 0;
    for (int i = 0; i < 3; ++i) {
        int number = 0;
        const QString part = parts.at(i).trimmed();
        if (!readDigits(part, number))
            return false;
        switch (order.at(i).kind) {
        case 'y':
            year = number;
            // The number of characters decides, not the value: "49" becomes 2049 and "50" becomes
            // 1950, while "0050" stays year 50.
            if (part.size() <= 2)
                year += year < 50 ? 2000 : 1900;
            break;
        case 'm': month = number; break;
        default: day = number; break;
        }
    }
    // QDate checks the combination, so a date such as 31 April is refused here.
    const QDate parsed(year, month, day);
    if (!parsed.isValid())
        return false;
    date = parsed;
    return true;
}

QString FormatTimeText(const QTime& time)
{
    return FormatTimeText(time.hour(), time.minute(), time.second());
}

// The numbers are not limited to a time of day: 30, 5 and 0 give "30:05:00".
QString FormatTimeText(int hours, int minutes, int seconds)
{
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

bool ParseTimeText(const QString& text, QTime& time)
{
    const QString t = text.trimmed();
    // The fixed length guarantees that the three pairs at positions 0, 3 and 6 exist.
    if (t.size() != 8)
        return false;
    int h = 0, m = 0, s = 0;
    if (!readDigits(QStringView(t).mid(0, 2), h) || !readDigits(QStringView(t).mid(3, 2), m)
        || !readDigits(QStringView(t).mid(6, 2), s))
        return false;
    if (!QTime::isValid(h, m, s))
        return false;
    time = QTime(h, m, s);
    return true;
}

} // namespace tv
