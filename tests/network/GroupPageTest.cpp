// The group page: the list of a group's rows with their columns, the
// "Parent.." row, the check boxes and their buttons, and double-click navigation.
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "network/GroupPage.h"
#include "network/NetworkTreeView.h"

#include "ControlByName.h"
#include "FakeDeskFrame.h"
#include "ScriptedDialogs.h"
#include "TestDatabases.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Adds one active Machine row and returns its ID, or a negative number after a warning when the
// insert fails. Kind -1 is a group and -2 a machine; parent 0 puts the row at the top level. The
// defaults describe an Ethernet terminal.
int addRow(const QString& cs, int parent, int kind, const QString& name, int connectionType = 3,
           const QString& host = QString(), int port = 3001, int comPort = 0, int baudRate = 4, int reader = 1)
{
    SqlSession session(cs);
    // The values are bound and not pasted into the statement, so a name with quotes and a
    // semicolon is stored as it is.
    const qint64 id = session.insert(
        QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active, ConnectionType, Host, Port, ComPort, "
                       "BaudRate, ReaderID) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"),
        {parent, kind, name, connectionType, host, port, comPort, baudRate, reader});
    if (id < 0)
        qWarning("insert failed: %s", qPrintable(session.errorText()));
    return int(id);
}

// The image column lies before ColName and is left out, so a row gives nine texts for the ten
// columns of the list.
QStringList rowTexts(const QTreeWidgetItem* row)
{
    QStringList texts;
    for (int column = GroupPage::ColName; column < GroupPage::ColumnCount; ++column)
        texts << row->text(column);
    return texts;
}

} // namespace

class GroupPageTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;
private slots:
    // Qt Test runs this once before the other slots, so the database support is started before a
    // test asks it for a database.
    void initTestCase() { m_dbs.start(); }
    void columnsInOrder();
    void listsGroupWithParentRow_data() { TestDatabases::addEngineRows(); }
    void listsGroupWithParentRow();
    void selectionButtons();
    void doubleClickNavigates();

private:
    // Makes a database on the given engine, points the context at it and fills it with one small
    // network. The tests call it after creating the page, so the page has to take the connection
    // string when it is filled, not when it is made.
    void buildNetwork(const QString& engine);

    TestDatabases m_dbs;
    // IDs of the rows from the latest buildNetwork call. The database assigns them, so expected
    // texts and tags are built from these members and not from fixed numbers.
    int m_plant = 0, m_hall = 0, m_gate = 0, m_udp = 0, m_dial = 0, m_front = 0;
};

void GroupPageTest::buildNetwork(const QString& engine)
{
    QString error;
    const QString cs = m_dbs.systemDatabase(engine, &error);
    QVERIFY2(!cs.isEmpty(), qPrintable(error));
    ctx->SystemConnectionString = cs;
    // Plant holds the group Hall and the machines Dock, Gate and Tor Süd. Front stands beside
    // Plant at the top level, so it must not appear in Plant's list.
    m_plant = addRow(ctx->SystemConnectionString, 0, -1, QStringLiteral("Plant"));
    // Type 4 is Ethernet (UDP). The row has an address and the port 3002 on purpose: the list is
    // expected to leave both cells empty for this type.
    m_udp =
        addRow(ctx->SystemConnectionString, m_plant, -2, QStringLiteral("Dock"), 4, QStringLiteral("10.0.0.9"), 3002);
    m_hall = addRow(ctx->SystemConnectionString, m_plant, -1, QStringLiteral("Hall \"A\"; 'B'"));
    m_gate = addRow(ctx->SystemConnectionString, m_plant, -2, QStringLiteral("Gate"), 3, QStringLiteral("192.168.1.20"),
                    3001, 0, 4, 2);
    // For dial-up, type 2, the Host column holds the telephone number. The stored port 1 is shown
    // as COM 2, since ports count from 0, and the baud code 8 as 115200.
    m_dial = addRow(ctx->SystemConnectionString, m_plant, -2, QStringLiteral("Tor Süd"), 2,
                    QStringLiteral("0049 30 1234"), 0, 1, 8, 3);
    // Type 1 is a direct connection: the stored port 7 is shown as COM 8 and the baud code 11 as
    // 921600.
    m_front = addRow(ctx->SystemConnectionString, 0, -2, QStringLiteral("Front"), 1, QString(), 0, 7, 11, 0);
}

void GroupPageTest::columnsInOrder()
{
    ScriptedDialogs dialogs;
    FakeDeskFrame frame(ctx);
    NetworkTreeView tree(frame);
    GroupPage page(frame, tree);
    QStringList titles;
    for (int column = 0; column < control<QTreeWidget>(page, "VSTNetwork")->columnCount(); ++column)
        titles << control<QTreeWidget>(page, "VSTNetwork")->headerItem()->text(column);
    QCOMPARE(titles, (QStringList{"", "Group/Machine", "Machine ID", "Reader ID", "Connection Type", "IP Address",
                                  "Port", "Com Port", "Baud Rate", "Telephone"}));
    QCOMPARE(control<QTreeWidget>(page, "VSTNetwork")->columnWidth(GroupPage::ColImage), 22);
    QCOMPARE(control<QTreeWidget>(page, "VSTNetwork")->objectName(), QStringLiteral("VSTNetwork"));
}

void GroupPageTest::listsGroupWithParentRow()
{
    QFETCH(QString, engine);
    // A computer without PostgreSQL skips this row instead of failing, and the check comes before
    // a database is asked for.
    if (engine == QLatin1String("postgresql") && !m_dbs.postgresAvailable())
        QSKIP(qPrintable(m_dbs.postgresSkipReason()));
    ScriptedDialogs dialogs;
    FakeDeskFrame frame(ctx);
    NetworkTreeView tree(frame);
    GroupPage page(frame, tree);
    buildNetwork(engine);

    page.FillGroupList(m_plant);
    QTreeWidget* list = control<QTreeWidget>(page, "VSTNetwork");
    // The "Parent.." row and the four children of Plant. Hall is expected first although Dock was
    // inserted before it, so groups stand above machines.
    QCOMPARE(list->topLevelItemCount(), 5);
    QTreeWidgetItem* parentRow = list->topLevelItem(0);
    QCOMPARE(parentRow->text(GroupPage::ColName), QStringLiteral("Parent.."));
    QVERIFY(!(parentRow->flags() & Qt::ItemIsUserCheckable));
    // Qt draws a check box as soon as an item has a check state, even if the user cannot change
    // it, so the missing flag alone would not prove that the row has no box.
    QVERIFY(!parentRow->data(GroupPage::ColName, Qt::CheckStateRole).isValid());
    // Kind 0 with identity 0 marks the "Parent.." row, as groups carry -1 and machines -2.
    QCOMPARE(GroupPage::rowData(parentRow).kind, 0);
    QCOMPARE(GroupPage::rowData(parentRow).identity, 0);

    const QList<QStringList> expected{
        {"Hall \"A\"; 'B'", "", "", "", "", "", "", "", ""},
        {"Dock", QString::number(m_udp), "1", "Ethernet (UDP)", "", "", "", "", ""},
        {"Gate", QString::number(m_gate), "2", "Ethernet", "192.168.1.20", "3001", "", "", ""},
        {"Tor Süd", QString::number(m_dial), "3", "Dial-up", "", "", "COM 2", "115200", "0049 30 1234"},
    };
    for (int i = 0; i < expected.size(); ++i) {
        // Row 0 is "Parent..", so the expected row i stands at i + 1.
        QTreeWidgetItem* row = list->topLevelItem(i + 1);
        QCOMPARE(rowTexts(row), expected[i]);
        QVERIFY(row->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(row->checkState(GroupPage::ColName), Qt::Unchecked);
        QVERIFY(!row->icon(GroupPage::ColName).isNull());
    }
    QCOMPARE(GroupPage::rowData(list->topLevelItem(1)).kind, -1);
    QCOMPARE(GroupPage::rowData(list->topLevelItem(1)).identity, m_hall);

    // The top level has no parent to go to, so the list starts at once with Plant, and Front
    // follows at row 1.
    page.FillGroupList(0);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(GroupPage::ColName), QStringLiteral("Plant"));
    QCOMPARE(rowTexts(list->topLevelItem(1)),
             (QStringList{"Front", QString::number(m_front), "0", "Direct", "", "", "COM 8", "921600", ""}));
}

void GroupPageTest::selectionButtons()
{
    ScriptedDialogs dialogs;
    FakeDeskFrame frame(ctx);
    NetworkTreeView tree(frame);
    GroupPage page(frame, tree);
    buildNetwork(QStringLiteral("sqlite"));
    page.FillGroupList(m_plant);
    // The spy starts after the list is filled, so the signals of filling are not counted.
    QSignalSpy changes(&page, &GroupPage::checksChanged);
    QTreeWidget* list = control<QTreeWidget>(page, "VSTNetwork");
    // Reads the boxes from row 1 on, since row 0 is "Parent.." and has none. The order is Hall,
    // Dock, Gate, Tor Süd.
    auto checks = [list] {
        QList<Qt::CheckState> states;
        for (int i = 1; i < list->topLevelItemCount(); ++i)
            states << list->topLevelItem(i)->checkState(GroupPage::ColName);
        return states;
    };
    using S = QList<Qt::CheckState>;

    control<QPushButton>(page, "bsSkinButtonSelectAll")->click();
    QCOMPARE(checks(), (S{Qt::Checked, Qt::Checked, Qt::Checked, Qt::Checked}));
    QVERIFY(!list->topLevelItem(0)->data(GroupPage::ColName, Qt::CheckStateRole).isValid());
    // Hall is checked as well but is a group, so it gives no machine ID: four boxes are set and
    // three IDs come back.
    QCOMPARE(page.checkedMachineIDs(), (QList<int>{m_udp, m_gate, m_dial}));

    // Row 3 is Gate. This single change is reported once, and the count is still 1 after the next
    // two buttons, so inverting and unselecting all rows are not announced by this signal.
    list->topLevelItem(3)->setCheckState(GroupPage::ColName, Qt::Unchecked);
    QCOMPARE(changes.count(), 1);
    control<QPushButton>(page, "bsSkinButtonInverseSelection")->click();
    // Gate was the one row without a check, so inverting leaves it as the one row with a check.
    QCOMPARE(checks(), (S{Qt::Unchecked, Qt::Unchecked, Qt::Checked, Qt::Unchecked}));
    QCOMPARE(page.checkedMachineIDs(), QList<int>{m_gate});
    QVERIFY(!list->topLevelItem(0)->data(GroupPage::ColName, Qt::CheckStateRole).isValid());

    control<QPushButton>(page, "bsSkinButtonUnselectAll")->click();
    QCOMPARE(checks(), (S{Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}));
    QVERIFY(page.checkedMachineIDs().isEmpty());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(control<QPushButton>(page, "bsSkinButtonSelectAll")->text(), QStringLiteral("Select All"));
    QCOMPARE(control<QPushButton>(page, "bsSkinButtonUnselectAll")->text(), QStringLiteral("Unselect All"));
    QCOMPARE(control<QPushButton>(page, "bsSkinButtonInverseSelection")->text(), QStringLiteral("Inverse Selection"));
}

void GroupPageTest::doubleClickNavigates()
{
    ScriptedDialogs dialogs;
    FakeDeskFrame frame(ctx);
    NetworkTreeView tree(frame);
    GroupPage page(frame, tree);
    buildNetwork(QStringLiteral("sqlite"));
    // The tree was made before the rows existed, so it has to be rebuilt before a node can be
    // selected.
    tree.RebuildTree();
    QVERIFY(tree.selectNode(-1, m_plant));
    page.FillGroupList(m_plant);
    QTreeWidget* list = control<QTreeWidget>(page, "VSTNetwork");

    page.VSTNetworkDblClick(list->topLevelItem(3)); // Gate
    QCOMPARE(tree.tagOf(tree.selectedNode()), (TreeNodeTag{-2, m_gate}));

    page.VSTNetworkDblClick(list->topLevelItem(0)); // Parent..
    QCOMPARE(tree.tagOf(tree.selectedNode()), (TreeNodeTag{-1, m_plant}));
    // The list still shows Plant's rows, yet the same row now leads one level higher. "Parent.."
    // goes up from the node selected in the tree: from Gate to Plant, then from Plant to the
    // network node.
    page.VSTNetworkDblClick(list->topLevelItem(0));
    QCOMPARE(tree.selectedNode(), tree.networkNode());

    // A row whose node is gone from the tree does nothing.
    delete tree.findNode(-1, m_hall);
    // Deleting the item takes it out of the tree but not out of the list. Plant is selected again
    // so that a wrong jump from Hall's row would show.
    QVERIFY(tree.selectNode(-1, m_plant));
    page.VSTNetworkDblClick(list->topLevelItem(1));
    QCOMPARE(tree.tagOf(tree.selectedNode()), (TreeNodeTag{-1, m_plant}));

    // The guard refusing keeps the tree where it is.
    frame.guardAllows = false;
    // Row 2 is Dock, whose node is still in the tree, so the refusing guard is the one thing that
    // can stop the move.
    page.VSTNetworkDblClick(list->topLevelItem(2));
    QCOMPARE(tree.tagOf(tree.selectedNode()), (TreeNodeTag{-1, m_plant}));
}

QTEST_MAIN(GroupPageTest)
#include "GroupPageTest.moc"
