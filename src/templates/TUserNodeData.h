#pragma once
// One row of the template and employee lists. The values read from the
// database keep their text form; they become numbers only where a list
// compares or stores them.

#include <QString>

namespace tv {

struct TUserNodeData {
    qint32 ID = 0;          // the row's ID in Templates (machine list only)
    QString Name;           // from the names source; may be empty
    QString StaticText;     // drawn after the name in column 0
    QString MachineID;      // machine list: the row's; backup list: "0"; names list: empty
    QString UserID;         // employee ID, decimal
    QString SortName;       // key of column 0; every load stores Name
    QString Template;       // 18 hexadecimal digits
    QString Authority;      // 0-5
    QString Reject;         // reject threshold
    QString TimeZone;       // time zone number
    bool Duplicate = false; // backup list: the employee has more than one template version
    bool Enrolled = false;  // names list: the row comes from the enrolled employees
    qint32 InMachines = 0;  // names list: vEnrolledTemplates rows of the employee
    qint32 Versions = 0;    // names list: vTemplates rows of the employee
};

} // namespace tv
