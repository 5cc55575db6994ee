#pragma once
// One ticked list row as "UserID,MachineID", and the progress callback of the
// operations that work through such rows.

#include <QString>

#include <functional>

namespace tv {

struct UserSelectionLine {
    int UserID = 0;
    int MachineID = 0; // below 1: the newest copy from any machine
};

// Splits at the first comma and converts both parts; false with
// "'%s' is not a valid integer value" naming the part that does not convert
// (an empty user part when the line has no comma).
bool ParseUserSelectionLine(const QString& line, UserSelectionLine& selection, QString& errorText);

// phase 0 before a user, 1 after; setting `stop` ends the operation.
using UserProgressEvent = std::function<void(int phase, int sourceMachineId, int userId, const QString& employeeName,
                                             int index, int count, bool& stop)>;

} // namespace tv
