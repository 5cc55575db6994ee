/*
 * Carries out the commands of the employee lists and the off-line delete items of two menus. A
 * list command arrives through runCommand(), which picks a handler; the handler collects the
 * ticked employees, has the machines chosen and then runs a batch on the terminals or changes the
 * system database. TargetMachines, kept by the form's Operations object, is shared by the
 * handlers: each either clears and fills it or deliberately leaves the last choice as the
 * proposal. Lists are reloaded after the work, so that they show its result.
 */
#include "app/ListCommands.h"

#include "app/DeskContext.h"
#include "app/OperationCommands.h"
#include "app/TFormMain.h"
#include "base/DialogSeam.h"
#include "network/GroupPage.h"
#include "network/NetworkTreeView.h"
#include "operations/TFormProgress.h"
#include "operations/TFormSelectMachines.h"
#include "templates/EmployeeFunctionMenu.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"
#include "templates/EnrollmentCommands.h"
#include "templates/TemplateFileCommands.h"
#include "templates/TemplateMaintenance.h"
#include "templates/TemplateProgressWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace tv {

namespace {

constexpr int BatchPauseMs = 1000;
constexpr int BatchStartMs = 500;
// Longest message accepted without a question, counted in UTF-16 units. The question spells the
// number out in its text, so both have to change together.
constexpr int MessageLength = 32;

// The kinds of tree node for which an off-line delete can be started.
bool isNetworkKind(int kind)
{
    return kind == nkNetwork || kind == nkGroup || kind == nkMachine;
}

} // namespace

// The form must already have its tree view, menus and employee lists, because all of them are used
// here.
ListCommands::ListCommands(TFormMain& form) : QObject(&form), m_form(form)
{
    // Returns false both when the user cancels and when the machines cannot be offered. The error
    // is shown here, so callers simply stop on false.
    selectMachines = [this](QStringList& machines, const QString& okCaption, const QString& windowCaption) {
        QString error;
        if (SelectMachines(m_form.context().SystemConnectionString, machines, &error, true, okCaption, windowCaption))
            return true;
        if (!error.isEmpty())
            ShowError(error);
        return false;
    };
    runBatch = [this](OperationKind operation, const QStringList& machines, const QStringList& users,
                      const QString& dataText) {
        RunBatchOperation(m_form.deskContext().Functions, operation, machines, users, dataText, true, BatchPauseMs,
                          BatchStartMs);
    };
    // From here on the lists send their commands to this object, with the level that goes with the
    // authority command.
    lists().runCommand = [this](ListCommand command, int level) { runCommand(command, level); };

    addOfflineDeleteItem(form.TreeViewMain->functionsMenu(), "DeleteUserTemplates1", "DeleteTemplatesOffLine2", true);
    // Looked up by object name; when the form has no such menu the call adds nothing.
    addOfflineDeleteItem(form.findChild<QMenu*>(QStringLiteral("bsSkinPopupMenu2")), "DeleteUserTemplates2",
                         "DeleteTemplatesOffLine1", false);
}

EmployeeLists& ListCommands::lists() const
{
    return m_form.employeeLists();
}

QStringList& ListCommands::TargetMachines() const
{
    return m_form.Operations->TargetMachines;
}

// Bundles the progress window, the status line and a way to let events run for the maintenance
// functions. The callbacks refer to this object and its form, so the result must not outlive them.
MaintenanceDisplay ListCommands::display() const
{
    MaintenanceDisplay d;
    d.progress = &lists().progressWindow();
    d.setStatus = [this](const QString& text) { m_form.setStatusText(text); };
    d.letEventsRun = [] { QCoreApplication::processEvents(); };
    return d;
}

// Adds the item right behind the action with the given object name, or at the end when there is
// none. The menu is the parent of the new action and deletes it.
void ListCommands::addOfflineDeleteItem(QMenu* menu, const char* afterName, const char* name, bool treeMenu)
{
    if (!menu)
        return;
    auto* item = new QAction(QStringLiteral("Delete Templates (Off-Line)"), menu);
    item->setObjectName(QString::fromLatin1(name));
    // Taken before the new item is added, so the positions are those of the existing entries. If a
    // name occurs twice the last one counts.
    const QList<QAction*> items = menu->actions();
    qsizetype after = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i)->objectName() == QLatin1String(afterName))
            after = i;
    }
    // insertAction() places an item before another, so the successor is needed: a match at 2 of 5
    // inserts before 3, a match at 4 has no successor and appends.
    if (after >= 0 && after + 1 < items.size())
        menu->insertAction(items.at(after + 1), item);
    else
        menu->addAction(item);
    if (treeMenu)
        connect(item, &QAction::triggered, this, &ListCommands::DeleteTemplatesOffLine2Click);
    else
        connect(item, &QAction::triggered, this, &ListCommands::DeleteTemplatesOffLine1Click);
}

// Four commands share one handler and differ only in the menu entry passed along, whose data holds
// the operation to run. The level is used by the authority command alone.
void ListCommands::runCommand(ListCommand command, int level)
{
    EmployeeFunctionMenu& menu = lists().functionMenu();
    switch (command) {
    case ListCommand::UploadTemplates: UploadSelectedTemplates1Click(menu.entry(ListMenuEntry::UploadTemplates)); break;
    case ListCommand::DeleteOnline: UploadSelectedTemplates1Click(menu.entry(ListMenuEntry::DeleteOnline)); break;
    case ListCommand::UploadNames: UploadSelectedTemplates1Click(menu.entry(ListMenuEntry::UploadNames)); break;
    case ListCommand::RemoveMessages: UploadSelectedTemplates1Click(menu.entry(ListMenuEntry::RemoveMessages)); break;
    case ListCommand::RegisterMessage: RegisterEmployeeMessage1Click(menu.entry(ListMenuEntry::RegisterMessage)); break;
    case ListCommand::ClearAllMessages:
        m_form.Operations->CalibrateMachines2Click(menu.entry(ListMenuEntry::ClearAllMessages));
        break;
    case ListCommand::SetAuthority: N5Security1Click(level); break;
    case ListCommand::SetTimeZone: TimeZone1Click(); break;
    case ListCommand::SetRejectThreshold: RejectThreshold1Click(); break;
    case ListCommand::DeleteOffline: RemoveSelectedTemplatesfromBackup1Click(); break;
    case ListCommand::FixDuplicateTemplates: lists().FixDuplicateTemplates(); break;
    case ListCommand::EnrollNewEmployee: m_form.enrollmentCommands().EnrollNewEmployee1Click(); break;
    case ListCommand::EnrollSelected: m_form.enrollmentCommands().ReEnrolltheselectedEmployee1Click(); break;
    case ListCommand::ExportTemplates:
        // Built for this one call, so nothing of it remains between two exports.
        TemplateFileCommands(lists(), m_form, lists().progressWindow()).ExportSelectedtoFile1Click();
        break;
    case ListCommand::ImportTemplates:
        TemplateFileCommands(lists(), m_form, lists().progressWindow()).ImportfromFile1Click();
        break;
    }
}

// Has the user confirm or change the target machines, then runs the operation stored in the menu
// item. The item's text becomes part of the question in the window title. False means that nothing
// was run.
bool ListCommands::confirmAndRun(QAction* item, const QStringList& users, const QString& dataText)
{
    if (!selectMachines(TargetMachines(), QStringLiteral("Execute"),
                        QStringLiteral("Are you sure you want to: ") + item->text() + QStringLiteral(" ?")))
        return false;
    // TargetMachines is read again here because the selection window may have changed it.
    runBatch(static_cast<OperationKind>(item->data().toInt()), TargetMachines(), users, dataText);
    return true;
}

// Sends the ticked employees of the active list to the chosen machines, for uploads, on-line
// deletes, names and message removal alike. Which of these is done depends only on the item.
void ListCommands::UploadSelectedTemplates1Click(QAction* item)
{
    if (!item || !m_form.UnsavedChangesGuard())
        return;
    EmployeeListView* list = lists().ActiveEmployeeList();
    if (!list)
        return;
    // The ticks are taken before the repair, whose reload unticks every row,
    // and put back on the reloaded list (a repair changes no employee's ID):
    // the employees sent are the ones the list shows ticked, each once,
    // however many versions he had before.
    lists().CollectSelectedRows(list);
    if (list == &lists().VirtualStringTreeTemplatesBackup()) {
        // A copy, since the selection is collected anew after the repair.
        const QStringList ticked = lists().SelectedPairs;
        // When the repair does not go through, the whole command is given up and nothing is sent.
        if (!lists().FixDuplicateTemplates())
            return;
        lists().RestoreSelection(list, ticked);
        lists().CollectSelectedRows(list);
    }
    lists().SelectedPairs.removeDuplicates();
    const QStringList users = lists().SelectedPairs;
    if (users.isEmpty())
        return;
    // In a machine's own employee list that machine is proposed. From the other lists the choice
    // starts empty, so machines of an earlier command are not carried over.
    TargetMachines().clear();
    if (list == &lists().VSTMachineEmployees())
        TargetMachines() << QString::number(NetworkTreeView::tagOf(m_form.TreeViewMain->selectedNode()).identity);
    // After a cancelled choice nothing has changed, and the list keeps its ticks.
    if (confirmAndRun(item, users, QString()))
        lists().ReloadActiveList();
}

// Asks for a message text and registers it for the ticked employees on the chosen machines. The
// text is checked before the machines are asked for.
void ListCommands::RegisterEmployeeMessage1Click(QAction* item)
{
    EmployeeListView* list = lists().ActiveEmployeeList();
    if (!item || !list)
        return;
    lists().CollectSelectedRows(list);
    const QStringList users = lists().SelectedPairs;
    if (users.isEmpty())
        return;
    InputRequest request;
    request.caption = item->text();
    request.prompt = QStringLiteral("User Message");
    request.initialText = QStringLiteral("Please Contact Manager ...");
    // No value means that the window was cancelled, which differs from an empty text: the first
    // ends quietly, the second with an error.
    const std::optional<QString> message = Dialogs().inputText(request);
    if (!message)
        return;
    // Trimming serves only this test; the message is sent with its spaces as typed.
    if (message->trimmed().isEmpty()) {
        ShowError(QStringLiteral("User Message is Blank!"));
        return;
    }
    // 32 characters pass without a question, 33 ask. Any answer but Yes drops the command, while
    // Yes sends the text at full length.
    if (message->size() > MessageLength
        && ShowMessage(MsgIcon::Error, MsgButtons::YesNo,
                       QStringLiteral("User Message Length should not exceed \"32\" characters!\r\nContinue anyway ?"))
               != MsgResult::Yes)
        return;
    // The machines of the previous command are proposed again.
    confirmAndRun(item, users, *message);
}

// Unlike the batch commands, this hands over the rows of the active list and starts no terminal
// operation. The level was already picked in the menu.
void ListCommands::N5Security1Click(int level)
{
    if (EmployeeListView* list = lists().ActiveEmployeeList())
        ChangeTemplateValueCommand(m_form.context().SystemConnectionString, list->rows(), lists().node(),
                                   TemplateValue::Authority, level, display());
}

// Works like the authority command, but no value is known from the menu, so none is passed on.
void ListCommands::TimeZone1Click()
{
    if (EmployeeListView* list = lists().ActiveEmployeeList())
        ChangeTemplateValueCommand(m_form.context().SystemConnectionString, list->rows(), lists().node(),
                                   TemplateValue::TimeZone, std::nullopt, display());
}

// Here too the value is left open with nullopt.
void ListCommands::RejectThreshold1Click()
{
    if (EmployeeListView* list = lists().ActiveEmployeeList())
        ChangeTemplateValueCommand(m_form.context().SystemConnectionString, list->rows(), lists().node(),
                                   TemplateValue::RejectThreshold, std::nullopt, display());
}

// Removes the ticked employees' templates from the chosen machines in the system database, without
// starting a batch on the terminals.
void ListCommands::RemoveSelectedTemplatesfromBackup1Click()
{
    EmployeeListView* list = lists().ActiveEmployeeList();
    if (!list)
        return;
    lists().CollectSelectedRows(list);
    // Copied, so the work below does not depend on what later happens to the lists' own selection.
    const QStringList pairs = lists().SelectedPairs;
    if (pairs.isEmpty())
        return;
    // As for an upload, the machine whose list is shown is proposed and any earlier choice is
    // dropped.
    TargetMachines().clear();
    if (list == &lists().VSTMachineEmployees())
        TargetMachines() << QString::number(NetworkTreeView::tagOf(m_form.TreeViewMain->selectedNode()).identity);
    if (!selectMachines(
            TargetMachines(), QStringLiteral("Execute"),
            QStringLiteral("Off-Line Unassign: Are you sure you want to Remove Templates from Machine(s)?")))
        return;
    const UnassignOutcome outcome =
        UnassignTemplates(m_form.context().SystemConnectionString, lists().node(), TargetMachines(), pairs, display());
    // UnassignSummary() sets this flag along with the text, and it decides between a warning and
    // plain information.
    bool warning = false;
    const QString summary = UnassignSummary(outcome, &warning);
    if (warning)
        ShowWarning(summary);
    else
        ShowInformation(summary);
    lists().ReloadActiveList();
}

void ListCommands::DeleteTemplatesOffLine1Click()
{
    deleteMachinesOffline(false);
}

void ListCommands::DeleteTemplatesOffLine2Click()
{
    deleteMachinesOffline(true);
}

// Removes all templates of whole machines off-line; no employees need to be ticked. The flag tells
// which menu the command came from and so where the machines are taken from.
void ListCommands::deleteMachinesOffline(bool treeMenu)
{
    if (!m_form.UnsavedChangesGuard())
        return;
    const TreeNodeTag tag = NetworkTreeView::tagOf(m_form.TreeViewMain->selectedNode());
    if (!m_form.TreeViewMain->selectedNode() || !isNetworkKind(tag.kind))
        return;
    TargetMachines().clear();
    // The tree menu takes the selected node itself. The other menu does so only for a machine; for
    // a network or group it takes the rows checked on the group page, so checked rows 4 and 7
    // propose machines 4 and 7.
    if (treeMenu || tag.kind == nkMachine) {
        TargetMachines() << QString::number(tag.identity);
    } else {
        for (int id : m_form.m_groupPage->checkedRowIDs())
            TargetMachines() << QString::number(id);
    }
    // The proposal can still be changed in this window, so the counts below come from
    // TargetMachines and not from the tree.
    if (!selectMachines(TargetMachines(), QStringLiteral("Execute"),
                        QStringLiteral("Off-Line Delete: Delete All Templates for the selected Machine?")))
        return;
    // Collects what failed, so that the summary can report it together with the number of
    // machines.
    QStringList failures;
    UnassignMachineTemplates(m_form.context().SystemConnectionString, TargetMachines(), nullptr, &failures);
    // The active list is read again only when exactly one machine was chosen.
    if (TargetMachines().size() == 1)
        lists().ReloadActiveList();
    bool warning = false;
    const QString summary = MachineUnassignSummary(int(TargetMachines().size()), failures, treeMenu, &warning);
    if (warning)
        ShowWarning(summary);
    else
        ShowInformation(summary);
}

} // namespace tv
