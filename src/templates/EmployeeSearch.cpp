/*
 * Chooses between ID and name matching once, in the constructor, so matches() does no parsing per
 * row: "007" is kept as "7" and must equal the whole UserID.
 */
#include "templates/EmployeeSearch.h"

#include "base/TextDateHelpers.h"

namespace tv {

EmployeeFindText::EmployeeFindText(const QString& findText) : m_upper(findText.toUpper()), m_length(findText.size())
{
    int value = 0;
    m_isNumber = TryParseInteger(findText, value);
    if (m_isNumber)
        m_decimal = QString::number(value);
}

bool EmployeeFindText::matches(const TUserNodeData& row) const
{
    if (m_isNumber)
        return row.UserID == m_decimal;
    const qsizetype nameLength = row.Name.size();
    // A longer text cannot occur in the name.
    if (m_length > nameLength)
        return false;
    const QString name = row.Name.toUpper();
    return m_length < nameLength ? name.contains(m_upper) : name == m_upper;
}

} // namespace tv
