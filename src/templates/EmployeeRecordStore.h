#pragma once
// Storing one employee's record from the record editor: the template text's
// check and the Templates rows it changes.

#include <QString>

namespace tv {

// Trims the text; it must be 18 characters of 0-9, A-F, a-f. On success the
// text is upper-cased; otherwise false and "Invalid Template Length!" or
// "Template contain invalid character "<c>"".
bool ValidateTemplateText(QString& text, QString* errorText);

struct EmployeeRecordValues {
    int UserID = 0;
    int MachineID = 0; // above 0: only that machine's row; otherwise every row of the employee
    QString Template;
    int Authority = -1;
    int Reject = 0;
    int TimeZone = 0;
};

// Adds a row (with the values' MachineID) when the employee has no Templates
// row at all, then changes the template, authority, reject threshold and time
// zone of the employee's rows: of the one machine, or all of them. Both
// statements succeed or neither is kept; false and the database's text.
bool StoreEmployeeRecord(const QString& connectionString, const EmployeeRecordValues& values, QString* errorText);

} // namespace tv
