/*
 * Sorts employee rows by one column without locale rules. CompareEmployeeRows asks
 * EmployeeSortKeyOf how the column compares, then fetches both values through EmployeeSortText or
 * EmployeeSortInteger and returns -1, 0 or 1. The three lookups share one column numbering per
 * list kind, so a column that moves must be changed in all of them.
 */
#include "templates/EmployeeRowOrder.h"

#include "base/TextDateHelpers.h"

#include <algorithm>

namespace tv {

namespace {

// The parsed value is used only on success: "12" gives 12, while a text that does not parse gives
// the fallback.
int integerOr(const QString& text, int fallback)
{
    int value = 0;
    return TryParseInteger(text, value) ? value : fallback;
}

inline char16_t folded(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

} // namespace

EmployeeSortKey EmployeeSortKeyOf(EmployeeListKind kind, int column)
{
    if (column == ColEmployeeName)
        return EmployeeSortKey::FoldedText;
    if (column == ColEmployeeID)
        return EmployeeSortKey::Integer;
    // Column 3 is the Template text in this kind but the InMachines integer in the other, where
    // the template is column 5.
    if (kind == EmployeeListKind::Templates) {
        if (column == 3)
            return EmployeeSortKey::FoldedText;
        if (column >= 4 && column <= 6)
            return EmployeeSortKey::Integer;
    } else {
        if (column == 5)
            return EmployeeSortKey::FoldedText;
        if (column == 3 || column == 4 || (column >= 6 && column <= 8))
            return EmployeeSortKey::Integer;
    }
    return EmployeeSortKey::None;
}

const QString& EmployeeSortText(EmployeeListKind, int column, const TUserNodeData& row)
{
    return column == ColEmployeeName ? row.SortName : row.Template;
}

int EmployeeSortInteger(EmployeeListKind kind, int column, const TUserNodeData& row)
{
    if (column == ColEmployeeID)
        return integerOr(row.UserID, 0);
    if (kind == EmployeeListKind::Templates) {
        switch (column) {
        case 4: return integerOr(row.Authority, 0);
        case 5: return integerOr(row.Reject, 0);
        case 6: return integerOr(row.TimeZone, 0);
        default: return 0;
        }
    }
    // With -1 as the fallback, a text that is not a number sorts below a stored 0 instead of tying
    // with it.
    switch (column) {
    case 3: return row.InMachines;
    case 4: return row.Versions;
    case 6: return integerOr(row.Authority, -1);
    case 7: return integerOr(row.Reject, -1);
    case 8: return integerOr(row.TimeZone, -1);
    default: return 0;
    }
}

int CompareFoldedText(QStringView a, QStringView b)
{
    const qsizetype length = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t ca = folded(pa[i]);
        const char16_t cb = folded(pb[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // The shared part is equal here, so the shorter text goes first: "ab" against "ABC" gives -1.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareEmployeeRows(EmployeeListKind kind, int column, const TUserNodeData& a, const TUserNodeData& b)
{
    switch (EmployeeSortKeyOf(kind, column)) {
    case EmployeeSortKey::FoldedText:
        return CompareFoldedText(EmployeeSortText(kind, column, a), EmployeeSortText(kind, column, b));
    case EmployeeSortKey::Integer: {
        const int x = EmployeeSortInteger(kind, column, a);
        const int y = EmployeeSortInteger(kind, column, b);
        // Comparing instead of subtracting avoids overflow for values far apart.
        return x == y ? 0 : (x > y ? 1 : -1);
    }
    case EmployeeSortKey::None: break;
    }
    return 0;
}

} // namespace tv
