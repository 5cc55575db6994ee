#pragma once
// The columns of the two list kinds: the template lists (a machine's backup
// and the whole backup) and the names list. A column's number is its identity
// for cell texts and sorting; its position is where it stands on screen.

#include <QList>
#include <QString>

namespace tv {

enum class EmployeeListKind { Templates, Names };

// The tree nodes whose pages hold an employee list, and the others.
enum class EmployeeListNode {
    Other,           // root, System Settings, nothing selected
    Network,         // the Network node and groups: the group page's machine list
    Machine,         // VSTMachineEmployees on the machine page's "Templates Backup" tab
    TemplatesBackup, // "Templates Database": VirtualStringTreeTemplatesBackup
    EmployeeNames,   // "Employee Names": VirtualStringTreeNames
    Enrolled,        // "Enrolled"
    NotEnrolled,     // "Not Enrolled"
};

bool IsNamesNode(EmployeeListNode node);

// What a cell shows beside its text.
enum class EmployeeListImage { None, Employee, Name, Pointer, DuplicateWarning, Plain };

struct EmployeeListColumn {
    int column = 0;
    int position = 0;
    QString header;
    int width = 100;
    int maxWidth = 0; // 0: no maximum
};

// The columns of a list kind, by column number.
QList<EmployeeListColumn> EmployeeListColumns(EmployeeListKind kind);
int EmployeeListColumnCount(EmployeeListKind kind);

// Column 0 carries the name and the row's check box; column 1 only the pointer
// image of the focused row; column 2 the employee ID.
constexpr int ColEmployeeName = 0;
constexpr int ColPointer = 1;
constexpr int ColEmployeeID = 2;
// The names list's "In Machines", hidden while "Not Enrolled" is shown.
constexpr int ColInMachines = 3;
bool InMachinesColumnShown(EmployeeListNode node);

} // namespace tv
