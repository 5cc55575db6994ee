#pragma once
// Off-line maintenance of the template backup: changing the authority, time
// zone or reject threshold of the ticked rows, taking ticked employees off
// machines and taking every template off whole machines. Nothing here talks
// to a terminal. A row taken off machine M keeps its template with MachineID
// -M; no row is deleted.

#include "templates/EmployeeListColumns.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tv {

class EmployeeListModel;
class TemplateProgress;

enum class TemplateValue { Authority, TimeZone, RejectThreshold };

// What the maintenance commands show while they run.
struct MaintenanceDisplay {
    TemplateProgress* progress = nullptr;          // the shared progress window
    std::function<void(const QString&)> setStatus; // the main status text
    std::function<void()> letEventsRun;            // pending screen updates
};

// The new time zone or reject threshold from the operator (input dialog);
// nullopt when he cancelled or the answer is not an integer (then after its
// error message). Any integer is taken.
std::optional<int> AskTemplateValue(TemplateValue which);

// Writes `value` into the column of every ticked row, in list order: on a
// machine's list the row of that machine, on the other lists every row of the
// employee. Each row is stored and shown before the next; the first failure,
// or the operator's Cancel, ends the loop (error text, false) and the rows
// done keep their new value.
bool ChangeSelectedTemplates(const QString& connectionString, EmployeeListModel& list, EmployeeListNode node,
                             TemplateValue which, int value, const MaintenanceDisplay& display, QString* errorText);

// The whole value command: the value (`level` for the authority, else asked),
// the change with its error message, then "Ready". The list is not reloaded.
void ChangeTemplateValueCommand(const QString& connectionString, EmployeeListModel& list, EmployeeListNode node,
                                TemplateValue which, std::optional<int> level, const MaintenanceDisplay& display);

struct UnassignOutcome {
    int selected = 0; // the employees chosen
    int done = 0;     // statements that changed the backup
    int errors = 0;   // steps that failed
    bool stopped = false;
};

// Takes the employees of `pairs` ("UserID,MachineID") off every machine of
// `machines`, machine by machine: on a machine's list only the employee's row
// of that machine, on the other lists every row of the employee. Failures are
// counted and the loop goes on; Cancel ends it before the next step.
UnassignOutcome UnassignTemplates(const QString& connectionString, EmployeeListNode node, const QStringList& machines,
                                  const QStringList& pairs, const MaintenanceDisplay& display);

// The summary of an unassign and whether it is a warning.
QString UnassignSummary(const UnassignOutcome& outcome, bool* warning);

// Takes every template off each machine of `machines` (MachineID M becomes
// -M). A failing machine does not stop the others; false with the first
// failure's text when any failed, and `failures` (may be null) gets one line
// per failed machine.
bool UnassignMachineTemplates(const QString& connectionString, const QStringList& machines, QString* errorText,
                              QStringList* failures = nullptr);

// The closing message of the whole-machine off-line delete: the tree menu's
// or the page menu's text when every machine was done; otherwise a warning
// that counts the machines done and names those that were not.
QString MachineUnassignSummary(int machines, const QStringList& failures, bool treeMenu, bool* warning);

} // namespace tv
