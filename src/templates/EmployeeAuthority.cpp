/*
 * Turns authority levels into display text from one name table, which the item list and the cell
 * text reach through AuthorityName.
 */
#include "templates/EmployeeAuthority.h"

#include "base/TextDateHelpers.h"

namespace tv {

namespace {
// The position is the level, so the order must not change.
const char* const kAuthorityNames[AuthorityLevelCount] = {"None",       "Service",    "Setup",
                                                          "Management", "Enrollment", "Security"};
}

QString AuthorityName(int level)
{
    if (level < 0 || level >= AuthorityLevelCount)
        return QString();
    return QString::fromLatin1(kAuthorityNames[level]);
}

QStringList AuthorityItems()
{
    QStringList items;
    for (int level = 0; level < AuthorityLevelCount; ++level)
        items << QString::number(level) + QStringLiteral(" - ") + AuthorityName(level);
    return items;
}

QString AuthorityCellText(const QString& authority)
{
    int level = -1;
    // Checked here because AuthorityName gives an empty name for 9, which would leave "(9) " in
    // the cell.
    if (!TryParseInteger(authority, level) || level < 0 || level >= AuthorityLevelCount)
        return QString();
    return QLatin1Char('(') + authority + QStringLiteral(") ") + AuthorityName(level);
}

} // namespace tv
