#pragma once
// Finding an employee in a list by ID or by name: a text that reads as a whole
// number finds the row whose UserID is that number in decimal (so 007 finds
// 7); any other text finds a row whose name contains it, letter case aside.

#include "templates/TUserNodeData.h"

#include <algorithm>

namespace tv {

class EmployeeFindText {
public:
    explicit EmployeeFindText(const QString& findText);
    bool matches(const TUserNodeData& row) const;

private:
    bool m_isNumber = false;
    QString m_decimal; // the number's decimal form
    QString m_upper;   // the text upper-cased
    qsizetype m_length = 0;
};

// The first row from `startRow` (0 when negative) to the end that matches;
// -1 when none does. `rows` gives size() and the rows by index in list order.
template <typename Rows>
int FindEmployeeRow(const Rows& rows, const QString& findText, int startRow)
{
    const EmployeeFindText wanted(findText);
    for (int i = std::max(0, startRow); i < int(rows.size()); ++i) {
        if (wanted.matches(rows[i]))
            return i;
    }
    return -1;
}

} // namespace tv
