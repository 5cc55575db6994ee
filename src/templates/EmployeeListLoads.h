#pragma once
// Filling the template and employee lists from the system database: a
// machine's templates, the whole backup with its duplicate templates, and the
// employee names with their template counts. A database error ends a load
// without a message; the rows read until then stay in the list.

#include "db/ConnectionString.h"
#include "templates/EmployeeListColumns.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tv {

class EmployeeListModel;
class ProgressDisplay;

// The employee's name for a UserID text (LookupEmployeeName); empty when unknown.
using EmployeeNameLookup = std::function<QString(const QString& userId)>;

// Empties the list and fills it with the Templates rows of the machine.
// False when the rows could not be read.
bool LoadMachineTemplates(const QString& connectionString, int machineId, const EmployeeNameLookup& lookup,
                          EmployeeListModel& model);

// The employees with more than one template version in the backup.
struct DuplicateTemplateLists {
    QStringList DuplicateEmployees; // each such UserID once, in the order its repetition was met
    QStringList DuplicateRows;      // "UserID,0" for every vTemplates row of such an employee
};

// Empties the list and the duplicate lists and fills them from vTemplates;
// every row of an employee with several versions is marked Duplicate. True
// when the load completed (an empty backup included).
bool LoadAllTemplates(const QString& connectionString, const EmployeeNameLookup& lookup, EmployeeListModel& model,
                      DuplicateTemplateLists& duplicates);

// The texts of the duplicate warning.
QString DuplicateWarningText(const DuplicateTemplateLists& duplicates);

// What a names load shows while it runs.
struct EmployeeNamesLoadDisplay {
    ProgressDisplay* gauge = nullptr;              // the main status bar's gauge
    std::function<void(const QString&)> setStatus; // the names page's status panel
    std::function<void()> letMessagesRun;          // between batches of employees
    int batchSize = 1024;                          // employees per batch
};

// The statement that reads one part of the names list (the enrolled or the
// not enrolled employees) with the values each row shows, by UserID.
QString EmployeeNamesPartSql(bool enrolled, DatabaseProvider provider);

// The names list's load in its parts (the enrolled and the not enrolled
// employees). Every change of the tree's selection raises the stop flag, which
// ends a load at its next batch; a load started meanwhile (from a message let
// run between batches) also ends the one it interrupted, which then leaves
// the list alone.
class EmployeeNamesLoader {
public:
    void raiseStopFlag() { m_stop = true; }
    bool stopFlagRaised() const { return m_stop; }
    bool isLoading() const { return m_depth > 0; }

    // Empties the list and fills it for the node ("Employee Names": the
    // enrolled part and, when it completed, the not enrolled part; "Enrolled"
    // and "Not Enrolled": their part). `namesSourceCount` is the gauge's
    // maximum for "Employee Names". True when every part completed.
    bool LoadEmployeeNames(const QString& connectionString, EmployeeListNode node, int namesSourceCount,
                           EmployeeListModel& model, const EmployeeNamesLoadDisplay& display);

private:
    bool m_stop = false;
    quint64 m_generation = 0;
    int m_depth = 0;
};

} // namespace tv
