/*
 * Builds the column table of a list kind and answers which tree nodes belong to the names list,
 * from the arguments alone and without stored state.
 */
#include "templates/EmployeeListColumns.h"

namespace tv {

bool IsNamesNode(EmployeeListNode node)
{
    return node == EmployeeListNode::EmployeeNames || node == EmployeeListNode::Enrolled
           || node == EmployeeListNode::NotEnrolled;
}

QList<EmployeeListColumn> EmployeeListColumns(EmployeeListKind kind)
{
    // The pointer column is number 1 but stands at position 0, left of the name, which is number 0
    // at position 1. Entries must stay in number order, because the model picks a header with
    // at(section).
    QList<EmployeeListColumn> columns{
        {0, 1, QStringLiteral("Employee Name"), 160, 0},
        {1, 0, QString(), 22, 22},
        {2, 2, QStringLiteral("Employee ID"), 100, 0},
    };
    if (kind == EmployeeListKind::Templates) {
        columns << EmployeeListColumn{3, 3, QStringLiteral("Template"), 100, 0}
                << EmployeeListColumn{4, 4, QStringLiteral("Authority"), 100, 0}
                << EmployeeListColumn{5, 5, QStringLiteral("Reject Threshold"), 100, 0}
                << EmployeeListColumn{6, 6, QStringLiteral("Time Zone"), 100, 0};
    } else {
        columns << EmployeeListColumn{3, 3, QStringLiteral("In Machines"), 100, 0}
                << EmployeeListColumn{4, 4, QStringLiteral("Versions"), 80, 0}
                << EmployeeListColumn{5, 5, QStringLiteral("Template"), 100, 0}
                << EmployeeListColumn{6, 6, QStringLiteral("Authority"), 100, 0}
                << EmployeeListColumn{7, 7, QStringLiteral("Reject Threshold"), 100, 0}
                << EmployeeListColumn{8, 8, QStringLiteral("Time Zone"), 100, 0};
    }
    return columns;
}

int EmployeeListColumnCount(EmployeeListKind kind)
{
    // Must equal the length of the list built above: three shared columns plus four make 7, plus
    // six make 9.
    return kind == EmployeeListKind::Templates ? 7 : 9;
}

bool InMachinesColumnShown(EmployeeListNode node)
{
    return node != EmployeeListNode::NotEnrolled;
}

} // namespace tv
