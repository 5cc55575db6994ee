// The template and employee lists as the operator meets them, on both
// database engines: the three pages with their tool bars, the duplicate
// warning and its blink, the names pages by node and a names load stopped by
// a change of node, the selection commands with the status texts, the
// function menu's visibility and enabling, the search, and opening a row.

#include "db/ConnectionPool.h"
#include "db/SqlSession.h"
#include "templates/EmployeeFunctionMenu.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListPage.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"
#include "templates/EmployeeNamesSource.h"

#include "EmployeeListFixture.h"
#include "FakeDeskFrame.h"
#include "ScriptedDialogs.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Two differing template texts. Tests use them to give one employee rows that agree or disagree.
const QString kT1 = QStringLiteral("0A1B2C3D4E5F607182");
const QString kT2 = QStringLiteral("111111111111111111");

// The lists with everything they need around them. Member order matters: lists is built from
// frame, names and window, so it is declared after them and is destroyed before them. The names
// source is opened in the constructor's body, when the lists already exist.
struct Lists {
    explicit Lists(const QString& cs) : ctx(cs), frame(ctx.context()), names(ctx.context(), &frame)
    {
        names.OpenEmployeeNamesSource();
        window.resize(900, 600);
    }
    TestContext ctx;
    FakeDeskFrame frame;
    EmployeeNamesSource names;
    QWidget window;
    EmployeeLists lists{frame, names, &window};

    // Enrolled, Not Enrolled and Employee Names share one page, so the default branch serves all
    // three; Other also ends there.
    EmployeeListPage* page(EmployeeListNode node) const
    {
        switch (node) {
        case EmployeeListNode::Machine: return lists.machineTemplatesPage();
        case EmployeeListNode::TemplatesBackup: return lists.templatesBackupPage();
        default: return lists.employeeNamesPage();
        }
    }
    // Looks the button up by object name below the node's page. An unknown name gives null, and
    // the caller would then crash rather than fail a check, so the name has to match exactly.
    QToolButton* button(EmployeeListNode node, const char* name) const
    {
        return page(node)->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // The search is recursive, so entries of submenus are found by name too, such as the authority
    // levels.
    QAction* item(const char* name) const
    {
        return lists.functionMenu().findChild<QAction*>(QString::fromLatin1(name));
    }
    // Selects the node before reloading, because the reload works on the list of the selected
    // node. For the Machine node identity is the machine's ID, so show(Machine, 4) lists the
    // templates of machine 4; the other nodes are shown with 0.
    void show(EmployeeListNode node, int identity = 0)
    {
        lists.nodeSelected(node, identity);
        lists.ReloadActiveList();
    }
};

// Works on a copy and orders by text, so two lists can be compared without regard to row order
// while repeated entries still count.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Shows one page filling the test window.
void showPage(QWidget& window, EmployeeListPage* page)
{
    // The page is sized by hand to the window and raised over its siblings, so that it is the one
    // that receives the simulated clicks and keys.
    page->setGeometry(0, 0, window.width(), window.height());
    page->raise();
    window.show();
}

// The object names of a page's tool bar, left to right.
QStringList toolBarNames(EmployeeListPage* page)
{
    QStringList names;
    // Reads the bar's actions rather than the visible buttons, so a hidden button is listed too.
    // That is how the fix button of the backup page appears in the expected names although it is
    // not shown yet.
    auto* bar = page->findChild<QToolBar*>(QStringLiteral("ToolBarList"));
    for (QAction* action : bar->actions())
        if (QWidget* w = bar->widgetForAction(action))
            names << w->objectName();
    return names;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data function once for
// each row of it, here once for each database engine. Tests that need no stored rows have no such
// function and build Lists with an empty connection string. The exact counts checked below rely on
// every run starting without template or name rows.
class EmployeeListsTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;

private slots:
    // The databases are started once, before the first test.
    void initTestCase() { dbs.start(); }
    // Runs after every test and every data row, also after a failed one, when the test's Lists
    // object is already gone; no pooled connection is carried into the next run.
    void cleanup() { ClosePooledConnections(); }

    void toolBarsOfThePages()
    {
        Lists f(QString{});
        // The comparison covers order as well as content. The pages differ in their tails: the
        // names page has no Enroll New, and the backup page puts Fix Duplicates before Find and
        // Enroll New after it.
        QCOMPARE(
            toolBarNames(f.lists.machineTemplatesPage()),
            (QStringList{"bsSkinSpeedButtonSelectAll", "bsSkinSpeedButtonUnselectAll", "bsSkinSpeedButtonRefresh",
                         "bsSkinSpeedButtonSelectRange", "bsSkinSpeedButtonFunctions",
                         "bsSkinSpeedButtonInverseSelection", "bsSkinSpeedButtonEnrollNew", "bsSkinSpeedButtonFind"}));
        QCOMPARE(toolBarNames(f.lists.employeeNamesPage()),
                 (QStringList{"bsSkinSpeedButtonSelectAll", "bsSkinSpeedButtonUnselectAll", "bsSkinSpeedButtonRefresh",
                              "bsSkinSpeedButtonSelectRange", "bsSkinSpeedButtonFunctions",
                              "bsSkinSpeedButtonInverseSelection", "bsSkinSpeedButtonFind"}));
        QCOMPARE(toolBarNames(f.lists.templatesBackupPage()),
                 (QStringList{"bsSkinSpeedButtonSelectAll", "bsSkinSpeedButtonUnselectAll", "bsSkinSpeedButtonRefresh",
                              "bsSkinSpeedButtonSelectRange", "bsSkinSpeedButtonFunctions",
                              "bsSkinSpeedButtonInverseSelection", "bsSkinSpeedButtonFixDuplicates",
                              "bsSkinSpeedButtonFind", "bsSkinSpeedButtonEnrollNew"}));
        // The leading spaces belong to the captions and are compared too.
        QCOMPARE(f.button(EmployeeListNode::TemplatesBackup, "bsSkinSpeedButtonFunctions")->text(),
                 QStringLiteral("  Template Functions"));
        QCOMPARE(f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonFunctions")->text(),
                 QStringLiteral("  Employee Functions"));
        // This compares menu pointers, not contents: both pages open the same menu object, so a
        // change made for one node is seen from the other page.
        QCOMPARE(f.button(EmployeeListNode::EmployeeNames, "bsSkinSpeedButtonFunctions")->menu(),
                 f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonFunctions")->menu());
        QCOMPARE(f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonSelectAll")->toolTip(),
                 QStringLiteral("Select All"));
        QCOMPARE(f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonInverseSelection")->toolTip(),
                 QStringLiteral("Inverse Selection"));
        QCOMPARE(f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonEnrollNew")->text(),
                 QStringLiteral("  Enroll New"));
        QCOMPARE(f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonFind")->text(), QStringLiteral(" Find"));
        QCOMPARE(f.button(EmployeeListNode::TemplatesBackup, "bsSkinSpeedButtonFixDuplicates")->text(),
                 QStringLiteral("  Fix Duplicate Templates"));
        EmployeeListPage* backup = f.lists.templatesBackupPage();
        // Before a load the warning is hidden but its label already holds a general text; the load
        // replaces that text with one that gives the counts.
        QVERIFY(!backup->duplicateWarningShown());
        QVERIFY(!backup->fixButtonShown());
        QCOMPARE(backup->findChild<QLabel*>("bsSkinStdLabelDuplicateWarning")->text(),
                 QStringLiteral("You have duplicate templates, please click on \"Fix Duplicate Templates\" ..."));
        // With no rows there is nothing to select or find, so those buttons are off. Refresh has
        // to stay on, as it is the operator's way to get rows into an empty list.
        for (EmployeeListNode node :
             {EmployeeListNode::Machine, EmployeeListNode::TemplatesBackup, EmployeeListNode::EmployeeNames}) {
            QCOMPARE(f.page(node)->statusText(), QStringLiteral("No Records"));
            QVERIFY(!f.button(node, "bsSkinSpeedButtonSelectAll")->isEnabled());
            QVERIFY(!f.button(node, "bsSkinSpeedButtonFind")->isEnabled());
            QVERIFY(f.button(node, "bsSkinSpeedButtonRefresh")->isEnabled());
        }
        QCOMPARE(f.lists.VSTMachineEmployees().objectName(), QStringLiteral("VSTMachineEmployees"));
        QCOMPARE(f.lists.VirtualStringTreeTemplatesBackup().objectName(),
                 QStringLiteral("VirtualStringTreeTemplatesBackup"));
        QCOMPARE(f.lists.VirtualStringTreeNames().objectName(), QStringLiteral("VirtualStringTreeNames"));
        // The pointer column stands first and keeps its width.
        QHeaderView* header = f.lists.VSTMachineEmployees().header();
        // logicalIndex turns a position on screen into a column, so these two lines check the
        // displayed order and not just the column numbers.
        QCOMPARE(header->logicalIndex(0), ColPointer);
        QCOMPARE(header->logicalIndex(1), ColEmployeeName);
        QCOMPARE(header->sectionSize(ColPointer), 22);
        QCOMPARE(header->sectionResizeMode(ColPointer), QHeaderView::Fixed);
        QCOMPARE(header->sectionSize(ColEmployeeName), 160);
        QCOMPARE(f.lists.VirtualStringTreeNames().header()->sectionSize(4), 80);
    }

    void templatesBackupWarning_data() { TestDatabases::addEngineRows(); }
    void templatesBackupWarning()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // Employee 5 has two different templates, employee 9 has one template with rejects 100,
        // 110 and 120, and employee 12 has a single row. A difference in either value makes an
        // employee's rows duplicates, which gives 2 + 3 = 5 duplicate rows for 2 employees out of
        // 6 rows.
        QVERIFY(addTemplate(cs, 5, 1, kT1));
        QVERIFY(addTemplate(cs, 5, 2, kT2));
        QVERIFY(addTemplate(cs, 9, 1, kT1, 1, 100));
        QVERIFY(addTemplate(cs, 9, 2, kT1, 1, 110));
        QVERIFY(addTemplate(cs, 9, 0, kT1, 1, 120));
        QVERIFY(addTemplate(cs, 12, 1, kT1));
        Lists f(cs);
        EmployeeListPage* page = f.lists.templatesBackupPage();
        // A short interval, set before the load that starts the blink, lets the waits below see
        // the image change within a few milliseconds.
        page->setBlinkInterval(5);
        f.show(EmployeeListNode::TemplatesBackup);

        QCOMPARE(page->statusText(), QStringLiteral("Selected: 0 / 6"));
        QVERIFY(page->duplicateWarningShown());
        QVERIFY(page->fixButtonShown());
        QCOMPARE(page->findChild<QLabel*>("bsSkinStdLabelDuplicateWarning")->text(),
                 QStringLiteral("WARNING: You have (5) duplicate templates for (2) Employee(s)!"));
        // One entry for each employee concerned, 5 and 9, against one for each of their rows.
        QCOMPARE(f.lists.DuplicateEmployees().size(), 2);
        QCOMPARE(f.lists.DuplicateRows().size(), 5);
        QVERIFY(page->blinking());
        // The blink starts with the warning image on. The two waits then run the event loop, which
        // the timer needs, and see the image go and come back, so a blink that changes only once
        // fails.
        QVERIFY(page->fixButtonShowsWarningImage());
        QTRY_VERIFY(!page->fixButtonShowsWarningImage());
        QTRY_VERIFY(page->fixButtonShowsWarningImage());
        EmployeeListModel& rows = f.lists.VirtualStringTreeTemplatesBackup().rows();
        QVERIFY(rows.duplicateMarks());

        // Another node empties the duplicate lists.
        f.lists.nodeSelected(EmployeeListNode::Other, 0);
        // There is no reload at this point: the change of node alone clears both lists and takes
        // the marks off the model.
        QVERIFY(f.lists.DuplicateEmployees().isEmpty());
        QVERIFY(f.lists.DuplicateRows().isEmpty());
        QVERIFY(!rows.duplicateMarks());

        // Repaired: the refresh hides the warning and stops the blink.
        QVERIFY(ExecuteSql(cs, "UPDATE Templates SET Template=?, Reject=100", {kT1}));
        // Selecting the node does not reload here; the click on Refresh does, which tests the
        // button's own path instead of the helper show.
        f.lists.nodeSelected(EmployeeListNode::TemplatesBackup, 0);
        f.button(EmployeeListNode::TemplatesBackup, "bsSkinSpeedButtonRefresh")->click();
        QCOMPARE(page->statusText(), QStringLiteral("Selected: 0 / 3"));
        QVERIFY(!page->duplicateWarningShown());
        QVERIFY(!page->fixButtonShown());
        QVERIFY(!page->blinking());

        // With the table emptied the count text gives way to "No Records", and the warning must
        // stay hidden.
        QVERIFY(ExecuteSql(cs, "DELETE FROM Templates"));
        f.button(EmployeeListNode::TemplatesBackup, "bsSkinSpeedButtonRefresh")->click();
        QCOMPARE(page->statusText(), QStringLiteral("No Records"));
        QVERIFY(!page->duplicateWarningShown());
    }

    void namesPagesByNode_data() { TestDatabases::addEngineRows(); }
    void namesPagesByNode()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // Ann has a template on machine 3 and Bob has none, so Enrolled and Not Enrolled hold one
        // row each and Employee Names holds both.
        QVERIFY(addName(cs, 1, QStringLiteral("Ann")));
        QVERIFY(addName(cs, 2, QStringLiteral("Bob")));
        QVERIFY(addTemplate(cs, 1, 3, kT1));
        Lists f(cs);
        EmployeeListView& list = f.lists.VirtualStringTreeNames();
        EmployeeListPage* page = f.lists.employeeNamesPage();
        f.show(EmployeeListNode::NotEnrolled);
        // The three nodes share one list view, so the column has to be hidden and shown again at
        // each change of node. Going from Not Enrolled to Enrolled checks the way back.
        QVERIFY(list.isColumnHidden(ColInMachines));
        QCOMPARE(list.rows().count(), 1);
        QCOMPARE(page->statusText(), QStringLiteral("Selected: 0 / 1"));
        QVERIFY(!f.frame.gaugeVisible);
        // The fake frame keeps the texts it was given, so the last one can still be read after the
        // load has hidden the gauge.
        QCOMPARE(f.frame.gaugeTexts.last(), QStringLiteral("Loading ..."));
        f.show(EmployeeListNode::Enrolled);
        QVERIFY(!list.isColumnHidden(ColInMachines));
        QCOMPARE(list.rows().count(), 1);
        QVERIFY(list.rows().row(0).Enrolled);
        f.show(EmployeeListNode::EmployeeNames);
        QVERIFY(!list.isColumnHidden(ColInMachines));
        QCOMPARE(list.rows().count(), 2);
        QCOMPARE(f.frame.gaugeMaximum, 2); // the names source's count
        QCOMPARE(page->statusText(), QStringLiteral("Selected: 0 / 2"));
        QVERIFY(f.button(EmployeeListNode::EmployeeNames, "bsSkinSpeedButtonFind")->isEnabled());
    }

    // A change of node while the names load lets messages run stops it.
    void namesLoadStoppedByChangeOfNode_data() { TestDatabases::addEngineRows(); }
    void namesLoadStoppedByChangeOfNode()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        {
            // One transaction holds the 400 inserts, which is much quicker than a commit for each
            // row. The block closes the session before the lists start to read.
            SqlSession session(cs);
            QVERIFY(session.begin());
            for (int id = 1; id <= 400; ++id)
                QVERIFY(session
                            .exec("INSERT INTO EmployeeNames (UserID, FullName) VALUES (?, ?)",
                                  {id, QStringLiteral("Name %1").arg(id)})
                            .ok());
            QVERIFY(session.commit());
        }
        Lists f(cs);
        // Batches of 20 split the 400 names into 20 steps, which leaves the load many points at
        // which it can be stopped. It has to be set before the load starts.
        f.lists.namesLoadBatchSize = 20;
        EmployeeListModel& rows = f.lists.VirtualStringTreeNames().rows();
        bool posted = false;
        // The first batch triggers the change of node, and the exchange on posted keeps later
        // batches from posting it again.
        connect(&rows, &QAbstractItemModel::rowsInserted, this, [&] {
            if (std::exchange(posted, true))
                return;
            // The change is posted, not made here: a direct call would run inside the model's
            // insert signal. The zero timer fires when the load next lets messages run, which is
            // the moment under test.
            QTimer::singleShot(0, this, [&] { f.lists.nodeSelected(EmployeeListNode::TemplatesBackup, 0); });
        });
        f.show(EmployeeListNode::EmployeeNames);
        // Shows that a batch did arrive; without it the checks below would say nothing about
        // stopping.
        QVERIFY(posted);
        // How many batches get in before the timer fires is left open, so only the limits are
        // checked: some rows loaded, but not all 400.
        QVERIFY2(rows.count() > 0 && rows.count() < 400, qPrintable(QString::number(rows.count())));
        QVERIFY(!f.frame.gaugeVisible);
        // The rows loaded so far stay in the list, and the status text counts those, not the 400
        // in the database.
        QCOMPARE(f.lists.employeeNamesPage()->statusText(), QStringLiteral("Selected: 0 / %1").arg(rows.count()));
        // A stopped load has to clean up like a finished one: the gauge is hidden and the loader
        // no longer reports that it is loading.
        QVERIFY(!f.lists.namesLoader().isLoading());
    }

    // While the names load lets messages run, the list takes no command: the
    // operator's clicks on the tool bar, a header or a row do nothing until
    // the list has loaded; then the commands work again.
    void namesListTakesNoCommandWhileLoading_data() { TestDatabases::addEngineRows(); }
    void namesListTakesNoCommandWhileLoading()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        {
            SqlSession session(cs);
            QVERIFY(session.begin());
            // The names run against the IDs: employee 1 is "Name 120" and employee 120 is "Name
            // 1". A sort by name therefore visibly changes the first row.
            for (int id = 1; id <= 120; ++id)
                QVERIFY(session
                            .exec("INSERT INTO EmployeeNames (UserID, FullName) VALUES (?, ?)",
                                  {id, QStringLiteral("Name %1").arg(121 - id)})
                            .ok());
            QVERIFY(session.commit());
        }
        Lists f(cs);
        // 120 names in batches of 50 arrive as 50, 50 and 20, so the handler below runs three
        // times during the load.
        f.lists.namesLoadBatchSize = 50;
        EmployeeListView& list = f.lists.VirtualStringTreeNames();
        EmployeeListPage* page = f.lists.employeeNamesPage();
        // The header and row gestures below are real mouse and key events, so the page must be
        // visible and laid out.
        showPage(f.window, page);
        int opened = 0;
        f.lists.openRecordEditor = [&](EmployeeListView&, int) { ++opened; };
        QStringList duringLoad;
        // The operator's gestures are made from inside the insert signal, at a time when the load
        // is certainly under way.
        connect(&list.rows(), &QAbstractItemModel::rowsInserted, this, [&] {
            // Leaves insertions outside a load alone, so that the checks hold for the load only.
            if (!f.lists.namesLoader().isLoading())
                return;
            duringLoad << QString::number(list.rows().count());
            // QVERIFY returns from this lambda only. A failure here is still recorded and fails
            // the test, but the load goes on.
            QVERIFY(!page->commandsEnabled());
            for (const char* name : {"bsSkinSpeedButtonSelectAll", "bsSkinSpeedButtonRefresh",
                                     "bsSkinSpeedButtonFunctions", "bsSkinSpeedButtonFind"})
                QVERIFY2(!f.button(EmployeeListNode::EmployeeNames, name)->isEnabled(), name);
            f.button(EmployeeListNode::EmployeeNames, "bsSkinSpeedButtonSelectAll")->click();
            // The click lands 5 pixels inside the ID column's header, which on a loaded list would
            // sort by that column.
            QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {},
                              QPoint(list.header()->sectionViewportPosition(ColEmployeeID) + 5, 5));
            // A row is focused first, so that the key has a row to open; if nothing opens, the
            // cause is the load and not a missing row.
            list.focusRow(0);
            QTest::keyClick(&list, Qt::Key_Return, Qt::ControlModifier);
        });
        f.show(EmployeeListNode::EmployeeNames);
        // The running totals after each batch. They also prove that the handler ran, since
        // otherwise the checks that nothing happened would pass without any gesture made.
        QCOMPARE(duringLoad, (QStringList{"50", "100", "120"}));
        QCOMPARE(list.rows().CountSelected(), 0);
        // -1 means that no column is sorted.
        QCOMPARE(list.rows().sortColumn(), -1);
        QCOMPARE(opened, 0);

        // The same gestures are repeated after the load and must work now. This shows that they
        // were aimed correctly and that the load alone had held them back.
        QVERIFY(page->commandsEnabled());
        QVERIFY(f.button(EmployeeListNode::EmployeeNames, "bsSkinSpeedButtonSelectAll")->isEnabled());
        f.button(EmployeeListNode::EmployeeNames, "bsSkinSpeedButtonSelectAll")->click();
        QCOMPARE(list.rows().CountSelected(), 120);
        QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {},
                          QPoint(list.header()->sectionViewportPosition(ColEmployeeName) + 5, 5));
        // The cast gives both sides the same type, which QCOMPARE needs.
        QCOMPARE(list.rows().sortColumn(), int(ColEmployeeName));
        // The first row by name is employee 120, who stood last in order of ID.
        QCOMPARE(list.rows().row(0).Name, QStringLiteral("Name 1"));
        list.focusRow(0);
        QTest::keyClick(&list, Qt::Key_Return, Qt::ControlModifier);
        // One opening in all: the three key presses during the load were dropped, not kept for
        // later.
        QCOMPARE(opened, 1);
    }

    void selectionCommandsAndMenuEnabling_data() { TestDatabases::addEngineRows(); }
    void selectionCommandsAndMenuEnabling()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // The IDs go in out of order, so the lowest and highest cannot simply be the first and
        // last inserted. Employee 30 is on machine 3 and must not appear on the page of machine 4,
        // which leaves five rows.
        for (int id : {25, 5, 12, 20, 15})
            QVERIFY(addTemplate(cs, id, 4, kT1));
        QVERIFY(addTemplate(cs, 30, 3, kT1));
        Lists f(cs);
        f.show(EmployeeListNode::Machine, 4);
        EmployeeListView& list = f.lists.VSTMachineEmployees();
        EmployeeListPage* page = f.lists.machineTemplatesPage();
        QCOMPARE(list.rows().count(), 5);
        QCOMPARE(f.lists.ActiveEmployeeList(), &list);
        QCOMPARE(page->statusText(), QStringLiteral("Selected: 0 / 5"));
        QAction* upload = f.item("UploadSelectedTemplates1");
        QAction* reEnroll = f.item("EnrollSelected1");
        QAction* importFile = f.item("ImportTemplatesfromFile1");
        // Uploading needs a selection, while importing from a file does not.
        QVERIFY(!upload->isEnabled());
        QVERIFY(importFile->isEnabled());

        f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonSelectAll")->click();
        QCOMPARE(page->statusText(), QStringLiteral("Selected: 5 / 5 (ALL)"));
        QVERIFY(upload->isEnabled());
        // Re-enrolling takes exactly one employee: the item is off with five selected, on with one
        // and off again with two, while upload is on in all three cases.
        QVERIFY(!reEnroll->isEnabled());
        f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonUnselectAll")->click();
        QCOMPARE(page->statusText(), QStringLiteral("Selected: 0 / 5"));
        QVERIFY(!upload->isEnabled());
        // One box ticked by the operator.
        list.model()->setData(list.model()->index(1, ColEmployeeName), Qt::Checked, Qt::CheckStateRole);
        // The box is ticked through the model, without a tool bar command, and the status text and
        // menu still have to follow.
        QCOMPARE(page->statusText(), QStringLiteral("Selected: 1 / 5"));
        QVERIFY(reEnroll->isEnabled());
        QVERIFY(upload->isEnabled());
        // One selected row is enough for each of these.
        for (const char* name : {"Authority1", "TimeZone1", "RejectThreshold1", "RemoveSelectedTemplatesfromMachines1",
                                 "RemoveSelectedTemplatesfromBackup1", "UploadSelectedNamesHP4K1",
                                 "RegisterEmployeeMessage1", "RemoveEmployeeMessages1", "ExportTemplatestoFile1"})
            QVERIFY2(f.item(name)->isEnabled(), name);
        // A second box makes the selection too large for re-enrolling.
        list.model()->setData(list.model()->index(2, ColEmployeeName), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(!reEnroll->isEnabled());
        QVERIFY(upload->isEnabled());
        // Two of five were ticked, so the inverse leaves three.
        f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonInverseSelection")->click();
        QCOMPARE(page->statusText(), QStringLiteral("Selected: 3 / 5"));
        QVERIFY(f.item("EnrollNewEmployee1")->isEnabled());
        QVERIFY(f.item("ClearALLEmployeeMessages1")->isEnabled());

        // Select Range: the dialog is preset with the lowest and highest IDs.
        QList<QPair<int, int>> presets;
        // The last field decides about rows selected before: false adds the range to them, true
        // drops them first.
        std::optional<UserIdRange> answer = UserIdRange{10, 20, false};
        // Stands in for the dialog and keeps the values it was preset with. It reads answer when
        // called, so the test changes the reply by assigning to that variable before the next
        // click.
        f.lists.askUserIDRange = [&](int from, int to) {
            presets << qMakePair(from, to);
            return answer;
        };
        f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonUnselectAll")->click();
        // The last row is ticked as the earlier selection. Its pair is read back from the list
        // because the test does not assume which employee stands there.
        list.rows().setChecked(list.rows().count() - 1, true);
        const QString lastPair = list.rows().CollectSelectedRows().first();
        f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonSelectRange")->click();
        // The presets come from all rows, 5 to 25, not from the single ticked one.
        QCOMPARE(presets, (QList<QPair<int, int>>{{5, 25}}));
        f.lists.CollectSelectedRows(&list);
        // Both ends of 10 to 20 count, so 20 is in and 5 and 25 are out.
        QStringList expected{"12,4", "20,4", "15,4"};
        // The ticked row adds a fourth pair only if it lies outside the range. If it is "25,4"
        // four pairs are expected, and if it is "15,4" three.
        if (!expected.contains(lastPair))
            expected << lastPair;
        QCOMPARE(sorted(f.lists.SelectedPairs), sorted(expected));
        // Now the earlier selection is dropped, and only the three pairs of the range remain
        // whatever the last row was.
        answer = UserIdRange{10, 20, true};
        f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonSelectRange")->click();
        f.lists.CollectSelectedRows(&list);
        QCOMPARE(sorted(f.lists.SelectedPairs), (QStringList{"12,4", "15,4", "20,4"}));
        // An empty answer means that the dialog was cancelled. All five rows are selected first,
        // so that a change would show.
        answer.reset();
        f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonSelectAll")->click();
        f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonSelectRange")->click();
        QCOMPARE(f.lists.CountSelected(&list), 5); // cancelled: nothing changed

        // Reduces the five selected rows to one and focuses it.
        QVERIFY(f.lists.SelectOnlyUser(&list, 20));
        QCOMPARE(list.rows().row(list.focusedRow()).UserID, QStringLiteral("20"));
        QCOMPARE(f.lists.CountSelected(&list), 1);
        // An unknown ID gives false and leaves the selection of employee 20 as it was.
        QVERIFY(!f.lists.SelectOnlyUser(&list, 99));
        QCOMPARE(f.lists.CountSelected(&list), 1);

        // An empty list offers no range.
        presets.clear();
        // Machine 77 has no templates, so there is no lowest or highest ID to preset. SelectRange
        // is called directly, which tests its own guard and not the state of the button.
        f.show(EmployeeListNode::Machine, 77);
        f.lists.SelectRange(&list);
        QVERIFY(presets.isEmpty());
        QCOMPARE(page->statusText(), QStringLiteral("No Records"));
    }

    void menuVisibilityByNode_data()
    {
        // The node travels as an int and is cast back in the test, so the enum need not be known
        // to Qt's meta type system.
        QTest::addColumn<int>("node");
        QTest::addColumn<QStringList>("hidden");
        // Hidden for the two nodes that list names without regard to templates or only employees
        // who have none. RegisterEmployeeMessage1 and RemoveEmployeeMessages1 are not listed,
        // because the test reads each action's own visible flag and theirs stays set.
        const QStringList valueItems{"N1",
                                     "Authority1",
                                     "TimeZone1",
                                     "RejectThreshold1",
                                     "N3",
                                     "RemoveSelectedTemplatesfromMachines1",
                                     "RemoveSelectedTemplatesfromBackup1",
                                     "N4",
                                     "UploadSelectedNamesHP4K1",
                                     "EmployeePopUpMessageHP4K1"};
        // Hidden for the three names nodes, Enrolled included.
        const QStringList fileItems{"N2", "N5", "ExportTemplatestoFile1", "ImportTemplatesfromFile1"};
        QTest::newRow("Templates Database") << int(EmployeeListNode::TemplatesBackup) << QStringList{};
        QTest::newRow("machine") << int(EmployeeListNode::Machine) << QStringList{};
        QTest::newRow("Enrolled") << int(EmployeeListNode::Enrolled)
                                  << (QStringList{"ClearALLEmployeeMessages1"} + fileItems);
        QTest::newRow("Employee Names") << int(EmployeeListNode::EmployeeNames)
                                        << (valueItems + QStringList{"ClearALLEmployeeMessages1"} + fileItems);
        QTest::newRow("Not Enrolled") << int(EmployeeListNode::NotEnrolled)
                                      << (valueItems + QStringList{"ClearALLEmployeeMessages1"} + fileItems);
    }
    void menuVisibilityByNode()
    {
        QFETCH(int, node);
        QFETCH(QStringList, hidden);
        Lists f(QString{});
        f.lists.nodeSelected(EmployeeListNode(node), 0);
        EmployeeFunctionMenu& menu = f.lists.functionMenu();
        // The menu sets its visibility when it is about to show. Emitting the signal by hand runs
        // that step without opening a popup, which would wait for the operator.
        emit menu.aboutToShow();
        QStringList actual;
        QStringList entries;
        // A lambda cannot name itself, so it is handed itself as the first argument in order to go
        // down into submenus. An entry is noted before its children, which gives the order seen in
        // the list below.
        const auto walk = [&](auto&& self, QMenu* m) -> void {
            for (QAction* a : m->actions()) {
                entries << a->objectName();
                if (!a->isVisible())
                    actual << a->objectName();
                // The levels below Authority1 are left out of the walk and checked by their
                // captions at the end.
                if (a->menu() && a->objectName() != "Authority1")
                    self(self, a->menu());
            }
        };
        walk(walk, &menu);
        // Which items are hidden is compared without order, whereas the full list of entries below
        // is compared in menu order and is the same for every node.
        QCOMPARE(sorted(actual), sorted(hidden));
        QCOMPARE(entries, (QStringList{"UploadSelectedTemplates1",
                                       "N1",
                                       "RemoteEnrollement1",
                                       "EnrollNewEmployee1",
                                       "EnrollSelected1",
                                       "N2",
                                       "Authority1",
                                       "TimeZone1",
                                       "RejectThreshold1",
                                       "N3",
                                       "RemoveSelectedTemplatesfromMachines1",
                                       "RemoveSelectedTemplatesfromBackup1",
                                       "N4",
                                       "UploadSelectedNamesHP4K1",
                                       "EmployeePopUpMessageHP4K1",
                                       "RegisterEmployeeMessage1",
                                       "RemoveEmployeeMessages1",
                                       "ClearALLEmployeeMessages1",
                                       "N5",
                                       "ExportTemplatestoFile1",
                                       "ImportTemplatesfromFile1"}));
        QStringList levels;
        for (QAction* a : f.item("Authority1")->menu()->actions())
            levels << a->text();
        QCOMPARE(levels, (QStringList{"0 - None", "1 - Service", "2 - Setup", "3 - Management", "4 - Enrollment",
                                      "5 - Security"}));
    }

    // Commands built by later work: every item reaches the command handler,
    // which does nothing until then.
    void commandsReachTheHandler()
    {
        Lists f(QString{});
        f.lists.nodeSelected(EmployeeListNode::TemplatesBackup, 0);
        QList<QPair<ListCommand, int>> ran;
        // Goes through all entries, submenus included, before a recording handler is set, so
        // nothing from this pass reaches ran.
        for (QAction* a : f.lists.functionMenu().findChildren<QAction*>())
            a->trigger(); // the placeholder does nothing
        // From here each command is noted with its level, and the order of the calls is kept for
        // the comparison at the end.
        f.lists.runCommand = [&](ListCommand command, int level) { ran << qMakePair(command, level); };
        const QList<QPair<const char*, ListCommand>> items{
            {"UploadSelectedTemplates1", ListCommand::UploadTemplates},
            {"EnrollNewEmployee1", ListCommand::EnrollNewEmployee},
            {"EnrollSelected1", ListCommand::EnrollSelected},
            {"TimeZone1", ListCommand::SetTimeZone},
            {"RejectThreshold1", ListCommand::SetRejectThreshold},
            {"RemoveSelectedTemplatesfromMachines1", ListCommand::DeleteOnline},
            {"RemoveSelectedTemplatesfromBackup1", ListCommand::DeleteOffline},
            {"UploadSelectedNamesHP4K1", ListCommand::UploadNames},
            {"RegisterEmployeeMessage1", ListCommand::RegisterMessage},
            {"RemoveEmployeeMessages1", ListCommand::RemoveMessages},
            {"ClearALLEmployeeMessages1", ListCommand::ClearAllMessages},
            {"ExportTemplatestoFile1", ListCommand::ExportTemplates},
            {"ImportTemplatesfromFile1", ListCommand::ImportTemplates},
        };
        QList<QPair<ListCommand, int>> expected;
        for (const auto& [name, command] : items) {
            f.item(name)->trigger();
            // Commands without a level of their own pass 0.
            expected << qMakePair(command, 0);
        }
        f.item("N5Security1")->trigger();
        // Only the authority entries carry a level: "5 - Security" passes 5.
        expected << qMakePair(ListCommand::SetAuthority, 5);
        // The fix button can be pressed only while the warning shows it.
        QToolButton* fix = f.button(EmployeeListNode::TemplatesBackup, "bsSkinSpeedButtonFixDuplicates");
        // This click comes before the warning is shown and must leave no entry, so the two clicks
        // together add a single FixDuplicateTemplates.
        fix->click();
        f.lists.templatesBackupPage()->showDuplicateWarning(QStringLiteral("warning"));
        fix->click();
        expected << qMakePair(ListCommand::FixDuplicateTemplates, 0);
        // The tool bar button runs the same command as the menu entry, so EnrollNewEmployee is
        // expected twice in all.
        f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonEnrollNew")->click();
        expected << qMakePair(ListCommand::EnrollNewEmployee, 0);
        // Compares order as well as content: 13 plain items, the authority level, the fix and the
        // enrolment make 16 calls, so an item that ran twice would fail too.
        QCOMPARE(ran, expected);
    }

    void findExamples_data() { TestDatabases::addEngineRows(); }
    void findExamples()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // Joanna and Hannah both contain "ann", which lets one text match several rows. Employee
        // 30 has a template but gets no name record.
        const QList<QPair<int, QString>> people{{3, "Zed"},     {12, "Mo"}, {20, "Joanna"},
                                                {21, "Hannah"}, {30, ""},   {40, "Anneli"}};
        for (const auto& [id, name] : people) {
            QVERIFY(addTemplate(cs, id, 4, kT1));
            if (!name.isEmpty())
                QVERIFY(addName(cs, id, name));
        }
        Lists f(cs);
        f.show(EmployeeListNode::Machine, 4);
        EmployeeListView& list = f.lists.VSTMachineEmployees();
        // The steps below rely on the rows being in order of ID, with 20 directly before 21 and 40
        // last, in row 5.
        list.rows().sortRows(ColEmployeeID, Qt::AscendingOrder);
        // Reads the focused row anew at each call, so it follows every search.
        const auto focusedId = [&] { return list.rows().row(list.focusedRow()).UserID; };
        ScriptedDialogs dialogs;
        // An empty answer asks again; 012 finds employee 12.
        dialogs.inputAnswers = {QString(" "), QString("012")};
        f.button(EmployeeListNode::Machine, "bsSkinSpeedButtonFind")->click();
        QCOMPARE(focusedId(), QStringLiteral("12"));
        // The text is kept as typed, with its leading zero, and not as the ID it matched.
        QCOMPARE(f.lists.FindText, QStringLiteral("012"));
        QCOMPARE(dialogs.asked.size(), 2);
        QCOMPARE(dialogs.asked.at(0).text, QStringLiteral("Enter Employee ID or Name:"));
        QCOMPARE(dialogs.asked.at(0).detail, QString());
        // The text is kept; the search starts at the focused row, which may match again.
        dialogs.asked.clear();
        // One answer for each of the three searches. The first goes from employee 12 on to Joanna,
        // the second stays on Joanna because her row is looked at again, and the third starts one
        // row lower and finds Hannah.
        dialogs.inputAnswers = {QString("ann"), QString("ann"), QString("ann")};
        f.lists.Find();
        // The earlier text is offered as the preset of the next question.
        QCOMPARE(dialogs.asked.at(0).detail, QStringLiteral("012"));
        QCOMPARE(focusedId(), QStringLiteral("20"));
        f.lists.Find();
        QCOMPARE(focusedId(), QStringLiteral("20"));
        list.focusRow(list.focusedRow() + 1);
        f.lists.Find();
        QCOMPARE(focusedId(), QStringLiteral("21"));
        // No more match from here: the message, then the search from the first row.
        dialogs.asked.clear();
        // Row 5 holds Anneli, the last row, so "Hannah" has no match from there on and is reached
        // only by starting again at the top.
        list.focusRow(5);
        dialogs.inputAnswers = {QString("Hannah"), QString("Hannah")};
        f.lists.Find();
        QCOMPARE(dialogs.messageTexts(), QStringList{"No more match of \"Hannah\" !"});
        QCOMPARE(focusedId(), QStringLiteral("21"));
        // The row without a name is found by its ID only; cancelling ends the search.
        dialogs.asked.clear();
        // The second answer stands for Cancel, after which the focus has to remain on employee 30.
        dialogs.inputAnswers = {QString("30"), std::nullopt};
        f.lists.Find();
        QCOMPARE(focusedId(), QStringLiteral("30"));
        f.lists.Find();
        QCOMPARE(focusedId(), QStringLiteral("30"));
    }

    void openingRows_data() { TestDatabases::addEngineRows(); }
    void openingRows()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // Three rows of different employees, so none is merged and rows 0 to 2 exist.
        for (int id : {5, 6, 7})
            QVERIFY(addTemplate(cs, id, 0, kT1));
        Lists f(cs);
        f.show(EmployeeListNode::TemplatesBackup);
        QList<int> opened;
        // Takes the place of the record editor and keeps the row numbers in the order in which
        // they were opened.
        f.lists.openRecordEditor = [&](EmployeeListView&, int row) { opened << row; };
        EmployeeListView& list = f.lists.VirtualStringTreeTemplatesBackup();
        showPage(f.window, f.lists.templatesBackupPage());
        // The window has to be on screen before a cell has a usable place for the mouse.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTest::keyClick(&list, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(opened.isEmpty()); // no row highlighted
        // visualRect gives viewport coordinates, which is why the clicks below go to the viewport
        // and not to the view.
        const QRect cell = list.visualRect(list.model()->index(1, ColEmployeeID));
        // A double click is a click followed by the double-click event.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        // The click and the double click together open row 1 once, not twice.
        QCOMPARE(opened, QList<int>{1});
        // Moving the focus to another row than the one clicked shows that the key opens the
        // focused row.
        list.focusRow(2);
        QTest::keyClick(&list, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(opened, (QList<int>{1, 2}));
        // The pointer image follows the focus, so row 2 carries it now.
        QCOMPARE(EmployeeListImage(
                     list.model()->data(list.model()->index(2, ColPointer), EmployeeListModel::ImageRole).toInt()),
                 EmployeeListImage::Pointer);
    }

    void enteringListFocusesFirstRow()
    {
        Lists f(QString{});
        EmployeeListView& list = f.lists.VirtualStringTreeNames();
        // The rows are put straight into the model, so no load and no database is involved.
        list.rows().appendRows({nodeData("1", "A"), nodeData("2", "B")});
        showPage(f.window, f.lists.employeeNamesPage());
        // A widget receives the keyboard focus only in an active window, so being visible is not
        // enough here.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // Rows alone bring no focused row; -1 stands for none, and only entering the list may
        // change it.
        QCOMPARE(list.focusedRow(), -1);
        // The reason given is the one Qt reports when the operator comes in with the Tab key.
        list.setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(list.focusedRow(), 0);
    }
};

// Builds the application object that the widgets need and runs the tests. The .moc include after
// it is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(EmployeeListsTest)
#include "EmployeeListsTest.moc"
