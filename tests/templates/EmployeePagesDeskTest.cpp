// The list pages inside the main window, on both database engines: each tree
// node shows and fills its list (the machine page's "Templates Backup" tab,
// the "Templates Backup" page, the names pages with their column rule), and a
// change of node stops a names load that is still running.

#include "app/DeskApplication.h"
#include "app/TFormMain.h"
#include "base/ProfileFile.h"
#include "db/ConnectionPool.h"
#include "network/MachinePage.h"
#include "network/NetworkStore.h"
#include "network/NetworkTreeView.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListPage.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"

#include "../app/DeskTestContext.h"
#include "EmployeeListFixture.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QProgressBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {
// The same nine-byte template goes into each row added here, so the checks tell rows apart by
// count and machine, not by their template.
const QString kT1 = QStringLiteral("0A1B2C3D4E5F607182");
}

// Each engine row gets its own database, program and main form. A test first seeds rows directly
// in the database, then logs on and selects tree nodes, and reads the result from the lists that
// the form owns.
class EmployeePagesDeskTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;
    // The form is built on program->desk(), so the program must outlive it. Declared in this
    // order, the form also goes first when the test object is destroyed.
    std::unique_ptr<DeskTestContext> program;
    std::unique_ptr<TFormMain> form;

    // The connection string goes into both the application object and its settings file before the
    // form exists. The logon dialog is replaced by a hook that answers "Ann", which must be set
    // before LogonSequence() runs, or the test would wait for an operator.
    void logOn(const QString& cs)
    {
        program = std::make_unique<DeskTestContext>();
        program->app().SystemConnectionString = cs;
        ProfileFile(program->app().SettingsFilePath).writeString("Database", "Main", cs);
        form = std::make_unique<TFormMain>(program->desk());
        form->showLogonDialog = [](QString& name) {
            name = QStringLiteral("Ann");
            return true;
        };
        form->LogonSequence();
    }
    int addMachine(const QString& cs)
    {
        TestContext ctx(cs);
        return CreateMachineRow(ctx, 0, nkMachine, QStringLiteral("Machine")).newId;
    }
    EmployeeLists& lists() { return form->employeeLists(); }

private slots:
    void initTestCase() { dbs.start(); }
    void cleanup()
    {
        // QtTest calls cleanup() after each data row, also after a failed one. The form goes
        // before the program it was built on, and the pool is closed last, when neither can still
        // use a connection.
        form.reset();
        program.reset();
        ClosePooledConnections();
    }

    void pagesFollowTheNode_data() { TestDatabases::addEngineRows(); }
    void pagesFollowTheNode()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const int machine = addMachine(cs);
        QVERIFY(machine > 0);
        QVERIFY(addTemplate(cs, 5, machine, kT1));
        QVERIFY(addTemplate(cs, 6, machine, kT1));
        // User 7 is stored under machine 0, so the backup page counts 3 rows while the machine's
        // own list counts 2.
        QVERIFY(addTemplate(cs, 7, 0, kT1));
        QVERIFY(addName(cs, 5, QStringLiteral("Ann")));
        // Ivo has a name but no template, and Ann has both. That gives 2 names in all, 1 under Not
        // Enrolled and 1 under Enrolled; users 6 and 7 have no name and add nothing.
        QVERIFY(addName(cs, 9, QStringLiteral("Ivo")));
        ScriptedDialogs dialogs;
        logOn(cs);

        QVERIFY(form->TreeViewMain->selectNode(nkTemplatesBackup, nkTemplatesBackup));
        QCOMPARE(form->NotebookMain->currentIndex(), int(TFormMain::PageTemplatesBackup));
        QCOMPARE(form->NotebookMain->currentWidget(), lists().templatesBackupPage());
        QCOMPARE(lists().VirtualStringTreeTemplatesBackup().rows().count(), 3);
        QCOMPARE(lists().templatesBackupPage()->statusText(), QStringLiteral("Selected: 0 / 3"));
        QCOMPARE(lists().ActiveEmployeeList(), &lists().VirtualStringTreeTemplatesBackup());

        QVERIFY(form->TreeViewMain->selectNode(nkEmployeeNames, nkEmployeeNames));
        QCOMPARE(form->NotebookMain->currentWidget(), lists().employeeNamesPage());
        QCOMPARE(lists().VirtualStringTreeNames().rows().count(), 2);
        QVERIFY(!lists().VirtualStringTreeNames().isColumnHidden(ColInMachines));
        // isHidden() reads the gauge's own state. isVisible() would also be false whenever the
        // window around it is not shown, so it would prove nothing.
        QVERIFY(form->GaugeMain->isHidden());
        QVERIFY(form->TreeViewMain->selectNode(nkNotEnrolled, nkNotEnrolled));
        QCOMPARE(lists().VirtualStringTreeNames().rows().count(), 1);
        QVERIFY(lists().VirtualStringTreeNames().isColumnHidden(ColInMachines));
        QVERIFY(form->TreeViewMain->selectNode(nkEnrolled, nkEnrolled));
        QCOMPARE(lists().VirtualStringTreeNames().rows().count(), 1);
        // Checked again after Not Enrolled hid the column, because the names pages share one list
        // and the column has to come back.
        QVERIFY(!lists().VirtualStringTreeNames().isColumnHidden(ColInMachines));

        QVERIFY(form->TreeViewMain->selectNode(nkMachine, machine));
        QCOMPARE(form->NotebookMain->currentIndex(), int(TFormMain::PageMachine));
        EmployeeListView& machineList = lists().VSTMachineEmployees();
        QVERIFY(form->m_machinePage->isAncestorOf(&machineList));
        QCOMPARE(machineList.rows().count(), 2);
        QCOMPARE(lists().machineTemplatesPage()->statusText(), QStringLiteral("Selected: 0 / 2"));

        // After a command that changes templates.
        QVERIFY(addTemplate(cs, 8, machine, kT1));
        // The row for user 8 was written behind the list's back, so only a reload takes the count
        // from 2 to 3.
        form->ReloadActiveList();
        QCOMPARE(machineList.rows().count(), 3);
        QVERIFY(form->TreeViewMain->selectItem(form->TreeViewMain->rootNode()));
        QCOMPARE(lists().ActiveEmployeeList(), nullptr);
        QVERIFY(dialogs.asked.isEmpty());
    }

    void changeOfNodeStopsNamesLoad_data() { TestDatabases::addEngineRows(); }
    void changeOfNodeStopsNamesLoad()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const int machine = addMachine(cs);
        QVERIFY(addTemplate(cs, 5, machine, kT1));
        {
            // The 500 names, IDs 100 to 599, go in as one transaction, and the block ends the
            // session before the program logs on.
            SqlSession session(cs);
            QVERIFY(session.begin());
            for (int id = 100; id < 600; ++id)
                QVERIFY(session
                            .exec("INSERT INTO EmployeeNames (UserID, FullName) VALUES (?, ?)",
                                  {id, QStringLiteral("Name %1").arg(id)})
                            .ok());
            QVERIFY(session.commit());
        }
        ScriptedDialogs dialogs;
        logOn(cs);
        // Must be set before the names node is selected. At 25 rows a batch, 500 names need 20
        // batches, so plenty is left to load when the first rows arrive.
        lists().namesLoadBatchSize = 25;
        EmployeeListModel& names = lists().VirtualStringTreeNames().rows();
        bool posted = false;
        // The load inserts rows many times, but std::exchange lets only the first insertion
        // through. The zero timer moves the change of node out of the model's insertion and into
        // the next turn of the event loop, while the load is still running.
        connect(&names, &QAbstractItemModel::rowsInserted, this, [&] {
            if (std::exchange(posted, true))
                return;
            QTimer::singleShot(0, this, [&] { form->TreeViewMain->selectNode(nkMachine, machine); });
        });
        // The selection ends on the machine chosen meanwhile, so this reports false.
        form->TreeViewMain->selectNode(nkEmployeeNames, nkEmployeeNames);
        QVERIFY(posted);
        QCOMPARE(NetworkTreeView::tagOf(form->TreeViewMain->selectedNode()).kind, int(nkMachine));
        QCOMPARE(form->NotebookMain->currentIndex(), int(TFormMain::PageMachine));
        // More than 0 shows that the load had begun, fewer than 500 that it was cut short.
        QVERIFY2(names.count() > 0 && names.count() < 500, qPrintable(QString::number(names.count())));
        QCOMPARE(lists().VSTMachineEmployees().rows().count(), 1);
        QVERIFY(form->GaugeMain->isHidden());
        QVERIFY(!lists().namesLoader().isLoading());
    }
};

int main(int argc, char** argv)
{
    // The application object has to exist before any widget, and the tests use the program's own
    // class, so main() is written out instead of using QTEST_MAIN.
    DeskApplication app(argc, argv);
    EmployeePagesDeskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EmployeePagesDeskTest.moc"
