// The network tree of the machine selection dialog read from table Machine on
// SQLite and PostgreSQL: order, display texts, totals and read failures.

#include "db/ConnectionPool.h"
#include "operations/MachineSelection.h"

#include "TestDatabases.h"
#include "TestNetwork.h"

#include <QtTest>

using namespace tv;

namespace {

// One line per node in tree order: indentation, kind, ID, name and the
// display texts.
void flatten(const MachineSelectionNode& node, int depth, QStringList& lines)
{
    // Two spaces per level, so Machine 7 at depth 3 is indented by six. All texts go into one
    // arg() call, which replaces them in a single pass: a "%1" inside a name would stay as it is.
    lines.append(QString(depth * 2, QLatin1Char(' '))
                 + QStringLiteral("%1 %2 %3|%4|%5|%6")
                       .arg(QString::number(node.kind), QString::number(node.id), node.name, node.ipAddress,
                            node.comPort, node.telephone));
    for (const MachineSelectionNode& child : node.children)
        flatten(child, depth + 1, lines);
}

} // namespace

class MachineSelectionTest : public QObject {
    Q_OBJECT

    test::TestDatabases dbs;

private slots:
    void initTestCase() { dbs.start(); }
    // QtTest calls this after every data row, so no pooled connection to one row's database is
    // carried into the next row.
    void cleanup() { ClosePooledConnections(); }

    void treeFollowsTheNetwork_data() { test::TestDatabases::addEngineRows(); }
    void treeFollowsTheNetwork()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QString error;
        QVERIFY2(test::WriteTestNetwork(cs, &error), qPrintable(error));

        MachineSelectionTree tree;
        QVERIFY2(LoadMachineSelectionTree(cs, tree, &error), qPrintable(error));
        QStringList lines;
        flatten(tree.root, 0, lines);
        // Under each parent the groups (kind -1) come before the machines (kind -2): Group A1
        // precedes Machine 4, and Machine 8 follows both groups. Display texts that do not apply
        // stay empty, while Machine 6 has both a port and a telephone.
        const QStringList expected{
            "0 0 Network|||",
            "  -1 1 Group A|||",
            "    -1 3 Group A1|||",
            "      -2 7 Machine 7|10.0.0.7||",
            "    -2 4 Machine 4||COM 3|",
            "    -2 6 Machine 6||COM 1|555-0100",
            "  -1 2 Group B|||",
            "    -2 5 Machine 5||COM 2|555-0199",
            "  -2 8 Machine 8|10.0.0.8||",
        };
        QCOMPARE(lines, expected);
        // Machines 4 to 8 are counted at whatever depth they stand; the three groups are not.
        QCOMPARE(tree.totalMachines, 5);
    }

    void emptyNetworkIsTheRootAlone_data() { test::TestDatabases::addEngineRows(); }
    void emptyNetworkIsTheRootAlone()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        MachineSelectionTree tree;
        QString error;
        // A table without rows is a success with an empty tree, unlike a table that cannot be
        // read.
        QVERIFY2(LoadMachineSelectionTree(cs, tree, &error), qPrintable(error));
        QCOMPARE(tree.root.name, QStringLiteral("Network"));
        QVERIFY(tree.root.children.isEmpty());
        QCOMPARE(tree.totalMachines, 0);
    }

    void unreadableTableFails_data() { test::TestDatabases::addEngineRows(); }
    void unreadableTableFails()
    {
        QFETCH(QString, engine);
        if (engine == QLatin1String("postgresql") && !dbs.postgresAvailable())
            QSKIP(qPrintable(dbs.postgresSkipReason()));
        QString error;
        // The load has to fail here, so the test takes an empty database instead of a system
        // database, and does the PostgreSQL skip itself.
        const QString cs = dbs.emptyDatabase(engine, &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));

        MachineSelectionTree tree;
        error.clear();
        QVERIFY(!LoadMachineSelectionTree(cs, tree, &error));
        // The engines word their errors differently, so only the table's name is looked for, in
        // either case.
        QVERIFY2(error.contains(QLatin1String("machine"), Qt::CaseInsensitive), qPrintable(error));
        QCOMPARE(tree.totalMachines, 0);
    }
};

QTEST_GUILESS_MAIN(MachineSelectionTest)
#include "MachineSelectionTest.moc"
