#pragma once
// Storing one employee's record from the record editor: the template text's
// check and the Templates rows it changes.

#include <QList>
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

// One stored Templates row that a save of the record changes.
struct EmployeeRecordRow {
    qint64 ID = 0;
    int MachineID = 0;
    QString Template;
    int Authority = 0;
    int Reject = 0;
    int TimeZone = 0;
    bool operator==(const EmployeeRecordRow&) const = default;
};

// The rows a save of the employee's record changes (those of the machine when
// `machineId` is above 0, otherwise all of the employee's), in ID order.
bool ReadEmployeeRecordRows(const QString& connectionString, int userId, int machineId, QList<EmployeeRecordRow>* rows,
                            QString* errorText);

// Adds a row (with the values' MachineID) when the employee has no Templates
// row at all, then changes the template, authority, reject threshold and time
// zone of the employee's rows: of the one machine, or all of them. Both
// statements succeed or neither is kept; false and the database's text.
// With `asRead` (the rows as the editor read them) nothing is written, and
// `changedSince` is set with EmployeeRecordChangedText(), when another desk or
// program changed those rows since; without it the values are written over
// whatever is stored (the operator chose to overwrite).
bool StoreEmployeeRecord(const QString& connectionString, const EmployeeRecordValues& values, QString* errorText,
                         const QList<EmployeeRecordRow>* asRead = nullptr, bool* changedSince = nullptr);
// The question when the record changed since it was read: Yes reloads, No
// overwrites, Cancel keeps editing.
QString EmployeeRecordChangedText(int userId);

} // namespace tv
