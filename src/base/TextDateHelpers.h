#pragma once
// Text, date and time conversions with the stored formats of the system
// database: dates "yyyy/mm/dd", times "hh:mm:ss".

#include <QDate>
#include <QString>
#include <QTime>

namespace tv {

// False for a text that is blank or not a whole number (leading blanks are
// skipped; trailing blanks or other characters make it invalid).
bool TryParseInteger(const QString& text, int& value);
// The English day name ("Sunday" .. "Saturday", or "Sun" .. "Sat").
QString DayName(const QDate& date, bool shortName);
// "yyyy/mm/dd" whatever the regional settings.
QString FormatDateText(const QDate& date);
// Reads a date with '/' as separator in the order of `format` (e.g.
// "yyyy/mm/dd", "dd/mm/yyyy", "m/d/yyyy"); false when it does not match.
bool ParseDateText(const QString& text, const QString& format, QDate& date);
// "hh:mm:ss".
QString FormatTimeText(const QTime& time);
QString FormatTimeText(int hours, int minutes, int seconds);
// True for a trimmed text of exactly 8 characters whose characters 1-2, 4-5 and
// 7-8 are valid hours, minutes and seconds (separators are not checked).
bool ParseTimeText(const QString& text, QTime& time);

} // namespace tv
