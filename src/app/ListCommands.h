#pragma once
// The commands of the template and employee lists' function menu and the
// off-line delete of whole machines in the tree and page menus: value
// changes, off-line unassign and delete, and the operations over the ticked
// employees that go to the batch window after the machine selection.

#include "operations/OperationKind.h"
#include "templates/EmployeeListCommands.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;

namespace tv {

class EmployeeLists;
class TFormMain;
struct MaintenanceDisplay;

class ListCommands : public QObject {
    Q_OBJECT
public:
    explicit ListCommands(TFormMain& form);

    // The list menu's entry point (EmployeeLists::runCommand).
    void runCommand(ListCommand command, int level);

    // Operations 13 upload, 14 delete on-line, 15 names, 17 remove messages.
    void UploadSelectedTemplates1Click(QAction* item);
    // Operation 16 with the message asked for.
    void RegisterEmployeeMessage1Click(QAction* item);
    // "Authority" ▸ "0 - None" ... "5 - Security".
    void N5Security1Click(int level);
    void TimeZone1Click();
    void RejectThreshold1Click();
    // The list's "Delete Templates (Off-Line)": the ticked employees.
    void RemoveSelectedTemplatesfromBackup1Click();
    // "Delete Templates (Off-Line)" of the page menu and of the tree menu: whole machines.
    void DeleteTemplatesOffLine1Click();
    void DeleteTemplatesOffLine2Click();

    // The machine selection dialog in several-machines mode (tests replace
    // it): true when confirmed, `machines` then the machines to act on.
    std::function<bool(QStringList& machines, const QString& okCaption, const QString& windowCaption)> selectMachines;
    // The batch window over the confirmed machines (tests may replace it).
    std::function<void(OperationKind operation, const QStringList& machines, const QStringList& users,
                       const QString& dataText)>
        runBatch;

private:
    EmployeeLists& lists() const;
    QStringList& TargetMachines() const;
    MaintenanceDisplay display() const;
    void addOfflineDeleteItem(QMenu* menu, const char* afterName, const char* name, bool treeMenu);
    // The confirmation of the list operations: true when the batch window ran.
    bool confirmAndRun(QAction* item, const QStringList& users, const QString& dataText);
    void deleteMachinesOffline(bool treeMenu);

    TFormMain& m_form;
};

} // namespace tv
