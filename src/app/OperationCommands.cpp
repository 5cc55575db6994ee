#include "app/OperationCommands.h"

#include "app/DeskContext.h"
#include "app/TFormMain.h"
#include "base/DialogSeam.h"
#include "network/GroupPage.h"
#include "network/MachinePage.h"
#include "network/NetworkTreeView.h"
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

constexpr int BatchPauseMs = 1000;
constexpr int BatchStartMs = 500;

struct MenuItem {
    const char* name;
    const char* caption;
    OperationKind operation;
    bool hidden;
};

// Both function menus list the same operations in this order.
const MenuItem functionItems[] = {
    {"SyncDateTime", "Sync Date/Time", opSyncDateTime, false},
    {"estConnection", "Test Connection", opTestConnection, false},
    {"estConnectionBeep", "Test Connection + Beep", opTestConnectionBeep, false},
    {"DownloadUserTemplates", "Download ALL Templates", opBackupAllTemplates, false},
    {"DownloadMachineInformation", "Update Machine Information", opGetMachineInformation, false},
    {"PollDataTransactions", "Poll Raw Data", opPollRawData, true},
    {"DeleteUserTemplates", "Delete Templates (On-Line)", opDeleteAllUserTemplates, false},
    {"ClearUserMessagesHP4K", "Clear ALL User Messages (HP4K)", opClearAllUserMessages, false},
    {"ClearFKEYMenu", "Clear FKEY Menu", opClearFkeyMenu, false},
    {"SendFKEYMenuFile", "Send FKEY Menu File", opSendFkeyMenuFile, false},
    {"CalibrateMachines", "Calibrate Machine(s)", opCalibrateMachines, false},
};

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
    confirmAndRun = [this](QAction* item, const QString& dataText) {
        QString error;
        if (!SelectMachines(m_form.context().SystemConnectionString, TargetMachines, &error, true,
                            QStringLiteral("Execute"),
                            QStringLiteral("Are you sure you want to: ") + item->text() + QStringLiteral(" ?"))) {
            if (!error.isEmpty())
                ShowError(error);
            return;
        }
        RunBatchOperation(m_form.deskContext().Functions, static_cast<OperationKind>(item->data().toInt()),
                          TargetMachines, {}, dataText, true, BatchPauseMs, BatchStartMs);
    };

    fillMenu(form.TreeViewMain->functionsMenu(), true);

    bsSkinPopupMenu2 = new QMenu(&form);
    bsSkinPopupMenu2->setObjectName(QStringLiteral("bsSkinPopupMenu2"));
    fillMenu(bsSkinPopupMenu2, false);

    // Group page: "  Functions", " Download ALL Templates", " Update Machine Information".
    auto* groupTools = new QToolBar(form.m_groupPage);
    groupTools->setObjectName(QStringLiteral("ToolBarGroup"));
    GroupFunctionsButton = toolButton(groupTools, QStringLiteral("  Functions"), "GroupFunctionsButton");
    GroupFunctionsButton->setMenu(bsSkinPopupMenu2);
    bsSkinSpeedButton3 = toolButton(groupTools, QStringLiteral(" Download ALL Templates"), "bsSkinSpeedButton3");
    bsSkinSpeedButton9 = toolButton(groupTools, QStringLiteral(" Update Machine Information"), "bsSkinSpeedButton9");
    for (QPushButton* button : {GroupFunctionsButton, bsSkinSpeedButton3, bsSkinSpeedButton9})
        groupTools->addWidget(button);
    if (auto* layout = qobject_cast<QBoxLayout*>(form.m_groupPage->layout()))
        layout->insertWidget(0, groupTools);

    // Machine page: the same beside " Parent".
    if (auto* machineTools = form.m_machinePage->findChild<QToolBar*>(QStringLiteral("ToolBarMachine"))) {
        MachineFunctionsButton = toolButton(machineTools, QStringLiteral("  Functions"), "MachineFunctionsButton");
        MachineFunctionsButton->setMenu(bsSkinPopupMenu2);
        bsSkinSpeedButton6 = toolButton(machineTools, QStringLiteral(" Download ALL Templates"), "bsSkinSpeedButton6");
        bsSkinSpeedButton7 =
            toolButton(machineTools, QStringLiteral(" Update Machine Information"), "bsSkinSpeedButton7");
        for (QPushButton* button : {MachineFunctionsButton, bsSkinSpeedButton6, bsSkinSpeedButton7})
            machineTools->addWidget(button);
        connect(bsSkinSpeedButton6, &QPushButton::clicked, this,
                [this] { CalibrateMachines2Click(DownloadUserTemplates2); });
        connect(bsSkinSpeedButton7, &QPushButton::clicked, this,
                [this] { CalibrateMachines2Click(DownloadMachineInformation2); });
    }
    connect(bsSkinSpeedButton3, &QPushButton::clicked, this,
            [this] { CalibrateMachines2Click(DownloadUserTemplates2); });
    connect(bsSkinSpeedButton9, &QPushButton::clicked, this,
            [this] { CalibrateMachines2Click(DownloadMachineInformation2); });
}

void OperationCommands::fillMenu(QMenu* menu, bool treeMenu)
{
    for (const MenuItem& entry : functionItems) {
        QAction* item = menu->addAction(QString::fromLatin1(entry.caption));
        item->setObjectName(QString::fromLatin1(entry.name) + (treeMenu ? QStringLiteral("1") : QStringLiteral("2")));
        item->setData(int(entry.operation));
        item->setVisible(!entry.hidden);
        if (treeMenu)
            connect(item, &QAction::triggered, this, [this, item] { CalibrateMachines1Click(item); });
        else
            connect(item, &QAction::triggered, this, [this, item] { CalibrateMachines2Click(item); });
        if (!treeMenu && entry.operation == opBackupAllTemplates)
            DownloadUserTemplates2 = item;
        if (!treeMenu && entry.operation == opGetMachineInformation)
            DownloadMachineInformation2 = item;
    }
}

bool OperationCommands::commandAllowed(QAction* item, bool& conversionError, QString& dataText)
{
    conversionError = false;
    if (item->data().toInt() != opSendFkeyMenuFile)
        return true;
    const std::optional<QString> file = PrepareFkeyFile(m_form.context().ProgramFolder, &conversionError);
    if (!file)
        return false;
    dataText = *file;
    return true;
}

void OperationCommands::afterRun(bool conversionError)
{
    // The employee lists come with the templates backup; meanwhile the page of a
    // machine or group is filled again so it shows what the operation changed.
    if (conversionError)
        return;
    const int kind = NetworkTreeView::tagOf(m_form.TreeViewMain->selectedNode()).kind;
    if (kind == nkMachine || kind == nkGroup || kind == nkNetwork)
        m_form.ShowNodePage();
}

void OperationCommands::CalibrateMachines1Click(QAction* item)
{
    QTreeWidgetItem* node = m_form.TreeViewMain->selectedNode();
    if (!node || !m_form.UnsavedChangesGuard())
        return;
    const TreeNodeTag tag = NetworkTreeView::tagOf(node);
    if (!isNetworkKind(tag.kind))
        return;
    TargetMachines = {QString::number(tag.identity)};
    bool conversionError = false;
    QString dataText;
    if (commandAllowed(item, conversionError, dataText))
        confirmAndRun(item, dataText);
    afterRun(conversionError);
}

void OperationCommands::CalibrateMachines2Click(QAction* item)
{
    if (!item || !m_form.UnsavedChangesGuard())
        return;
    const TreeNodeTag tag = NetworkTreeView::tagOf(m_form.TreeViewMain->selectedNode());
    if (tag.kind == nkTemplatesBackup) {
        ShowInformation(QStringLiteral("This action belongs to Machine!"));
        return;
    }
    if (!isNetworkKind(tag.kind))
        return;
    TargetMachines.clear();
    if (tag.kind == nkMachine) {
        TargetMachines << QString::number(tag.identity);
    } else {
        // Every ticked row: a ticked group proposes all of its machines.
        for (int id : m_form.m_groupPage->checkedRowIDs())
            TargetMachines << QString::number(id);
    }
    bool conversionError = false;
    QString dataText;
    if (commandAllowed(item, conversionError, dataText))
        confirmAndRun(item, dataText);
    afterRun(conversionError);
}

} // namespace tv
