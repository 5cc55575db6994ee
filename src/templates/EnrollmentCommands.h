#pragma once
// "Remote Enrollement" of the template and employee lists: "Enroll New
// Employee" (also the "  Enroll New" buttons) and "Enroll Selected
// (Re-Enroll)", each confirmed in the machine selection dialog and followed by
// the offer to copy the new template to the other machines.

#include "templates/RemoteEnrollment.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace tv {

class EmployeeLists;
class EmployeeListView;
class EmployeeNamesSource;
class TDM_Functions;
class TFormTimeProgress;

class EnrollmentCommands : public QObject {
    Q_OBJECT
public:
    // `targetMachines` is the main window's list of the machines an operation runs on.
    EnrollmentCommands(EmployeeLists& lists, TDM_Functions& functions, EmployeeNamesSource& names,
                       QStringList& targetMachines, QWidget* window);
    ~EnrollmentCommands() override;

    void EnrollNewEmployee1Click();
    void ReEnrolltheselectedEmployee1Click();

    RemoteEnrollment& enrollment() { return m_enrollment; }
    TFormTimeProgress& countdownWindow() { return *m_countdown; }

    // The repair that must succeed first on the Templates Backup list
    // (EmployeeLists::FixDuplicateTemplates; tests replace it).
    std::function<bool()> fixDuplicateTemplates;
    // The machine selection dialog: `machines` proposed, replaced by the
    // confirmed ones; false when not confirmed.
    std::function<bool(QStringList& machines, bool multiSelect, const QString& okCaption, const QString& caption)>
        selectMachines;
    // The upload of the users' templates (UserSelectionLines) to the machines in the batch window.
    std::function<void(const QStringList& machines, const QStringList& users)> uploadTemplates;

private:
    void enrollAndOffer(EmployeeListView* list, int userId, int machineId, bool newEmployee);
    void offerCopy(EmployeeListView* list, int userId, const QString& resultText);
    bool repairedFirst(EmployeeListView* list);

    EmployeeLists& m_lists;
    TDM_Functions& m_functions;
    EmployeeNamesSource& m_names;
    QStringList& TargetMachines; // proposed to and confirmed by the selection dialog
    QWidget* m_window;
    std::unique_ptr<TFormTimeProgress> m_countdown;
    RemoteEnrollment m_enrollment;
};

} // namespace tv
