#pragma once
// How two list rows compare for a column (a header click sorts by it): names
// and templates as text with the letters A-Z folded, the numeric columns as
// integers, the pointer column not at all.

#include "templates/EmployeeListColumns.h"
#include "templates/TUserNodeData.h"

namespace tv {

enum class EmployeeSortKey { None, FoldedText, Integer };

EmployeeSortKey EmployeeSortKeyOf(EmployeeListKind kind, int column);
// The text a FoldedText column sorts by (SortName or Template).
const QString& EmployeeSortText(EmployeeListKind kind, int column, const TUserNodeData& row);
// The integer an Integer column sorts by. A text that is not a whole number
// counts as 0 in the template lists and in the employee ID column, and as -1
// in the names list's authority, reject and time zone columns.
int EmployeeSortInteger(EmployeeListKind kind, int column, const TUserNodeData& row);

// -1, 0 or 1, comparing code units with 'a'-'z' folded to 'A'-'Z'.
int CompareFoldedText(QStringView a, QStringView b);
// -1, 0 or 1 for row A against row B in the column.
int CompareEmployeeRows(EmployeeListKind kind, int column, const TUserNodeData& a, const TUserNodeData& b);

} // namespace tv
