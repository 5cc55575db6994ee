#pragma once
// One user record as a comma-separated line: user ID, template text,
// authority, reject threshold, time zone.

#include <QString>

namespace tv {

struct UserRecordLine {
    int UserID = 0;
    QString Template;
    int Authority = 0;
    int Reject = 0;
    int TimeZone = 0;

    // "%s,%s,%d,%d,%d" with the ID as given (decimal, or the download's 10 digits).
    static QString Format(const QString& idText, const QString& templateText, int authority, int reject, int timeZone);
    // The line with the decimal user ID.
    QString toText() const;
};

// Reads a line; false with one of the five format messages.
bool ReadUserRecordLine(const QString& line, UserRecordLine& record, QString& errorText);

} // namespace tv
