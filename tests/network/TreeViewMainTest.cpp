// The network tree against a real system database: how it is built, the
// commands of its context menu, moves, renames, navigation and the guard
// that keeps an edited page selected.
#include "base/AppContext.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "network/NetworkStore.h"
#include "network/NetworkTreeView.h"

#include "ControlByName.h"
#include "FakeDeskFrame.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Puts a row into Machine by SQL, past the tree, so a test can prepare data before RebuildTree()
// reads it. Kind -1 is a group and -2 a machine; parent 0 places the row directly under the
// Network node. With id 0 the database assigns the ID; a positive id is stored as given, which
// lets a test fix the IDs it later compares.
int addRow(const QString& cs, int parent, int kind, const QString& name, int id = 0)
{
    SqlSession session(cs);
    const qint64 newId =
        id > 0
            ? session.insert(
                QStringLiteral("INSERT INTO Machine (ID, ParentID, AType, Name, Active) VALUES (?, ?, ?, ?, 1)"),
                {id, parent, kind, name})
            : session.insert(QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active) VALUES (?, ?, ?, 1)"),
                             {parent, kind, name});
    // A failure is logged and not checked with QVERIFY, because that macro returns without a value
    // and so does not compile in a function that returns int.
    if (newId < 0)
        qWarning("insert failed: %s", qPrintable(session.errorText()));
    // An explicit id wins over the insert's own result: a call with id 7 returns 7, a call without
    // one returns the assigned ID.
    return int(id > 0 ? id : newId);
}

// Ties one template to a machine. The delete tests find the row again by UserID, since its
// MachineID is what a delete changes, so each user ID must be used once per test.
void addTemplate(const QString& cs, int userId, int machineId)
{
    ExecuteSql(cs,
               QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) "
                              "VALUES (?, ?, '00112233445566778899', 0, 0, 0)"),
               {userId, machineId});
}

// Takes direct children in display order and does not descend, so comparing the result with a list
// checks the order as well as the members.
QList<int> childIds(const QTreeWidgetItem* parent)
{
    QList<int> ids;
    for (int i = 0; i < parent->childCount(); ++i)
        ids << NetworkTreeView::tagOf(parent->child(i)).identity;
    return ids;
}

// The query has to name its column V, because that is the name read back here. Text that is not a
// number becomes 0.
int intField(const QString& cs, const QString& sql, const QVariantList& params)
{
    return ReadFirstFieldText(cs, sql, QStringLiteral("V"), params).toInt();
}

// What a modal message box does to the window under it: another window takes
// the focus, and events run (deferred deletions too).
void emulateModalBox()
{
    // The box lives on the stack and owns the line edit, so both are gone on return and the focus
    // is free to go back to the tree.
    QWidget box;
    auto* field = new QLineEdit(&box);
    box.show();
    box.activateWindow();
    field->setFocus();
    QCoreApplication::processEvents();
    // processEvents() does not deliver deferred deletions, so they are sent explicitly. Without
    // this an editor released with deleteLater() would still exist after the box, and the test
    // would miss code that touches it too late.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Qt Test calls the private slots itself: initTestCase() once, then init() and cleanup() around
// every test function and every data row of it. A slot ending in _data supplies the rows for the
// slot of the same name. Dialogs, frame and tree are therefore new for each row, while the context
// and the database helper are shared by the whole run, so each test sets the system connection
// string before it rebuilds the tree.
class TreeViewMainTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;
private slots:
    // Started once for all tests; the connection strings that the tests use are then taken from
    // this one object.
    void initTestCase() { m_dbs.start(); }
    void init();
    void cleanup();

    // A test with this data function runs once per row that the helper adds, so its body must not
    // depend on one SQL dialect.
    void rebuildInOrderWithFixedNodes_data() { TestDatabases::addEngineRows(); }
    void rebuildInOrderWithFixedNodes();
    void rebuildReportsNamesSourceFailure();
    void newNodesAddedLastAndOrderedAfterRefresh_data() { TestDatabases::addEngineRows(); }
    void newNodesAddedLastAndOrderedAfterRefresh();
    void machineSelectedCreatesSiblingsOnly_data() { TestDatabases::addEngineRows(); }
    void machineSelectedCreatesSiblingsOnly();
    void deleteGroupTakesSubtreeAndKeepsTemplates_data() { TestDatabases::addEngineRows(); }
    void deleteGroupTakesSubtreeAndKeepsTemplates();
    void deleteMachineAsksFirst_data();
    void deleteMachineAsksFirst();
    void dragRefusals_data();
    void dragRefusals();
    void acceptedMoveStoresParent_data() { TestDatabases::addEngineRows(); }
    void acceptedMoveStoresParent();
    void renameTrimsAndComparesUpperCase_data();
    void renameTrimsAndComparesUpperCase();
    void renameThroughInPlaceEditor();
    void renameOpenWhenCommandMovesSelection_data();
    void renameOpenWhenCommandMovesSelection();
    void gotoNextMachine_data();
    void gotoNextMachine();
    void guardRefusingKeepsSelection();
    void contextMenuByNodeKind_data();
    void contextMenuByNodeKind();
    void keysReachHiddenItems();
    void rightClickOpensMenuOnlyWhenSelected();

private:
    // A tree over a fresh SQLite database (for tests that are not about the engine).
    void useSqlite();
    // Searches all levels for an exact text and returns the first hit, or null if there is none.
    // Test data therefore needs distinct names, or the wrong node may be picked.
    QTreeWidgetItem* node(const QString& text) const;

    TestDatabases m_dbs;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<FakeDeskFrame> m_frame;
    // The tree is built on the frame, so it is declared last: members are destroyed in reverse
    // order, and the tree goes first even if cleanup() did not run.
    std::unique_ptr<NetworkTreeView> m_tree;
};

// The frame has to exist before the tree, whose constructor takes it. New objects per row also
// mean that logs, counters and scripted answers start afresh.
void TreeViewMainTest::init()
{
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_frame = std::make_unique<FakeDeskFrame>(ctx);
    m_tree = std::make_unique<NetworkTreeView>(*m_frame);
}

void TreeViewMainTest::cleanup()
{
    // Reverse order of init(): the tree goes while the frame it was given still exists.
    m_tree.reset();
    m_frame.reset();
    m_dialogs.reset();
}

// Sets the connection string directly, without a scoped object to put the former one back. This
// works because each test here sets its own before use, by this helper or by ScopedSystemDatabase.
void TreeViewMainTest::useSqlite()
{
    QString error;
    const QString cs = m_dbs.systemDatabase(QStringLiteral("sqlite"), &error);
    // On failure the test is marked as failed, but the return leaves this helper and not the test
    // that called it.
    QVERIFY2(!cs.isEmpty(), qPrintable(error));
    ctx->SystemConnectionString = cs;
}

QTreeWidgetItem* TreeViewMainTest::node(const QString& text) const
{
    const auto found = m_tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Checks the whole shape after a rebuild: the order of the frame calls, the fixed nodes with their
// tags, and the rows read from the database sorted below Network.
void TreeViewMainTest::rebuildInOrderWithFixedNodes()
{
    TV_SYSTEM_DATABASE(m_dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    // The rows go in with mixed IDs and kinds, so the expected order cannot come from the order of
    // insertion. M9 names group 3 as its parent and has to end up one level deeper.
    addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("G7"), 7);
    addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("M5"), 5);
    addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("G3"), 3);
    addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("M2"), 2);
    addRow(ctx->SystemConnectionString, 3, -2, QStringLiteral("M9"), 9);
    QSignalSpy selected(m_tree.get(), &NetworkTreeView::nodeSelected);
    // Selection is written to the same list as the frame calls, so the comparison below also fixes
    // when the node is selected among them.
    connect(m_tree.get(), &NetworkTreeView::nodeSelected, this, [this] { m_frame->log << QStringLiteral("page"); });

    m_tree->RebuildTree();

    // The page is selected between two "saved" entries, and the employee names are reopened after
    // the status is back to Ready. A change that moves one of these steps shows up here even if
    // the finished tree looks the same.
    QCOMPARE(m_frame->log, (QStringList{"wait:Please wait while the system retrieving machine information ...",
                                        "status:Retrieve System Information, please wait ...", "saved", "page", "saved",
                                        "status:Ready", "reopen"}));
    // A rebuild does not put the unsaved changes question itself.
    QCOMPARE(m_frame->guardCalls, 0);
    QCOMPARE(m_tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("Test Organisation"));
    QCOMPARE(NetworkTreeView::tagOf(root), (TreeNodeTag{-100, 0}));
    QCOMPARE(m_tree->selectedNode(), root);
    QCOMPARE(selected.count(), 1);
    QVERIFY(root->isExpanded());

    // Network carries identity 0, the same value that top-level rows hold in ParentID. The other
    // fixed nodes have negative tags, so they cannot collide with the positive IDs of rows.
    const QList<std::pair<QString, TreeNodeTag>> fixed{{"Network", {0, 0}},
                                                       {"Templates Database", {-3, -3}},
                                                       {"Employee Names", {-7, -7}},
                                                       {"System Settings", {-11, -11}}};
    QCOMPARE(root->childCount(), fixed.size());
    for (int i = 0; i < fixed.size(); ++i) {
        QCOMPARE(root->child(i)->text(0), fixed[i].first);
        QCOMPARE(NetworkTreeView::tagOf(root->child(i)), fixed[i].second);
        QVERIFY(!root->child(i)->icon(0).isNull());
    }
    // This node is found by position: index 2 is Employee Names in the list just checked.
    QTreeWidgetItem* names = root->child(2);
    QVERIFY(names->isExpanded());
    QCOMPARE(names->childCount(), 2);
    QCOMPARE(names->child(0)->text(0), QStringLiteral("Enrolled"));
    QCOMPARE(NetworkTreeView::tagOf(names->child(0)), (TreeNodeTag{-8, -8}));
    QCOMPARE(names->child(1)->text(0), QStringLiteral("Not Enrolled"));
    QCOMPARE(NetworkTreeView::tagOf(names->child(1)), (TreeNodeTag{-9, -9}));

    QTreeWidgetItem* network = root->child(0);
    QVERIFY(network->isExpanded());
    // Groups come before machines, and each kind is ascending: 7, 5, 3, 2 were inserted, and 3, 7
    // (groups) then 2, 5 (machines) are shown.
    QCOMPARE(childIds(network), (QList<int>{3, 7, 2, 5}));
    QCOMPARE(NetworkTreeView::tagOf(network->child(0)).kind, -1);
    QCOMPARE(NetworkTreeView::tagOf(network->child(2)).kind, -2);
    QCOMPARE(network->child(0)->text(0), QStringLiteral("G3"));
    QCOMPARE(childIds(network->child(0)), QList<int>{9});
}

// Makes the frame fail to reopen the names source. The rebuild must pass on the error text it gets
// back, in a single error box.
void TreeViewMainTest::rebuildReportsNamesSourceFailure()
{
    useSqlite();
    m_frame->reopenOk = false;
    m_frame->reopenError = QStringLiteral("no such table: Staff");
    m_tree->RebuildTree();
    QCOMPARE(m_dialogs->messageTexts(),
             QStringList{"Unable to open the Employee Names Database!\r\nError: no such table: Staff"});
    QCOMPARE(m_dialogs->asked.first().icon, MsgIcon::Error);
}

// New nodes are appended at the end of their parent, whatever their kind, and are sorted in at the
// next refresh. The test follows one group through both states.
void TreeViewMainTest::newNodesAddedLastAndOrderedAfterRefresh()
{
    TV_SYSTEM_DATABASE(m_dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    const int group = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Plant"));
    const int g1 = addRow(ctx->SystemConnectionString, group, -1, QStringLiteral("Hall A"));
    const int g2 = addRow(ctx->SystemConnectionString, group, -1, QStringLiteral("Hall B"));
    const int m1 = addRow(ctx->SystemConnectionString, group, -2, QStringLiteral("Gate"));
    m_tree->RebuildTree();
    QVERIFY(m_tree->selectNode(-1, group));
    // Drops the entries of the rebuild and the selection, so first() and last() below belong to
    // the command alone.
    m_frame->log.clear();

    m_tree->NewMachine1Click();
    QTreeWidgetItem* plant = m_tree->findNode(-1, group);
    QCOMPARE(plant->childCount(), 4);
    // The group started with two sub-groups and one machine, so the new node has index 3.
    QTreeWidgetItem* added = plant->child(3);
    const int newMachine = NetworkTreeView::tagOf(added).identity;
    QCOMPARE(NetworkTreeView::tagOf(added).kind, -2);
    // The default name is made from the new ID, so ID 5 gives "Machine 5". The test reads the ID
    // from the tag, as the engines may assign different ones.
    QCOMPARE(added->text(0), QStringLiteral("Machine %1").arg(newMachine));
    QCOMPARE(m_tree->selectedNode(), added);
    QCOMPARE(m_frame->log.first(), QStringLiteral("status:Creating new Machine, please wait ..."));
    QCOMPARE(m_frame->log.last(), QStringLiteral("status:Ready"));
    QCOMPARE(intField(ctx->SystemConnectionString, QStringLiteral("SELECT ParentID AS V FROM Machine WHERE ID=?"),
                      {newMachine}),
             group);

    // The new machine is now selected, and New Group does nothing on a machine, so the group has
    // to be selected again first.
    QVERIFY(m_tree->selectNode(-1, group));
    m_frame->log.clear();
    m_tree->NewGroup1Click();
    QCOMPARE(m_frame->log.first(), QStringLiteral("status:Creating new Group, please wait ..."));
    const int newGroup = NetworkTreeView::tagOf(m_tree->selectedNode()).identity;
    QCOMPARE(m_tree->selectedNode()->text(0), QStringLiteral("Group %1").arg(newGroup));
    // The new group stands behind the machines for now, as it was the last one added.
    QCOMPARE(childIds(m_tree->findNode(-1, group)), (QList<int>{g1, g2, m1, newMachine, newGroup}));

    m_tree->Refresh1Click();
    // After the refresh the new group has moved from fifth to third place, ahead of both machines.
    // The parent is looked up again by kind and ID, since item pointers from before a rebuild must
    // not be relied on.
    QCOMPARE(childIds(m_tree->findNode(-1, group)), (QList<int>{g1, g2, newGroup, m1, newMachine}));
    QCOMPARE(m_tree->selectedNode(), m_tree->rootNode());
}

// Machines have no children, so with a machine selected New Machine and Duplicate create a node
// beside it, in the same group, and New Group creates nothing.
void TreeViewMainTest::machineSelectedCreatesSiblingsOnly()
{
    TV_SYSTEM_DATABASE(m_dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    const int group = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Plant"));
    const int machine = addRow(ctx->SystemConnectionString, group, -2, QStringLiteral("Gate"));
    m_tree->RebuildTree();

    QVERIFY(m_tree->selectNode(-2, machine));
    m_tree->NewGroup1Click();
    QCOMPARE(m_tree->selectedNode(), m_tree->findNode(-2, machine));
    // Still the two rows inserted above, so the command wrote nothing to the database either.
    QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Machine")), 2);

    m_tree->NewMachine1Click();
    const TreeNodeTag sibling = NetworkTreeView::tagOf(m_tree->selectedNode());
    QCOMPARE(sibling.kind, -2);
    QCOMPARE(m_tree->selectedNode()->parent(), m_tree->findNode(-1, group));

    // New Machine moved the selection to the sibling; without selecting the original again that
    // one would be duplicated.
    QVERIFY(m_tree->selectNode(-2, machine));
    m_frame->log.clear();
    m_tree->DuplicateMachine1Click();
    QTreeWidgetItem* copy = m_tree->selectedNode();
    const int copyId = NetworkTreeView::tagOf(copy).identity;
    QVERIFY(copyId != machine && copyId != sibling.identity);
    // The name holds both IDs, the source first: machine 2 copied to ID 4 gives "(Copy of 2)
    // Machine 4".
    const QString copyName = QStringLiteral("(Copy of %1) Machine %2").arg(machine).arg(copyId);
    QCOMPARE(copy->text(0), copyName);
    QCOMPARE(copy->parent(), m_tree->findNode(-1, group));
    // The guard is asked before the first status text, so a refusal comes before any work is
    // announced or done.
    QCOMPARE(m_frame->log.mid(0, 2), (QStringList{"guard", "status:Duplicate Machine, please wait ..."}));
    QCOMPARE(
        ReadFirstFieldText(cs, QStringLiteral("SELECT Name FROM Machine WHERE ID=?"), QStringLiteral("Name"), {copyId}),
        copyName);
    // The source row was inserted without a port, so 3001 is not a value that this test supplied.
    QCOMPARE(
        intField(ctx->SystemConnectionString, QStringLiteral("SELECT Port AS V FROM Machine WHERE ID=?"), {copyId}),
        3001);

    // The guard refusing stops the duplicate.
    QVERIFY(m_tree->selectNode(-2, machine));
    // Set after selectNode(), because changing the selection asks the guard too and would be
    // refused.
    m_frame->guardAllows = false;
    m_tree->DuplicateMachine1Click();
    // Group, machine, sibling and the one copy make four; the refused duplicate adds no fifth row.
    QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Machine")), 4);
}

// Deleting a group removes its rows at every depth, but keeps the templates of its machines under
// a negated machine ID. The same delete is first declined and then confirmed, to show that the
// answer decides.
void TreeViewMainTest::deleteGroupTakesSubtreeAndKeepsTemplates()
{
    TV_SYSTEM_DATABASE(m_dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    // Inserted first so that it is the previous sibling of the doomed group, which is where the
    // selection should go afterwards.
    const int before = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Office"));
    // The quotes in the name must reach the question unchanged and must not upset the SQL.
    const int group = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Plant \"North\""));
    const int sub1 = addRow(ctx->SystemConnectionString, group, -1, QStringLiteral("Hall A"));
    const int sub2 = addRow(ctx->SystemConnectionString, group, -1, QStringLiteral("Hall B"));
    const int m1 = addRow(ctx->SystemConnectionString, group, -2, QStringLiteral("Gate"));
    const int m2 = addRow(ctx->SystemConnectionString, sub1, -2, QStringLiteral("Door 1"));
    const int m3 = addRow(ctx->SystemConnectionString, sub1, -2, QStringLiteral("Door 2"));
    const int other = addRow(ctx->SystemConnectionString, before, -2, QStringLiteral("Front"));
    // User ID 100 + machine ID keeps each template traceable after its MachineID has changed. The
    // template of the machine outside the group serves as the control.
    for (int machine : {m1, m2, m3, other})
        addTemplate(ctx->SystemConnectionString, 100 + machine, machine);
    m_tree->RebuildTree();
    QVERIFY(m_tree->selectNode(-1, group));
    m_frame->log.clear();

    // Answers are used up in order: No for the first Delete, Yes for the second.
    m_dialogs->messageAnswers = {MsgResult::No, MsgResult::Yes};
    m_tree->Delete1Click();
    // Four groups and four machines, all still there after No.
    QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Machine")), 8);
    m_tree->Delete1Click();

    // The counts leave out the group itself: Hall A and Hall B are the 2 sub-groups, and Gate,
    // Door 1 and Door 2 the 3 machines, two of them one level further down.
    const QString question = QStringLiteral(
        "Delete Group \"Plant \"North\"\" ?\r\n\r\nNOTE: This will Delete ALL Sub-Groups (2), Machines (3), and all "
        "user records from the backup Database.");
    QCOMPARE(m_dialogs->messageTexts(), (QStringList{question, question}));
    QCOMPARE(m_dialogs->asked.first().icon, MsgIcon::Warning);
    QCOMPARE(m_dialogs->asked.first().buttons, MsgButtons::YesNoDefaultNo);
    // These entries come from the declined run, so the status returns to Ready even when nothing
    // is deleted.
    QCOMPARE(m_frame->log.mid(0, 2),
             (QStringList{"status:Preparing to delete group, please wait ...", "status:Ready"}));
    for (int id : {group, sub1, sub2, m1, m2, m3})
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Machine WHERE ID=?"), {id}), 0);
    // Office and its machine Front are what is left.
    QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Machine")), 2);
    // A template of machine 5 now has MachineID -5: it no longer belongs to a live machine, yet
    // still tells which one it came from.
    for (int machine : {m1, m2, m3})
        QCOMPARE(intField(ctx->SystemConnectionString,
                          QStringLiteral("SELECT MachineID AS V FROM Templates WHERE UserID=?"), {100 + machine}),
                 -machine);
    QCOMPARE(intField(ctx->SystemConnectionString,
                      QStringLiteral("SELECT MachineID AS V FROM Templates WHERE UserID=?"), {100 + other}),
             other);

    // The nodes are gone from the tree as well, including a machine inside a sub-group.
    QVERIFY(!m_tree->findNode(-1, group));
    QVERIFY(!m_tree->findNode(-2, m2));
    QCOMPARE(m_tree->selectedNode(), m_tree->findNode(-1, before));
}

// Declining is run on SQLite alone; confirming is run on both engines, since that is the path that
// changes rows.
void TreeViewMainTest::deleteMachineAsksFirst_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("yes");
    QTest::newRow("sqlite yes") << "sqlite" << true;
    QTest::newRow("sqlite no") << "sqlite" << false;
    QTest::newRow("postgresql yes") << "postgresql" << true;
}

// The answer decides between two outcomes checked by the same lines. A confirmed run then goes on
// to delete a second machine, to see where the selection lands.
void TreeViewMainTest::deleteMachineAsksFirst()
{
    QFETCH(bool, yes);
    TV_SYSTEM_DATABASE(m_dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    const int group = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Plant"));
    // Below Network the order is Plant, Gate, Back, and Door 1 is the sole child of Plant. This
    // gives Gate a sibling on either side and Door 1 none.
    const int only = addRow(ctx->SystemConnectionString, group, -2, QStringLiteral("Door 1"));
    const int second = addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("Gate"));
    addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("Back"));
    addTemplate(ctx->SystemConnectionString, 7, only);
    addTemplate(ctx->SystemConnectionString, 8, second);
    m_tree->RebuildTree();

    QVERIFY(m_tree->selectNode(-2, second));
    m_dialogs->messageAnswers = {yes ? MsgResult::Yes : MsgResult::No};
    m_tree->Delete1Click();
    QCOMPARE(m_dialogs->messageTexts(), QStringList{"Delete Machine \"Gate\" ?\r\n"});
    QCOMPARE(m_dialogs->asked.first().buttons, MsgButtons::YesNoDefaultNo); // Enter keeps the machine
    QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Machine WHERE ID=?"), {second}), yes ? 0 : 1);
    // Yes negates the machine ID in the template, No leaves it as it was.
    QCOMPARE(intField(ctx->SystemConnectionString,
                      QStringLiteral("SELECT MachineID AS V FROM Templates WHERE UserID=8"), {}),
             yes ? -second : second);
    QCOMPARE(m_tree->findNode(-2, second) == nullptr, yes);
    // The rest needs a machine that has really been deleted.
    if (!yes)
        return;
    // The previous sibling, else the next one, else the parent is selected next.
    QCOMPARE(m_tree->selectedNode(), m_tree->findNode(-1, group));
    // Gate had Back after it, yet the selection went to Plant before it. Door 1 has no sibling at
    // all, so this time the parent must be selected.
    m_dialogs->messageAnswers = {MsgResult::Yes};
    QVERIFY(m_tree->selectNode(-2, only));
    m_tree->Delete1Click();
    QCOMPARE(m_tree->selectedNode(), m_tree->findNode(-1, group));
    QCOMPARE(intField(ctx->SystemConnectionString,
                      QStringLiteral("SELECT MachineID AS V FROM Templates WHERE UserID=7"), {}),
             -only);
}

// The rows use the tree built in the test: Network holds Plant, Office and Front; Plant holds Hall
// A and Gate; Hall A holds Bay 1. A move is accepted when a group or machine goes to another group
// or to Network, and the target is neither its present parent, nor itself, nor inside it.
void TreeViewMainTest::dragRefusals_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("accepted");
    // Accepting this or the next row would close a ring: Plant would hang below its own descendant
    // and be cut off from Network.
    QTest::newRow("group onto its own sub-group") << "Plant"
                                                  << "Hall A" << false;
    QTest::newRow("group onto a sub-sub-group") << "Plant"
                                                << "Bay 1" << false;
    QTest::newRow("group onto itself") << "Plant"
                                       << "Plant" << false;
    // The target is already the parent, so there would be nothing to move.
    QTest::newRow("group onto its parent") << "Hall A"
                                           << "Plant" << false;
    QTest::newRow("machine onto its parent") << "Gate"
                                             << "Plant" << false;
    // Machines and fixed nodes other than Network cannot hold rows, so they are no targets.
    QTest::newRow("machine onto a machine") << "Gate"
                                            << "Front" << false;
    QTest::newRow("machine onto a fixed node") << "Gate"
                                               << "Templates Database" << false;
    QTest::newRow("machine onto the root") << "Gate"
                                           << "Test Organisation" << false;
    // The root and the fixed nodes are not rows of the Machine table and have no parent that could
    // be stored.
    QTest::newRow("root dragged") << "Test Organisation"
                                  << "Plant" << false;
    QTest::newRow("Network dragged") << "Network"
                                     << "Plant" << false;
    QTest::newRow("fixed node dragged") << "System Settings"
                                        << "Plant" << false;
    QTest::newRow("machine to another group") << "Gate"
                                              << "Office" << true;
    // Network is the one fixed node that accepts a drop; the row then becomes a top-level one.
    QTest::newRow("machine to the Network") << "Gate"
                                            << "Network" << true;
    QTest::newRow("sub-group to another group") << "Hall A"
                                                << "Office" << true;
    // Office and Plant are both top-level, and a sibling is neither the parent nor a descendant.
    QTest::newRow("group into a sibling") << "Office"
                                          << "Plant" << true;
}

void TreeViewMainTest::dragRefusals()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(bool, accepted);
    useSqlite();
    const int plant = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Plant"));
    const int hall = addRow(ctx->SystemConnectionString, plant, -1, QStringLiteral("Hall A"));
    addRow(ctx->SystemConnectionString, hall, -1, QStringLiteral("Bay 1"));
    addRow(ctx->SystemConnectionString, plant, -2, QStringLiteral("Gate"));
    addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Office"));
    addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("Front"));
    m_tree->RebuildTree();
    // node() gives null for an unknown text, so a typing error in a data row stops the test here
    // and not inside the tree.
    QVERIFY(node(dragged) && node(target));
    QCOMPARE(m_tree->TreeViewMainDragOver(node(dragged), node(target)), accepted);
    // The drop has to repeat the check of the drag, and refuse before it asks anything. Accepted
    // drops ask a question and store the move, which acceptedMoveStoresParent() covers.
    if (!accepted) {
        QVERIFY(!m_tree->TreeViewMainDragDrop(node(dragged), node(target)));
        QVERIFY(m_dialogs->asked.isEmpty());
    }
}

// Follows a move through the question, the database and the tree, for a machine into a group and
// for a group with contents into Network.
void TreeViewMainTest::acceptedMoveStoresParent()
{
    TV_SYSTEM_DATABASE(m_dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    const int plant = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Plant"));
    const int hall = addRow(ctx->SystemConnectionString, plant, -1, QStringLiteral("Hall A"));
    const int gate = addRow(ctx->SystemConnectionString, plant, -2, QStringLiteral("Gate"));
    const int office = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Office"));
    addRow(ctx->SystemConnectionString, hall, -2, QStringLiteral("Door"));
    m_tree->RebuildTree();
    QVERIFY(m_tree->selectNode(-2, gate));
    // Reset after selectNode(), which may itself ask the guard, so the final check counts the
    // moves alone.
    m_frame->guardCalls = 0;

    // Gate is refused once and then moved; the third answer is for Hall A.
    m_dialogs->messageAnswers = {MsgResult::No, MsgResult::Yes, MsgResult::Yes};
    QVERIFY(!m_tree->TreeViewMainDragDrop(m_tree->findNode(-2, gate), m_tree->findNode(-1, office)));
    // After No the stored parent is unchanged.
    QCOMPARE(
        intField(ctx->SystemConnectionString, QStringLiteral("SELECT ParentID AS V FROM Machine WHERE ID=?"), {gate}),
        plant);
    QVERIFY(m_tree->TreeViewMainDragDrop(m_tree->findNode(-2, gate), m_tree->findNode(-1, office)));
    QVERIFY(m_tree->TreeViewMainDragDrop(m_tree->findNode(-1, hall), m_tree->networkNode()));
    // Network is called a group in the question too, as its node text is used like that of any
    // other target.
    QCOMPARE(m_dialogs->messageTexts(),
             (QStringList{"Move Machine \"Gate\" To Group \"Office\" ?", "Move Machine \"Gate\" To Group \"Office\" ?",
                          "Move Group \"Hall A\" To Group \"Network\" ?"}));

    QCOMPARE(
        intField(ctx->SystemConnectionString, QStringLiteral("SELECT ParentID AS V FROM Machine WHERE ID=?"), {gate}),
        office);
    // Network has no row of its own, so a move into it is stored as parent 0.
    QCOMPARE(
        intField(ctx->SystemConnectionString, QStringLiteral("SELECT ParentID AS V FROM Machine WHERE ID=?"), {hall}),
        0);
    QCOMPARE(m_tree->findNode(-2, gate)->parent(), m_tree->findNode(-1, office));
    QTreeWidgetItem* network = m_tree->networkNode();
    // A moved node is placed last among its new siblings, although a rebuild would put groups
    // before machines.
    QCOMPARE(network->child(network->childCount() - 1), m_tree->findNode(-1, hall));
    // Door came along with Hall A. Its own row needs no change, since it still names Hall A as
    // parent.
    QCOMPARE(m_tree->findNode(-1, hall)->childCount(), 1);
    // The moved machine stays selected, and its page is not refilled.
    QCOMPARE(m_tree->selectedNode(), m_tree->findNode(-2, gate));
    // Moving the items must not look like a change of selection: refilling the page would discard
    // what is being typed there, and asking the guard would put a needless question.
    QCOMPARE(m_frame->showNodePageCalls, 0);
    QCOMPARE(m_frame->guardCalls, 0);
}

// Typed text is trimmed first. If nothing is left, the old text stays; if it equals the old text
// in upper case, no rename is requested; otherwise the trimmed text is shown and requested.
void TreeViewMainTest::renameTrimsAndComparesUpperCase_data()
{
    QTest::addColumn<QString>("nodeText");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("requested"); // empty: nothing to store
    // Both texts are MACHINE 12 in upper case, so nothing is requested, but the node does take the
    // new spelling.
    QTest::newRow("case only") << "Machine 12"
                               << "machine 12"
                               << "machine 12"
                               << "";
    QTest::newRow("blanks around") << "Machine 12"
                                   << "  Door "
                                   << "Door"
                                   << "Door";
    // Trimming leaves an empty string, and a node may not lose its name that way.
    QTest::newRow("only blanks") << "Machine 12"
                                 << "   "
                                 << "Machine 12"
                                 << "";
    QTest::newRow("same text with blanks") << "Machine 12"
                                           << " Machine 12 "
                                           << "Machine 12"
                                           << "";
    // Semicolons and both kinds of quotes have to pass through unaltered.
    QTest::newRow("group") << "Plant"
                           << "Plant; 'West' \"Hall\""
                           << "Plant; 'West' \"Hall\""
                           << "Plant; 'West' \"Hall\"";
    // The root can be renamed as well, unlike the fixed nodes below it.
    QTest::newRow("root, non-ASCII") << "Test Organisation"
                                     << "Société Générale Ørsted"
                                     << "Société Générale Ørsted"
                                     << "Société Générale Ørsted";
}

// Calls the two edit handlers directly, so the text rules are tested without an editor, focus or
// timing. The first tells whether a node may be edited, the second takes the typed text.
void TreeViewMainTest::renameTrimsAndComparesUpperCase()
{
    QFETCH(QString, nodeText);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, requested);
    useSqlite();
    addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Plant"));
    addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("Machine 12"));
    m_tree->RebuildTree();
    QSignalSpy renames(m_tree.get(), &NetworkTreeView::renameRequested);
    QTreeWidgetItem* item = node(nodeText);
    QVERIFY(item);
    QVERIFY(m_tree->TreeViewMainEditing(item));
    m_tree->TreeViewMainEdited(item, typed);
    QCOMPARE(item->text(0), shown);
    // An empty expected text stands for no signal at all, not for a request with an empty name.
    QCOMPARE(renames.count(), requested.isEmpty() ? 0 : 1);
    if (!requested.isEmpty()) {
        QCOMPARE(renames.first().at(0).value<QTreeWidgetItem*>(), item);
        QCOMPARE(renames.first().at(1).toString(), requested);
    }
    for (const char* fixed : {"Network", "Templates Database", "Employee Names", "Enrolled", "System Settings"})
        QVERIFY2(!m_tree->TreeViewMainEditing(node(QString::fromUtf8(fixed))), fixed);
}

// Runs the same path through the real line edit: the command opens it, Return commits it, and the
// trimmed text must arrive in both the signal and the node.
void TreeViewMainTest::renameThroughInPlaceEditor()
{
    useSqlite();
    const int machine = addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("Machine 12"));
    m_tree->show();
    m_tree->RebuildTree();
    QVERIFY(m_tree->selectNode(-2, machine));
    QSignalSpy renames(m_tree.get(), &NetworkTreeView::renameRequested);
    m_tree->Rename1Click();
    // The view owns the editor and deletes it after the commit; QPointer turns null then, which
    // the wait further down relies on.
    QPointer<QLineEdit> editor = m_tree->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral(" Door "));
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit may be delivered later through the event loop, so this waits for it.
    QTRY_COMPARE(renames.count(), 1);
    QCOMPARE(renames.first().at(1).toString(), QStringLiteral("Door"));
    QCOMPARE(m_tree->findNode(-2, machine)->text(0), QStringLiteral("Door"));

    // Fixed nodes open no editor.
    QVERIFY(m_tree->selectNode(-11, -11));
    // The old editor has to be gone first, or findChild() below would find it and the check would
    // fail for the wrong reason.
    QTRY_VERIFY(editor.isNull());
    m_tree->Rename1Click();
    QVERIFY(!m_tree->findChild<QLineEdit*>());
}

void TreeViewMainTest::renameOpenWhenCommandMovesSelection_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("saveFails");
    // Four ways to leave the node times two outcomes of the save give eight rows. The toolbar
    // entry and F3 run the same command, but one by a direct call and the other by a key.
    for (const char* command : {"toolbar Goto Next Machine", "F3", "Ctrl+G", "Ctrl+M"}) {
        QTest::addRow("%s", command) << QString::fromLatin1(command) << false;
        QTest::addRow("%s, save fails with an error box", command) << QString::fromLatin1(command) << true;
    }
}

// The rename of the node being edited is handed over while that node is still
// selected and its editor is closed; only then does the command move on.
void TreeViewMainTest::renameOpenWhenCommandMovesSelection()
{
    QFETCH(QString, command);
    QFETCH(bool, saveFails);
    useSqlite();
    // Plant is the node being renamed, and Front the only machine, so it is where Goto Next
    // Machine has to land.
    const int plant = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Plant"));
    addRow(ctx->SystemConnectionString, plant, -2, QStringLiteral("Front"));
    m_tree->resize(300, 400);
    m_tree->show();
    m_tree->activateWindow();
    // Key shortcuts and keyboard focus need an active window, so the test cannot go on before
    // that.
    QVERIFY(QTest::qWaitForWindowActive(m_tree.get()));
    m_tree->RebuildTree();
    QVERIFY(m_tree->selectNode(-1, plant));
    QTreeWidgetItem* edited = m_tree->findNode(-1, plant);

    // One rename request together with the state at the moment it was sent; checked later,
    // selection and editor would already have moved on.
    struct Rename {
        QTreeWidgetItem* item;
        QString text;
        QTreeWidgetItem* selected;
        bool editorShown;
    };
    QList<Rename> renames;
    // Collects nodes selected while the editor is still visible. It has to stay empty, since the
    // rename must be finished before the selection changes.
    QList<QTreeWidgetItem*> selectedWhileEditing;
    QPointer<QLineEdit> editor;
    // False before the editor is opened, when it is hidden and after it is deleted, as the
    // QPointer is null in the first and last case.
    auto editorShown = [&editor] { return editor && editor->isVisible(); };
    connect(m_tree.get(), &NetworkTreeView::renameRequested, this, [&](QTreeWidgetItem* item, const QString& text) {
        // The state is recorded before the error box, because the box runs events that can change
        // it.
        renames.append({item, text, m_tree->selectedNode(), editorShown()});
        if (saveFails) // as the main window shows a failed save
            ShowError(QStringLiteral("Group with ID \"%1\" does not exist or its duplicated!").arg(plant));
    });
    connect(m_tree.get(), &NetworkTreeView::nodeSelected, this, [&](QTreeWidgetItem* item) {
        if (editorShown())
            selectedWhileEditing.append(item);
    });
    // While the error box is up, focus is taken away and pending deletions run. A view that
    // commits again on losing focus, or still uses the deleted editor, is caught this way.
    m_dialogs->whileShowingMessage = emulateModalBox;

    m_tree->Rename1Click();
    editor = m_tree->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("West Hall"));
    // The keys go to the window while the editor has the focus (a key sent to
    // the editor itself would be released on an editor that is gone).
    if (command == QLatin1String("F3"))
        QTest::keyClick(m_tree.get(), Qt::Key_F3);
    else if (command == QLatin1String("Ctrl+G"))
        QTest::keyClick(m_tree.get(), Qt::Key_G, Qt::ControlModifier);
    else if (command == QLatin1String("Ctrl+M"))
        QTest::keyClick(m_tree.get(), Qt::Key_M, Qt::ControlModifier);
    else
        m_tree->GotoNextMachine1Click(); // a toolbar button takes no focus from the editor
    // Lets queued work finish, so a second commit that arrives late is counted as well.
    QCoreApplication::processEvents();

    // One request in total, although the command, the closing editor and the loss of focus could
    // each cause one.
    QCOMPARE(renames.size(), 1);
    QCOMPARE(renames.first().item, edited);
    QCOMPARE(renames.first().text, QStringLiteral("West Hall"));
    QCOMPARE(renames.first().selected, edited);
    QVERIFY(!renames.first().editorShown);
    QVERIFY(selectedWhileEditing.isEmpty());
    QVERIFY(!editorShown());
    QCOMPARE(edited->text(0), QStringLiteral("West Hall"));
    // The failed save shows one box; a second one would mean that the rename was handed over
    // twice.
    QCOMPARE(m_dialogs->messageTexts().size(), saveFails ? 1 : 0);

    // The command itself went ahead, and the node it selected keeps its own text.
    QTreeWidgetItem* selected = m_tree->selectedNode();
    // Neither the open editor nor the failed save may stop the command.
    QVERIFY(selected != edited);
    const TreeNodeTag tag = NetworkTreeView::tagOf(selected);
    // New nodes are named after their ID, such as "Group 3" for ID 3; the other two commands
    // select Front.
    const QString expected = command == QLatin1String("Ctrl+G")   ? QStringLiteral("Group %1").arg(tag.identity)
                             : command == QLatin1String("Ctrl+M") ? QStringLiteral("Machine %1").arg(tag.identity)
                                                                  : QStringLiteral("Front");
    QCOMPARE(selected->text(0), expected);
    // The stored name is compared too, so text from the closed editor cannot have been written to
    // the newly selected row.
    QCOMPARE(ReadFirstFieldText(ctx->SystemConnectionString, QStringLiteral("SELECT Name FROM Machine WHERE ID=?"),
                                QStringLiteral("Name"), {tag.identity}),
             expected);
}

// The search takes the next machine below the start in display order, skips groups and fixed
// nodes, and continues from the top at the end.
void TreeViewMainTest::gotoNextMachine_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("expected");
    // Display order: Plant, Hall (collapsed), Door 1, Door 2, Front, Back.
    QTest::newRow("into a collapsed group") << "Hall"
                                            << "Door 1";
    // The start node itself does not count, or the command would stay on Door 1.
    QTest::newRow("next in the same group") << "Door 1"
                                            << "Door 2";
    QTest::newRow("out of a group") << "Door 2"
                                    << "Front";
    // Nothing follows Back but fixed nodes, so the search starts over and finds Door 1 as the
    // first machine.
    QTest::newRow("last machine wraps around") << "Back"
                                               << "Door 1";
    QTest::newRow("from the Network") << "Network"
                                      << "Door 1";
    // System Settings lies below all machines, so this wraps around too, whereas the root and
    // Network reach Door 1 by going straight down.
    QTest::newRow("from a fixed node") << "System Settings"
                                       << "Door 1";
    QTest::newRow("from the root") << "Test Organisation"
                                   << "Door 1";
}

void TreeViewMainTest::gotoNextMachine()
{
    QFETCH(QString, start);
    QFETCH(QString, expected);
    useSqlite();
    const int plant = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Plant"));
    // Front is inserted before Hall but displayed after it, because groups come first. This keeps
    // the order of insertion from passing for the order of display.
    addRow(ctx->SystemConnectionString, plant, -2, QStringLiteral("Front"));
    const int hall = addRow(ctx->SystemConnectionString, plant, -1, QStringLiteral("Hall"));
    addRow(ctx->SystemConnectionString, hall, -2, QStringLiteral("Door 1"));
    addRow(ctx->SystemConnectionString, hall, -2, QStringLiteral("Door 2"));
    addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("Back"));
    m_tree->RebuildTree();
    // Collapsed on purpose, as the machines inside are not visible and must be found all the same.
    m_tree->findNode(-1, hall)->setExpanded(false);
    QVERIFY(m_tree->selectItem(node(start)));
    m_tree->GotoNextMachine1Click();
    QCOMPARE(m_tree->selectedNode()->text(0), expected);
}

// Tries each way of leaving the node while the guard refuses, then repeats one of them with the
// guard allowing it.
void TreeViewMainTest::guardRefusingKeepsSelection()
{
    useSqlite();
    const int machine = addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("Gate"));
    m_tree->resize(300, 400);
    m_tree->show();
    // The mouse clicks need a laid-out, visible view, since visualItemRect() gives the place to
    // click.
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    m_tree->RebuildTree();
    QVERIFY(m_tree->selectNode(-2, machine));
    QSignalSpy selected(m_tree.get(), &NetworkTreeView::nodeSelected);
    // Set after the machine is selected, as that change has to pass the guard itself.
    m_frame->guardAllows = false;
    m_frame->guardCalls = 0;
    QTreeWidgetItem* gate = m_tree->findNode(-2, machine);
    QTreeWidgetItem* network = m_tree->networkNode();

    const QPoint networkPoint = m_tree->visualItemRect(network).center();
    // Left click, right click, the Up key and selectNode() each try to leave Gate and ask once,
    // which makes four questions; the Goto command finds Gate itself and asks none.
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, networkPoint);
    QTest::mouseClick(m_tree->viewport(), Qt::RightButton, {}, networkPoint);
    QTest::keyClick(m_tree.get(), Qt::Key_Up);
    QVERIFY(!m_tree->selectNode(-11, -11));
    m_tree->GotoNextMachine1Click(); // the only machine is already selected: no change, no question
    QCOMPARE(m_frame->guardCalls, 4);
    QCOMPARE(m_tree->selectedNode(), gate);
    // Current item and highlighted item are separate in Qt, so both are checked: a refused click
    // must not leave the highlight on Network.
    QCOMPARE(m_tree->selectedItems(), QList<QTreeWidgetItem*>{gate});
    QCOMPARE(selected.count(), 0);

    m_frame->guardAllows = true;
    // The same click now goes through, which proves that the guard held it back and not a wrong
    // position.
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, networkPoint);
    QCOMPARE(m_tree->selectedNode(), network);
    QCOMPARE(m_tree->selectedItems(), QList<QTreeWidgetItem*>{network});
    // One signal for one change, and none left over from the refused attempts.
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).value<QTreeWidgetItem*>(), network);
}

// Expected entries are object names in menu order. New Group is offered on Network and groups, New
// Machine on machines too, and Delete and Rename on groups and machines; Goto Next Machine and
// Refresh are there for each node.
void TreeViewMainTest::contextMenuByNodeKind_data()
{
    QTest::addColumn<QString>("nodeText");
    QTest::addColumn<bool>("functions");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("root") << "Test Organisation" << false << QStringList{"GotoNextMachine1", "N1", "Refresh1"};
    QTest::newRow("Network") << "Network" << false
                             << QStringList{"GotoNextMachine1", "N1", "NewGroup1", "NewMachine1", "N3", "Refresh1"};
    QTest::newRow("group") << "Plant" << false
                           << QStringList{"GotoNextMachine1", "N1", "NewGroup1", "NewMachine1", "N3",
                                          "Delete1",          "N4", "Refresh1",  "N5",          "Rename1"};
    QTest::newRow("machine") << "Gate" << false
                             << QStringList{"GotoNextMachine1", "N1", "NewMachine1", "N3", "Delete1", "N4",
                                            "Refresh1",         "N5", "Rename1"};
    QTest::newRow("templates") << "Templates Database" << false << QStringList{"GotoNextMachine1", "N1", "Refresh1"};
    QTest::newRow("not enrolled") << "Not Enrolled" << false << QStringList{"GotoNextMachine1", "N1", "Refresh1"};
    // The Functions entry needs both a machine node and a filled functions menu; the root row
    // after this one shows that a filled menu alone is not enough.
    QTest::newRow("machine with operations")
        << "Gate" << true << QStringList{"GotoNextMachine1", "N1", "Functions1", "N2", "NewMachine1", "N3",
                                         "Delete1",          "N4", "Refresh1",   "N5", "Rename1"};
    QTest::newRow("root with operations")
        << "Test Organisation" << true << QStringList{"GotoNextMachine1", "N1", "Refresh1"};
}

void TreeViewMainTest::contextMenuByNodeKind()
{
    QFETCH(QString, nodeText);
    QFETCH(bool, functions);
    QFETCH(QStringList, items);
    useSqlite();
    const int plant = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Plant"));
    addRow(ctx->SystemConnectionString, plant, -2, QStringLiteral("Gate"));
    m_tree->RebuildTree();
    // Has to be added before the popup handler runs, since that is when the entries are chosen.
    if (functions)
        control<QMenu>(*m_tree, "FunctionsMenu")->addAction(QStringLiteral("Sync Date/Time"));
    QVERIFY(m_tree->selectItem(node(nodeText)));
    // Calling the handler directly builds the menu for the selected node without opening it on
    // screen.
    m_tree->bsSkinPopupMenu1Popup();
    QStringList shown;
    for (QAction* action : control<QMenu>(*m_tree, "bsSkinPopupMenu1")->actions())
        shown << action->objectName();
    QCOMPARE(shown, items);

    // Duplicate Machine and Refresh/Expand All are in this list but in none of the menus above;
    // their keys have to work nonetheless.
    const QList<std::tuple<QAction*, QString, QKeySequence>> keys{
        {control<QAction>(*m_tree, "GotoNextMachine1"), "Goto Next Machine", QKeySequence(Qt::Key_F3)},
        {control<QAction>(*m_tree, "NewGroup1"), "New Group", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {control<QAction>(*m_tree, "NewMachine1"), "New Machine", QKeySequence(Qt::CTRL | Qt::Key_M)},
        {control<QAction>(*m_tree, "DuplicateMachine1"), "Duplicate Machine", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {control<QAction>(*m_tree, "Delete1"), "Delete", QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {control<QAction>(*m_tree, "Refresh1"), "Refresh", QKeySequence(Qt::Key_F5)},
        {control<QAction>(*m_tree, "RefreshExpandAll1"), "Refresh/Expand All", QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {control<QAction>(*m_tree, "Rename1"), "Rename", QKeySequence(Qt::Key_F2)}};
    for (const auto& [action, text, key] : keys) {
        QCOMPARE(action->text(), text);
        QCOMPARE(action->shortcut(), key);
        // Every key works from the tree, shown in the menu or not.
        QVERIFY(m_tree->actions().contains(action));
        // Qt does not trigger the shortcut of a disabled or hidden action, so leaving an entry out
        // of the menu must not be done by hiding its action.
        QVERIFY(action->isEnabled() && action->isVisible());
    }
}

// Presses the keys of the two commands that the menu does not show and checks their effect, where
// contextMenuByNodeKind() checks just the actions.
void TreeViewMainTest::keysReachHiddenItems()
{
    useSqlite();
    const int machine = addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("Gate"));
    m_tree->show();
    m_tree->activateWindow();
    // Shortcuts are matched in the active window, so the keys would have no effect earlier.
    QVERIFY(QTest::qWaitForWindowActive(m_tree.get()));
    m_tree->RebuildTree();
    QVERIFY(m_tree->selectNode(-2, machine));
    QTest::keyClick(m_tree.get(), Qt::Key_D, Qt::ControlModifier);
    // Fifteen characters reach exactly to "Mac" when the ID has one digit: "(Copy of 1) Mac". The
    // rest of the name depends on the new ID.
    QCOMPARE(m_tree->selectedNode()->text(0).left(15), QStringLiteral("(Copy of %1) Mac").arg(machine));
    QCOMPARE(CountRows(ctx->SystemConnectionString, QStringLiteral("SELECT * FROM Machine")), 2);
    QTest::keyClick(m_tree.get(), Qt::Key_F5, Qt::ShiftModifier);
    // The refresh rebuilds the tree, which leaves the root selected.
    QCOMPARE(m_tree->selectedNode(), m_tree->rootNode());
}

// A right click selects the node under the mouse first, and the menu belongs to that node. If the
// guard refuses the selection, no menu may open, as it would act on a node other than the clicked
// one.
void TreeViewMainTest::rightClickOpensMenuOnlyWhenSelected()
{
    useSqlite();
    const int machine = addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("Gate"));
    m_tree->resize(300, 400);
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    m_tree->RebuildTree();
    QVERIFY(m_tree->selectNode(-2, machine));
    // Cleared after selectNode(), so the count below covers the right click alone.
    m_frame->guardCalls = 0;
    const QPoint networkPoint = m_tree->visualItemRect(m_tree->networkNode()).center();
    // QTest::mouseClick() sends press and release but no context menu event, which normally comes
    // from the platform, so it is sent by hand after the click.
    auto rightClick = [&] {
        QTest::mouseClick(m_tree->viewport(), Qt::RightButton, {}, networkPoint);
        QContextMenuEvent event(QContextMenuEvent::Mouse, networkPoint, m_tree->viewport()->mapToGlobal(networkPoint));
        QCoreApplication::sendEvent(m_tree->viewport(), &event);
    };

    m_frame->guardAllows = false;
    rightClick();
    QVERIFY(!control<QMenu>(*m_tree, "bsSkinPopupMenu1")->isVisible());
    QCOMPARE(m_tree->selectedNode(), m_tree->findNode(-2, machine));
    // The click and the context menu event together ask one question, not two.
    QCOMPARE(m_frame->guardCalls, 1);

    m_frame->guardAllows = true;
    rightClick();
    QCOMPARE(m_tree->selectedNode(), m_tree->networkNode());
    QVERIFY(control<QMenu>(*m_tree, "bsSkinPopupMenu1")->isVisible());
    // New Group is not offered on a machine, so its presence shows that the menu was built for
    // Network and not for Gate.
    QVERIFY(control<QMenu>(*m_tree, "bsSkinPopupMenu1")->actions().contains(control<QAction>(*m_tree, "NewGroup1")));
    // The popup would otherwise stay open while cleanup() destroys the tree.
    control<QMenu>(*m_tree, "bsSkinPopupMenu1")->close();
}

// Supplies main() with the application object that widgets need. The moc file has to be included
// after it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TreeViewMainTest)
#include "TreeViewMainTest.moc"
