#pragma once
// Repairing employees whose template copies differ: the latest copy (the
// employee's Templates row whose template data was written last, by its
// TemplateRevision; rows from before the write marks by ID; whatever its
// MachineID) is written over every row of the employee, assigned or not. No
// row is deleted.

#include "templates/TUserNodeData.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tv {

class ProgressDisplay;
struct DuplicateTemplateLists;

// The employee's latest copy: ID, UserID, MachineID, Template, Authority,
// Reject and TimeZone of his row written last. False with the error
// text when he has no row or the rows cannot be read.
bool GetTheLatestTemplateCopy(const QString& connectionString, const QString& userId, TUserNodeData& copy,
                              QString* errorText);

struct TemplateRepairCounts {
    int employees = 0; // employees to repair
    int fixed = 0;     // employees whose rows now carry the latest copy
    int failed = 0;    // employees whose copy could not be read or written
    int copies = 0;    // rows written
};

// Writes each employee's latest copy over all of his rows (one statement per
// employee), the gauge advancing once per employee. Failures are counted.
TemplateRepairCounts RepairDuplicateTemplates(const QString& connectionString, const QStringList& employees,
                                              ProgressDisplay* gauge, const std::function<void()>& letEventsRun);

// The closing message of a repair; `warning` when employees were not fixed.
QString TemplateRepairSummary(const TemplateRepairCounts& counts, bool* warning = nullptr);

// The "Fix Duplicate Templates" command on the duplicates of the last
// Templates Backup load: true at once when there are none; otherwise the
// operator's question (false unless Yes), the repair on the status bar's
// gauge, its summary and the reload of the active list, then true. Callers
// that upload or enroll from the Templates Backup list go on only on true.
bool FixDuplicateTemplates(const QString& connectionString, const DuplicateTemplateLists& duplicates,
                           ProgressDisplay* gauge, const std::function<void()>& letEventsRun,
                           const std::function<void()>& reloadActiveList);

} // namespace tv
