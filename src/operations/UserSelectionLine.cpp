/*
 * Turns a "UserID,MachineID" line into two integers.
 */
#include "operations/UserSelectionLine.h"

#include "base/TextDateHelpers.h"

namespace tv {

namespace {

bool convert(const QString& text, int& value, QString& errorText)
{
    if (TryParseInteger(text, value))
        return true;
    errorText = QStringLiteral("'%1' is not a valid integer value").arg(text);
    return false;
}

} // namespace

bool ParseUserSelectionLine(const QString& line, UserSelectionLine& selection, QString& errorText)
{
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    const QString userPart = comma < 0 ? QString() : line.left(comma);
    // Without a comma the index is -1 and this takes the whole line; "1,2,3" gives "2,3".
    const QString machinePart = line.mid(comma + 1);
    // The user part is converted first, so UserID may be set although the machine part fails.
    return convert(userPart, selection.UserID, errorText) && convert(machinePart, selection.MachineID, errorText);
}

} // namespace tv
