/*
 * Puts the network operations into two menus and the tool bars of the group and machine pages, and
 * carries a click from there to the batch window. A click passes the busy check, the
 * unsaved-changes guard and a check of the selected tree node's kind. It then fills
 * TargetMachines, gets the key file if the operation needs one, and hands over to confirmAndRun.
 * That function has the machines confirmed and starts the run, and afterRun refreshes the page.
 * Any step before confirmAndRun can end the command.
 */
#include "app/OperationCommands.h"

#include "app/DeskContext.h"
#include "app/TFormMain.h"
#include "base/DialogSeam.h"
#include "network/GroupPage.h"
#include "network/MachinePage.h"
#include "network/NetworkTreeView.h"
#include "operations/BatchRun.h"
#include "operations/FkeyFilePreparation.h"
#include "operations/OperationKind.h"
#include "operations/TFormProgress.h"
#include "operations/TFormSelectMachines.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>

namespace tv {

namespace {

// Both values are milliseconds and go to RunBatchOperation as its last two arguments, the pause
// first.
constexpr int BatchPauseMs = 1000;
constexpr int BatchStartMs = 500;

// The name is a stem, to which fillMenu adds a digit for the menu. The caption becomes the item's
// text and is quoted again in the confirmation question, so changing it changes both.
struct MenuItem {
    const char* name;
    const char* caption;
    OperationKind operation;
};

// Both function menus list the same operations in this order.
const MenuItem functionItems[] = {
    {"SyncDateTime", "Sync Date/Time", opSyncDateTime},
    {"estConnection", "Test Connection", opTestConnection},
    {"estConnectionBeep", "Test Connection + Beep", opTestConnectionBeep},
    {"DownloadUserTemplates", "Download ALL Templates", opBackupAllTemplates},
    {"DownloadMachineInformation", "Update Machine Information", opGetMachineInformation},
    {"PollDataTransactions", "Poll Raw Data", opPollRawData},
    {"DeleteUserTemplates", "Delete Templates (On-Line)", opDeleteAllUserTemplates},
    {"ClearUserMessagesHP4K", "Clear ALL User Messages (HP4K)", opClearAllUserMessages},
    {"ClearFKEYMenu", "Clear FKEY Menu", opClearFkeyMenu},
    {"SendFKEYMenuFile", "Send FKEY Menu File", opSendFkeyMenuFile},
    {"CalibrateMachines", "Calibrate Machine(s)", opCalibrateMachines},
};

// Gate of both click handlers: the identity of a node of another kind never reaches
// TargetMachines.
bool isNetworkKind(int kind)
{
    return kind == nkNetwork || kind == nkGroup || kind == nkMachine;
}

QPushButton* toolButton(QWidget* parent, const QString& caption, const char* name)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

OperationCommands::OperationCommands(TFormMain& form) : QObject(&form), m_form(form)
{
    // Works on the member TargetMachines, which a click handler must have filled beforehand. The
    // dialog receives that list as its proposal, and what it leaves there is what is counted and
    // run below.
    confirmAndRun = [this](QAction* item, const QString& dataText) {
        QString error;
        if (!SelectMachines(m_form.context().SystemConnectionString, TargetMachines, &error, true,
                            QStringLiteral("Execute"),
                            QStringLiteral("Are you sure you want to: ") + item->text() + QStringLiteral(" ?"))) {
            // A text in error tells a failure from a plain cancel, which ends without a message.
            if (!error.isEmpty())
                ShowError(error);
            return;
        }
        const auto operation = static_cast<OperationKind>(item->data().toInt());
        // Asked after the selection dialog because it needs the number of confirmed machines. One
        // proposed group can stand for several machines, so the earlier count could be too low.
        if (!ConfirmOperationConsequence(operation, int(TargetMachines.size())))
            return;
        RunBatchOperation(m_form.deskContext().Functions, operation, TargetMachines, {}, dataText, true, BatchPauseMs,
                          BatchStartMs);
    };

    fillMenu(form.TreeViewMain->functionsMenu(), true);

    m_pageMenu = new QMenu(&form);
    m_pageMenu->setObjectName(QStringLiteral("bsSkinPopupMenu2"));
    // Besides filling the menu, this call records the backup, information and poll actions that
    // the tool bar buttons use.
    fillMenu(m_pageMenu, false);

    // Group page: "  Functions", " Download ALL Templates", " Update Machine Information".
    auto* groupTools = new QToolBar(form.m_groupPage);
    groupTools->setObjectName(QStringLiteral("ToolBarGroup"));
    m_groupFunctionsButton = toolButton(groupTools, QStringLiteral("  Functions"), "GroupFunctionsButton");
    // Both pages open this same menu object; CalibrateMachines2Click works out from the tree
    // selection which page is meant. A QPushButton with a menu opens it by itself, so no clicked
    // handler is connected.
    m_groupFunctionsButton->setMenu(m_pageMenu);
    m_groupBackupButton = toolButton(groupTools, QStringLiteral(" Download ALL Templates"), "bsSkinSpeedButton3");
    m_groupInformationButton =
        toolButton(groupTools, QStringLiteral(" Update Machine Information"), "bsSkinSpeedButton9");
    m_groupPollButton = toolButton(groupTools, QStringLiteral(" Poll Raw Data"), "GroupPollButton");
    for (QPushButton* button :
         {m_groupFunctionsButton, m_groupBackupButton, m_groupInformationButton, m_groupPollButton})
        groupTools->addWidget(button);
    if (auto* layout = qobject_cast<QBoxLayout*>(form.m_groupPage->layout()))
        layout->insertWidget(0, groupTools);

    // Machine page: the same beside " Parent".
    if (auto* machineTools = form.m_machinePage->findChild<QToolBar*>(QStringLiteral("ToolBarMachine"))) {
        m_machineFunctionsButton = toolButton(machineTools, QStringLiteral("  Functions"), "MachineFunctionsButton");
        m_machineFunctionsButton->setMenu(m_pageMenu);
        m_machineBackupButton =
            toolButton(machineTools, QStringLiteral(" Download ALL Templates"), "bsSkinSpeedButton6");
        m_machineInformationButton =
            toolButton(machineTools, QStringLiteral(" Update Machine Information"), "bsSkinSpeedButton7");
        m_machinePollButton = toolButton(machineTools, QStringLiteral(" Poll Raw Data"), "MachinePollButton");
        for (QPushButton* button :
             {m_machineFunctionsButton, m_machineBackupButton, m_machineInformationButton, m_machinePollButton})
            machineTools->addWidget(button);
        // The lambdas read the item member at the moment of the click and go through the menu
        // handler, so a button runs the same checks and asks the same question as its menu entry.
        connect(m_machinePollButton, &QPushButton::clicked, this, [this] { CalibrateMachines2Click(m_pagePollItem); });
        connect(m_machineBackupButton, &QPushButton::clicked, this,
                [this] { CalibrateMachines2Click(m_pageBackupItem); });
        connect(m_machineInformationButton, &QPushButton::clicked, this,
                [this] { CalibrateMachines2Click(m_pageInformationItem); });
    }
    connect(m_groupBackupButton, &QPushButton::clicked, this, [this] { CalibrateMachines2Click(m_pageBackupItem); });
    connect(m_groupPollButton, &QPushButton::clicked, this, [this] { CalibrateMachines2Click(m_pagePollItem); });
    connect(m_groupInformationButton, &QPushButton::clicked, this,
            [this] { CalibrateMachines2Click(m_pageInformationItem); });
}

void OperationCommands::fillMenu(QMenu* menu, bool treeMenu)
{
    for (const MenuItem& entry : functionItems) {
        QAction* item = menu->addAction(QString::fromLatin1(entry.caption));
        // The digit keeps the names of the two menus apart: "SyncDateTime" becomes SyncDateTime1
        // in the tree menu and SyncDateTime2 in the page menu.
        item->setObjectName(QString::fromLatin1(entry.name) + (treeMenu ? QStringLiteral("1") : QStringLiteral("2")));
        // The operation travels with the action as an int: confirmAndRun casts it back and
        // prepareDataText compares it, so an action passed to the handlers must carry it.
        item->setData(int(entry.operation));
        if (treeMenu)
            connect(item, &QAction::triggered, this, [this, item] { CalibrateMachines1Click(item); });
        else
            connect(item, &QAction::triggered, this, [this, item] { CalibrateMachines2Click(item); });
        if (!treeMenu && entry.operation == opBackupAllTemplates)
            m_pageBackupItem = item;
        if (!treeMenu && entry.operation == opGetMachineInformation)
            m_pageInformationItem = item;
        if (!treeMenu && entry.operation == opPollRawData)
            m_pagePollItem = item;
    }
}

// Both handlers call this first, so the operator is not asked about unsaved changes for a command
// that would be refused anyway.
bool OperationCommands::refusedWhileRunning() const
{
    if (!m_form.deskContext().Functions.RunInProgress())
        return false;
    ShowError(BatchRun::busyText());
    return true;
}

bool OperationCommands::prepareDataText(QAction* item, QString& dataText)
{
    // Other operations need no file: dataText keeps the caller's empty string and the command goes
    // on.
    if (item->data().toInt() != opSendFkeyMenuFile)
        return true;
    const std::optional<QString> file = PrepareFkeyFile(m_form.context().ProgramFolder);
    if (!file)
        return false;
    dataText = *file;
    return true;
}

// confirmAndRun returns nothing, so this also runs after a cancelled dialog, and the page is then
// simply filled again.
void OperationCommands::afterRun()
{
    // The employee lists come with the templates backup; meanwhile the page of a
    // machine or group is filled again so it shows what the operation changed.
    const int kind = NetworkTreeView::tagOf(m_form.TreeViewMain->selectedNode()).kind;
    if (kind == nkMachine || kind == nkGroup || kind == nkNetwork)
        m_form.ShowNodePage();
}

void OperationCommands::CalibrateMachines1Click(QAction* item)
{
    if (refusedWhileRunning())
        return;
    QTreeWidgetItem* node = m_form.TreeViewMain->selectedNode();
    if (!node || !m_form.UnsavedChangesGuard())
        return;
    const TreeNodeTag tag = NetworkTreeView::tagOf(node);
    if (!isNetworkKind(tag.kind))
        return;
    // The selected node is the one entry, whatever rows are ticked on the page. For a group or the
    // network it is that node's own identity, not a list of machine numbers.
    TargetMachines = {QString::number(tag.identity)};
    QString dataText;
    if (!prepareDataText(item, dataText))
        return; // the file dialog cancelled or the conversion failed: nothing starts, the page stays
    confirmAndRun(item, dataText);
    afterRun();
}

void OperationCommands::CalibrateMachines2Click(QAction* item)
{
    if (refusedWhileRunning())
        return;
    // The item can be null when a tool bar button passes a member that was not set.
    if (!item || !m_form.UnsavedChangesGuard())
        return;
    const TreeNodeTag tag = NetworkTreeView::tagOf(m_form.TreeViewMain->selectedNode());
    // Has to come before the general kind test, which would turn this node away without a word.
    if (tag.kind == nkTemplatesBackup) {
        ShowInformation(QStringLiteral("This action belongs to Machine!"));
        return;
    }
    if (!isNetworkKind(tag.kind))
        return;
    // The member outlives the command, so entries of the previous one must go before new ones are
    // appended.
    TargetMachines.clear();
    // A machine page acts on its own machine. On a group or network page the ticks decide: rows 4
    // and 7 ticked give "4" and "7", and no ticks give an empty list that still goes on to
    // confirmAndRun.
    if (tag.kind == nkMachine) {
        TargetMachines << QString::number(tag.identity);
    } else {
        // Every ticked row: a ticked group proposes all of its machines.
        for (int id : m_form.m_groupPage->checkedRowIDs())
            TargetMachines << QString::number(id);
    }
    QString dataText;
    if (!prepareDataText(item, dataText))
        return; // the file dialog cancelled or the conversion failed: nothing starts, the page stays
    confirmAndRun(item, dataText);
    afterRun();
}

} // namespace tv
