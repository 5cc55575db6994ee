// The operation commands of the main window around the batch run: one run at
// a time, and a cancelled function-key file that starts nothing and leaves the
// page as it is.
#include "app/DeskApplication.h"
#include "app/OperationCommands.h"
#include "app/TFormMain.h"
#include "base/ProfileFile.h"
#include "db/SqlSession.h"
#include "db/TransactionStore.h"
#include "network/GroupPage.h"
#include "network/MachinePage.h"
#include "network/NetworkStore.h"
#include "network/NetworkTreeView.h"
#include "operations/BatchRun.h"
#include "templates/PunchListModel.h"

#include "ControlByName.h"
#include "DeskTestContext.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using namespace tv;
using namespace tv::test;

class OperationCommandsTest : public QObject {
    Q_OBJECT
    TestDatabases m_databases;
    // Must outlive m_form, which is built from its desk.
    std::unique_ptr<DeskTestContext> m_program;
    std::unique_ptr<TFormMain> m_form;
    QStringList m_started; // captions of the commands that reached the confirmation

    AppContext& app() { return m_program->app(); }

    // Adds a machine under parent 0 and gives it the wanted name in a second step, since the row
    // is created with the caption "Machine". Returns the new ID, or -1 if the row was not created.
    // It needs the connection string set by init(), and the tests call it before LogonSequence().
    int addMachine(const QString& name)
    {
        const CreateMachineResult created = CreateMachineRow(app(), 0, nkMachine, QStringLiteral("Machine"));
        if (!created.ok)
            return -1;
        SqlSession session(app().SystemConnectionString);
        session.exec(QStringLiteral("UPDATE Machine SET Name=? WHERE ID=?"), {name, created.newId});
        return created.newId;
    }

    // Searches the top-level rows of the group page's list by identity and returns null when the
    // machine is not listed. The tests ask again after each command and keep no pointer, because
    // refilling the list would replace its items.
    QTreeWidgetItem* groupRow(int id) const
    {
        QTreeWidget* list = control<QTreeWidget>(*m_form->m_groupPage, "VSTNetwork");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (GroupPage::rowData(list->topLevelItem(i)).identity == id)
                return list->topLevelItem(i);
        return nullptr;
    }

    // Looks the action up by object name in the page's popup menu; null if the menu or the action
    // is not found.
    QAction* pageMenuItem(const char* name) const
    {
        auto* pageMenu = m_form->findChild<QMenu*>(QStringLiteral("bsSkinPopupMenu2"));
        return pageMenu ? pageMenu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }

private slots:
    void initTestCase() { m_databases.start(); }

    // Prepares a desk that is not yet logged on. Each test first adds its machines and scripts its
    // dialogs, then calls LogonSequence() itself, so the tree is filled from the finished
    // database.
    void init()
    {
        m_program = std::make_unique<DeskTestContext>();
        QString error;
        app().SystemConnectionString = m_databases.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!app().SystemConnectionString.isEmpty(), qPrintable(error));
        ProfileFile(app().SettingsFilePath)
            .writeString(QStringLiteral("Database"), QStringLiteral("Main"), app().SystemConnectionString);
        m_form = std::make_unique<TFormMain>(m_program->desk());
        // QFAIL here marks the test as failed but returns only from the lambda; the code that
        // asked for the end goes on.
        m_form->terminateApplication = [] { QFAIL("the program must not end"); };
        m_form->showLogonDialog = [](QString& operatorName) {
            operatorName = QStringLiteral("Ann");
            return true;
        };
        // One test object serves all test functions, so captions from the previous one would still
        // be in the list.
        m_started.clear();
        // Takes the place of confirmation and run: a command that gets this far leaves its caption
        // and contacts no terminal.
        m_form->Operations->confirmAndRun = [this](QAction* item, const QString&) { m_started << item->text(); };
    }

    void cleanup()
    {
        // The form goes first because it was built on the program's desk. Without this, the next
        // init() would replace m_program while the old form still exists.
        m_form.reset();
        m_program.reset();
    }

    // While a run holds the terminal session every operation command is
    // refused with the reason; afterwards it starts again.
    void secondCommandWhileARunIsGoing()
    {
        const int door = addMachine(QStringLiteral("Door"));
        ScriptedDialogs dialogs;
        m_form->LogonSequence();
        QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, door));
        // The same operation can be started from the tree's menu and from the page's menu; both
        // ways are tried below.
        QAction* treeItem =
            m_form->TreeViewMain->functionsMenu()->findChild<QAction*>(QStringLiteral("DownloadMachineInformation1"));
        QVERIFY(treeItem);

        TDM_Functions& functions = m_program->desk().Functions;
        // The test takes the run itself, which stands for a batch run in progress without one
        // being started.
        QVERIFY(functions.BeginRun());
        treeItem->trigger();
        m_form->Operations->CalibrateMachines2Click(pageMenuItem("DownloadMachineInformation2"));
        // One refusal for each way in, both with the same text, and neither command has reached
        // the confirmation.
        QCOMPARE(dialogs.messageTexts(), QStringList({BatchRun::busyText(), BatchRun::busyText()}));
        QCOMPARE(dialogs.asked.at(0).icon, MsgIcon::Error);
        QVERIFY(m_started.isEmpty());

        functions.EndRun();
        treeItem->trigger();
        // A single caption shows that the two refused commands were dropped and not queued until
        // the run ended. The message count staying at 2 shows that this start was not refused.
        QCOMPARE(m_started, QStringList{QStringLiteral("Update Machine Information")});
        QCOMPARE(dialogs.messageTexts().size(), 2);
    }

    // Cancelling the file dialog of "Send FKEY Menu File" starts nothing and
    // does not fill the page again: the ticked machines stay ticked.
    void cancelledFkeyFileLeavesThePage()
    {
        const int door = addMachine(QStringLiteral("Door"));
        addMachine(QStringLiteral("Gate"));
        ScriptedDialogs dialogs;
        // An empty optional is the scripted answer for a cancelled file dialog.
        dialogs.fileAnswers = {std::nullopt};
        m_form->LogonSequence();
        QVERIFY(m_form->TreeViewMain->selectNode(nkNetwork, 0));
        QVERIFY(groupRow(door));
        // The tick lives only in the list item, so it serves as the trace: a refilled page would
        // come back without it.
        groupRow(door)->setCheckState(GroupPage::ColName, Qt::Checked);

        pageMenuItem("SendFKEYMenuFile2")->trigger();
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.at(0).kind, AskedDialog::OpenFile);
        QVERIFY(m_started.isEmpty());
        // The row is fetched anew, since a pointer from before the command would dangle if the
        // page had been refilled.
        QVERIFY(groupRow(door));
        QCOMPARE(groupRow(door)->checkState(GroupPage::ColName), Qt::Checked);
    }

    // The Transactions tabs: the machine's punches, read again when a poll
    // run has ended; a group's tab shows the punches of its machines only.
    void transactionsTabsFollowAPoll()
    {
        // Door lies inside the group and Gate beside it, so the group's tab and the whole
        // network's tab must show different numbers of punches.
        const CreateMachineResult plant = CreateMachineRow(app(), 0, nkGroup, QStringLiteral("Group"));
        QVERIFY(plant.ok);
        const CreateMachineResult door = CreateMachineRow(app(), plant.newId, nkMachine, QStringLiteral("Machine"));
        QVERIFY(door.ok);
        const int gate = addMachine(QStringLiteral("Gate"));
        int sequence = 0;
        // Stores one punch with the next sequence number, so the three punches of this test are
        // distinct records even for the same user and terminal.
        const auto punchAt = [&](int machine, const QString& time) {
            StoredPunch p;
            p.machineId = machine;
            p.terminalSerial = 1;
            p.sequence = ++sequence;
            p.userId = 5;
            p.punchTime = time;
            p.kind = 1;
            p.rawRecord = QString::number(sequence);
            p.polledAt = time;
            QString error;
            QVERIFY2(StorePunches(app().SystemConnectionString, {p}, nullptr, &error), qPrintable(error));
        };
        punchAt(door.newId, QStringLiteral("2026-03-02 08:00:00"));
        punchAt(gate, QStringLiteral("2026-03-02 08:05:00"));
        // Replaces the hook set by init(): the run is played by storing a third punch. It captures
        // locals by reference, so it may be called only while this test function runs.
        m_form->Operations->confirmAndRun = [&](QAction*, const QString&) {
            punchAt(door.newId, QStringLiteral("2026-03-02 12:00:00")); // what the run's poll stores
        };
        ScriptedDialogs dialogs;
        m_form->show();
        m_form->LogonSequence();

        QVERIFY(m_form->TreeViewMain->selectNode(nkMachine, door.newId));
        m_form->m_machinePage->setCurrentTab(MachinePage::TabTransactions);
        QTableView* machineTable = control<QTableView>(*m_form->m_machinePage, "TablePunches");
        // The list may be filled from the event loop, so the count is awaited. Of the two stored
        // punches only Door's, from 08:00, belongs here.
        QTRY_COMPARE(machineTable->model()->rowCount(), 1);
        control<QPushButton>(*m_form->m_machinePage, "MachinePollButton")->click();
        // A plain compare: the list must have been read again by the time click() returns. Door
        // now has 08:00 and 12:00, and the later one stands on top.
        QCOMPARE(machineTable->model()->rowCount(), 2);
        QCOMPARE(machineTable->model()->index(0, PunchListModel::ColPunchTime).data().toString(),
                 QStringLiteral("2026-03-02 12:00:00"));

        QVERIFY(m_form->TreeViewMain->selectNode(nkGroup, plant.newId));
        control<QTabWidget>(*m_form->m_groupPage, "PageControlGroup")->setCurrentIndex(1);
        QTableView* groupTable = control<QTableView>(*m_form->m_groupPage, "TablePunches");
        // Door's two punches; Gate's punch from 08:05 is left out because Gate is not in the
        // group.
        QTRY_COMPARE(groupTable->model()->rowCount(), 2);
        QVERIFY(m_form->TreeViewMain->selectNode(nkNetwork, 0));
        // The network node uses the same page with the same tab still open, and now Gate's punch
        // counts too: 2 + 1 = 3.
        QCOMPARE(groupTable->model()->rowCount(), 3);
    }
};

int main(int argc, char** argv)
{
    DeskApplication app(argc, argv);
    OperationCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OperationCommandsTest.moc"
