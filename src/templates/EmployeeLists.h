#pragma once
// The template and employee lists of the main window: the machine page's
// "Templates Backup" tab, the "Templates Backup" page and the "Employee Names"
// page, their loads by tree node, the selection commands and search, the
// status texts, the shared function menu and the record editor. The main
// window owns one and places its pages.

#include "templates/EmployeeListColumns.h"
#include "templates/EmployeeListCommands.h"
#include "templates/EmployeeListLoads.h"
#include "templates/TFormEnterRange.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tv {

class DeskFrame;
class EmployeeFunctionMenu;
class EmployeeListPage;
class EmployeeListView;
class EmployeeNamesSource;
class TemplateProgressWindow;

class EmployeeLists : public QObject {
    Q_OBJECT
public:
    // The pages are created as children of `pagesParent` for the main window to place.
    EmployeeLists(DeskFrame& frame, EmployeeNamesSource& names, QWidget* pagesParent);
    ~EmployeeLists() override;

    EmployeeListPage* machineTemplatesPage() const { return m_machinePage; }
    EmployeeListPage* templatesBackupPage() const { return m_backupPage; }
    EmployeeListPage* employeeNamesPage() const { return m_namesPage; }
    EmployeeListView& VSTMachineEmployees() const;
    EmployeeListView& VirtualStringTreeTemplatesBackup() const;
    EmployeeListView& VirtualStringTreeNames() const;
    EmployeeFunctionMenu& functionMenu() const { return *m_menu; }
    // The progress window shared by the template commands.
    TemplateProgressWindow& progressWindow() const { return *m_progress; }

    // Every change of the tree's selection, before its page is filled: empties
    // the duplicate lists, raises the names-load stop flag and remembers the
    // node (with the machine's ID for a machine).
    void nodeSelected(EmployeeListNode node, int identity);
    EmployeeListNode node() const { return m_node; }
    // The machine of the selected machine node.
    int machineId() const { return m_node == EmployeeListNode::Machine ? m_identity : 0; }
    // The ID part of the selected node: a machine's or group's ID, the kind of a fixed node.
    int nodeIdentity() const { return m_identity; }
    void emptyNamesList();

    // The list of the selected node; null for a node without one.
    EmployeeListView* ActiveEmployeeList() const;
    // Empties and refills the active list.
    void ReloadActiveList();

    // "  Fix Duplicate Templates" on the duplicates of the last Templates
    // Backup load (none after a change of the tree's selection): true when
    // there was nothing to repair or the repair ran; false when the operator
    // declined, which ends an upload or enrollment that called it.
    bool FixDuplicateTemplates();

    // Selection and command state.
    void UpdateListStatus(EmployeeListView* list);
    int CountSelected(EmployeeListView* list) const;
    // Fills SelectedPairs from the list's ticked rows.
    void CollectSelectedRows(EmployeeListView* list);
    // Ticks exactly the rows whose "UserID,MachineID" pair is among `pairs`
    // (after a reload, which unticks every row) and updates the status line.
    void RestoreSelection(EmployeeListView* list, const QStringList& pairs);
    bool SelectOnlyUser(EmployeeListView* list, int userId);
    void SelectAll(EmployeeListView* list);
    void UnselectAll(EmployeeListView* list);
    void InverseSelection(EmployeeListView* list);
    void SelectRange(EmployeeListView* list);
    // " Find" on the active list.
    void Find();

    // "UserID,MachineID" of the ticked rows as the last CollectSelectedRows left them.
    QStringList SelectedPairs;
    // The duplicates the last Templates Backup load found (until the selection changes).
    const DuplicateTemplateLists& duplicates() const { return m_duplicates; }
    const QStringList& DuplicateEmployees() const { return m_duplicates.DuplicateEmployees; }
    const QStringList& DuplicateRows() const { return m_duplicates.DuplicateRows; }
    // The text last searched for, kept for the whole run.
    QString FindText;

    // The range dialog (tests replace it).
    std::function<std::optional<UserIdRange>(int from, int to)> askUserIDRange;
    // Opens the record editor on a list row (tests replace it).
    std::function<void(EmployeeListView& list, int row)> openRecordEditor;
    // Carries out a list command; until the commands are built it does nothing.
    std::function<void(ListCommand command, int level)> runCommand;
    // Employees per batch of a names load; messages run between batches.
    int namesLoadBatchSize = 1024;
    EmployeeNamesLoader& namesLoader() { return m_namesLoader; }

private:
    EmployeeListPage* pageOf(const EmployeeListView* list) const;
    void connectPage(EmployeeListPage* page);
    void loadTemplatesBackup();
    void loadEmployeeNames();
    void functionMenuAboutToShow();

    DeskFrame& m_frame;
    EmployeeNamesSource& m_names;
    EmployeeFunctionMenu* m_menu;
    TemplateProgressWindow* m_progress;
    EmployeeListPage* m_machinePage;
    EmployeeListPage* m_backupPage;
    EmployeeListPage* m_namesPage;
    EmployeeListNode m_node = EmployeeListNode::Other;
    int m_identity = 0;
    DuplicateTemplateLists m_duplicates;
    EmployeeNamesLoader m_namesLoader;
};

} // namespace tv
