// The network status page: averages rounded half to even, the free share and
// its colour, the one-row rule of vSystemStatus and the near-full counts, on
// both database engines.

#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "db/MachineHealthStore.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "network/NetworkStatus.h"
#include "network/PieColours.h"
#include "network/StatusPage.h"
#include "ui/GaugePanel.h"
#include "ui/PieGauge.h"

#include "ControlByName.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

using namespace tv;
using tv::test::control;

// QtTest stores the cells of a data table by meta type, so the enum needs one before
// evaluation_data can use it as a column and evaluation can fetch it.
Q_DECLARE_METATYPE(tv::PieColour)

namespace {
// Colours are compared by their "#rrggbb" names, which also makes a failed comparison readable in
// the test log.
const QString fuchsia = PieQColor(PieColour::Fuchsia).name();
const QString red = PieQColor(PieColour::Red).name();
} // namespace

// Checks the status page from the bottom up: first the pure arithmetic of DivideRoundHalfEven,
// Evaluate and TotalsFromRows, then a whole StatusPage whose labels, panels, gauges and table are
// found by control name. A page test gets a database, fills it, and only then builds the page and
// calls ShowNetworkStatus, because the expected texts depend on the rows present at that call. The
// databases are started once, and pooled connections are closed after every test row.
class NetworkStatusTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;

    test::TestDatabases dbs;

    // A failing QVERIFY2 returns from this helper alone. The calling test is marked as failed but
    // runs on, so later mismatches may only be the result of a statement that failed here.
    void run(const QString& cs, const QString& sql, const QVariantList& params = {})
    {
        QString text;
        QVERIFY2(ExecuteSql(cs, sql, params, nullptr, &text), qPrintable(sql + QStringLiteral(": ") + text));
    }
    // Schema statements go unprepared: PostgreSQL prepares no DDL.
    void runDirect(const QString& cs, const QString& sql)
    {
        // The connection is declared before the query that uses it, so the query is destroyed
        // first.
        QString error;
        auto connection = ConnectionPool::openUnpooled(cs, &error);
        QVERIFY2(connection, qPrintable(error));
        QSqlQuery query(connection->database());
        QVERIFY2(query.exec(sql), qPrintable(sql + QStringLiteral(": ") + query.lastError().text()));
    }
    // The values are bound by position and must keep the order of the column list. The parent, the
    // name and the active flag are the same for every row, as these tests tell machines apart by
    // their numbers alone.
    void addMachine(const QString& cs, int type, int neverUpdated, int userCap, int enrolled, int logCap, int logs)
    {
        run(cs,
            QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active, NeverUpdated, UserCap, UsersEnrolled, "
                           "dlogCap, dlogsPresent) VALUES (0, ?, 'M', 1, ?, ?, ?, ?, ?)"),
            {type, neverUpdated, userCap, enrolled, logCap, logs});
    }
    // Collects the eight counter labels in a fixed order: machines, unsynchronised machines,
    // template capacity and use, log capacity and use, then the near-full counts for templates and
    // logs. The expected lists below rely on this order.
    static QStringList values(const StatusPage& page)
    {
        QStringList list;
        for (QLabel* label :
             {control<QLabel>(page, "bsSkinLabelNumberOfMachines"), control<QLabel>(page, "bsSkinLabelUnSyncMachines"),
              control<QLabel>(page, "bsSkinLabelTemplatesCapacity"), control<QLabel>(page, "bsSkinLabelUsedTemplates"),
              control<QLabel>(page, "bsSkinLabelTransCapacity"), control<QLabel>(page, "bsSkinLabelUsedTrans"),
              control<QLabel>(page, "bsSkinLabelMachinesCapFull"), control<QLabel>(page, "bsSkinLabelMachinesLogFull")})
            list << label->text();
        return list;
    }

private slots:
    void initTestCase() { dbs.start(); }
    // QtTest calls this after each data row as well as after each plain test, so no pooled
    // connection is carried from one engine's row into the next.
    void cleanup() { ClosePooledConnections(); }

    // Halves in both directions: 1850 / 4 = 462.5 goes down to the even 462, while 1854 / 4 =
    // 463.5 goes up to the even 464. Rounding halves up would fail the first row, and cutting off
    // the fraction would fail the second. The thirds show that other fractions go to the nearest
    // whole number.
    void averagesRoundHalfToEven_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("machines");
        QTest::addColumn<int>("expected");
        QTest::newRow("462.5") << qint64(1850) << qint64(4) << 462;
        QTest::newRow("463.5") << qint64(1854) << qint64(4) << 464;
        QTest::newRow("2.5") << qint64(5) << qint64(2) << 2;
        QTest::newRow("negative half") << qint64(-5) << qint64(2) << -2;
        QTest::newRow("a third") << qint64(10) << qint64(3) << 3;
        QTest::newRow("two thirds") << qint64(11) << qint64(3) << 4;
    }
    void averagesRoundHalfToEven()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, machines);
        QFETCH(int, expected);
        QCOMPARE(DivideRoundHalfEven(total, machines), expected);
    }

    // The first three columns are the totals handed to Evaluate, the rest what it must return. In
    // the worked example 462 of 500 is 92.4 %, shown as 92, and the free 38 is 7.6 %, shown as 8.
    void evaluation_data()
    {
        QTest::addColumn<int>("totalCap");
        QTest::addColumn<int>("totalUsed");
        QTest::addColumn<int>("machines");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("used");
        QTest::addColumn<QString>("usedText");
        QTest::addColumn<QString>("freeText");
        QTest::addColumn<PieColour>("colour");
        QTest::newRow("worked example") << 2000 << 1850 << 4 << 500 << 462 << " Used: 462 , 92 %"
                                        << " Free: 38 , 8 %" << PieColour::Red;
        // With no machines there is nothing to divide by, and the result is defined as nothing
        // used and 100 % free.
        QTest::newRow("empty network") << 0 << 0 << 0 << 0 << 0 << " Used: 0 , 0 %"
                                       << " Free: 0 , 100 %" << PieColour::Fuchsia;
        // The limit itself still counts as enough room: exactly 10 % free keeps the normal colour.
        QTest::newRow("exactly 10 % free") << 1000 << 900 << 1 << 1000 << 900 << " Used: 900 , 90 %"
                                           << " Free: 100 , 10 %" << PieColour::Fuchsia;
        // 99 of 1000 free is 9.9 %, which is shown as 10 % but coloured red. The colour therefore
        // has to be decided on the unrounded share, not on the number in the text.
        QTest::newRow("below 10 % free") << 1000 << 901 << 1 << 1000 << 901 << " Used: 901 , 90 %"
                                         << " Free: 99 , 10 %" << PieColour::Red;
        // More used than the capacity is not clamped: 400 - 500 leaves -100 free, which is -25 %
        // of 400.
        QTest::newRow("over capacity") << 800 << 1000 << 2 << 400 << 500 << " Used: 500 , 125 %"
                                       << " Free: -100 , -25 %" << PieColour::Red;
    }
    void evaluation()
    {
        QFETCH(int, totalCap);
        QFETCH(int, totalUsed);
        QFETCH(int, machines);
        QFETCH(int, cap);
        QFETCH(int, used);
        QFETCH(QString, usedText);
        QFETCH(QString, freeText);
        QFETCH(PieColour, colour);
        const Evaluation e = Evaluate(totalCap, totalUsed, machines);
        QCOMPARE(e.cap, cap);
        QCOMPARE(e.used, used);
        QCOMPARE(e.usedText, usedText);
        QCOMPARE(e.freeText, freeText);
        QCOMPARE(e.usedColour, colour);
    }

    // No row and two rows both give default totals. The two rows are identical on purpose:
    // duplicates are neither merged nor added up, nor is the first one taken.
    void totalsOnlyFromExactlyOneRow()
    {
        const SystemTotals row{4, 1, 2000, 1850, 3000, 100};
        QCOMPARE(TotalsFromRows({}), SystemTotals{});
        QCOMPARE(TotalsFromRows({row}), row);
        QCOMPARE(TotalsFromRows({row, row}), SystemTotals{});
    }

    // The example network: four machines, 2000 templates of which 1850 used.
    void workedExampleOnThePage_data() { test::TestDatabases::addEngineRows(); }
    // The four machines add up to template capacity 500 + 500 + 1000 + 0 = 2000 with 450 + 451 +
    // 939 + 10 = 1850 used, and to log capacity 2000 with 900 + 901 + 10 + 0 = 1811 used. The
    // group row would change every total and both near-full counts if it were included.
    void workedExampleOnThePage()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        addMachine(cs, -2, 1, 500, 450, 1000, 900); // exactly 90 %: neither is near full
        addMachine(cs, -2, 1, 500, 451, 1000, 901); // both just above 90 %
        addMachine(cs, -2, 0, 1000, 939, 0, 10);    // templates near full; no log capacity
        addMachine(cs, -2, 0, 0, 10, 0, 0);         // no capacity never counts
        addMachine(cs, -1, 1, 100, 100, 100, 100);  // a group counts nowhere

        StatusPage page(ctx);
        page.ShowNetworkStatus();
        // Two machines are near full on templates, at 451 / 500 = 90.2 % and 939 / 1000 = 93.9 %,
        // and one on logs, at 901 / 1000 = 90.1 %.
        QCOMPARE(values(page), (QStringList{"4", "2", "2000", "1850", "2000", "1811", "2", "1"}));
        QCOMPARE(control<GaugePanel>(page, "PanelUsed1")->text(), QStringLiteral(" Used: 462 , 92 %"));
        QCOMPARE(control<GaugePanel>(page, "PanelFree1")->text(), QStringLiteral(" Free: 38 , 8 %"));
        // The gauge shows the average machine, not the network: its maximum is 2000 / 4 and its
        // progress the rounded 1850 / 4.
        QCOMPARE(control<PieGauge>(page, "GaugeSystemTemplates")->maximum(), 500);
        QCOMPARE(control<PieGauge>(page, "GaugeSystemTemplates")->progress(), 462);
        QCOMPARE(control<PieGauge>(page, "GaugeSystemTemplates")->foreColor().name(), red);
        QCOMPARE(control<GaugePanel>(page, "PanelUsed1")->colour().name(), red);
        // 1811 / 4 = 452.75 gives 453 of 500: 9.4 % free.
        QCOMPARE(control<GaugePanel>(page, "PanelUsed2")->text(), QStringLiteral(" Used: 453 , 91 %"));
        QCOMPARE(control<GaugePanel>(page, "PanelFree2")->text(), QStringLiteral(" Free: 47 , 9 %"));
        QCOMPARE(control<PieGauge>(page, "GaugeSystemLogs")->foreColor().name(), red);
    }

    // Each engine runs both cases, so the engine column is filled here instead of through
    // addEngineRows.
    void unexpectedStatusRows_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("twoRows");
        for (const char* engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s/empty network", engine) << QString::fromLatin1(engine) << false;
            QTest::addRow("%s/two status rows", engine) << QString::fromLatin1(engine) << true;
        }
    }
    void unexpectedStatusRows()
    {
        QFETCH(bool, twoRows);
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        // The near-full counts do not come from vSystemStatus. With the doubled view the totals
        // drop to zero, yet the one machine, at 480 / 500 = 96 % and 950 / 1000 = 95 %, is still
        // counted in both.
        QString full = QStringLiteral("0");
        if (twoRows) {
            addMachine(cs, -2, 1, 500, 480, 1000, 950);
            full = QStringLiteral("1");
            runDirect(cs, QStringLiteral("DROP VIEW vSystemStatus"));
            // UNION ALL keeps both identical rows; a plain UNION would merge them into one, and
            // the page would accept it as a valid status.
            runDirect(cs, QStringLiteral(
                              "CREATE VIEW vSystemStatus AS SELECT 1 AS NumberOfMachines, 1 AS total_NeverUpdated, "
                              "500 AS total_UserCap, 480 AS total_UsersEnrolled, 1000 AS total_dlogCap, "
                              "950 AS total_dlogsPresent UNION ALL SELECT 1, 1, 500, 480, 1000, 950"));
        }

        StatusPage page(ctx);
        // Starting from red proves that the page sets the normal colour again, rather than merely
        // leaving a fresh panel as it was.
        control<GaugePanel>(page, "PanelUsed1")->setColour(PieQColor(PieColour::Red));
        page.ShowNetworkStatus();
        QCOMPARE(values(page), (QStringList{"0", "0", "0", "0", "0", "0", full, full}));
        for (GaugePanel* used : {control<GaugePanel>(page, "PanelUsed1"), control<GaugePanel>(page, "PanelUsed2")}) {
            QCOMPARE(used->text(), QStringLiteral(" Used: 0 , 0 %"));
            QCOMPARE(used->colour().name(), fuchsia);
        }
        QCOMPARE(control<GaugePanel>(page, "PanelFree1")->text(), QStringLiteral(" Free: 0 , 100 %"));
        QCOMPARE(control<GaugePanel>(page, "PanelFree2")->text(), QStringLiteral(" Free: 0 , 100 %"));
        // A capacity of zero must reach the gauges without a division by zero, so the fraction is
        // checked to be 0.
        QCOMPARE(control<PieGauge>(page, "GaugeSystemTemplates")->maximum(), 0);
        QCOMPARE(control<PieGauge>(page, "GaugeSystemLogs")->fraction(), 0.0);
    }

    // The health the runs recorded, one row per machine, the ones with a
    // problem in red: never reached, failing three times, a drifted clock, a
    // nearly full log, and a healthy machine.
    void machineHealthFromTheRunsRecords_data() { test::TestDatabases::addEngineRows(); }
    void machineHealthFromTheRunsRecords()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        // The position in this list is used throughout: as the index into ids and, further down,
        // as the table row. "Never" gets no contact and no reading at all.
        const QStringList names{"Never", "Failing", "Drift", "Full", "Fine"};
        QList<int> ids;
        for (const QString& name : names)
            ids << int(SqlSession(cs).insert(
                QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active) VALUES (0, -2, ?, 1)"), {name}));
        const QDateTime now = QDateTime::currentDateTime();
        const QString info = QStringLiteral("Get Machine Information");
        QString error;
        // Three failed contacts with the same error make up the run of failures that the table
        // reports.
        for (int i = 0; i < 3; ++i)
            QVERIFY(RecordMachineContact(cs, {ids[1], now, info, false, QStringLiteral("refused"), {}, false}, &error));
        for (int i = 2; i <= 4; ++i)
            QVERIFY2(RecordMachineContact(cs, {ids[i], now, info, true, {}, {}, false}, &error), qPrintable(error));
        // The last three numbers are the records present, the log capacity and the clock
        // difference in seconds. Differences of 2 and -1 seconds must not be reported as a
        // problem.
        QVERIFY(RecordTerminalReading(cs, {ids[2], now, 10, 5000, 3600}, &error));
        QVERIFY(RecordTerminalReading(cs, {ids[3], now, 4750, 5000, 2}, &error));
        QVERIFY(RecordTerminalReading(cs, {ids[4], now, 0, 5000, -1}, &error));

        StatusPage page(ctx);
        page.ShowNetworkStatus();
        auto* table = control<QTableWidget>(page, "TableMachineHealth");
        // Checked before any cell is read, because item() returns a null pointer for a row that
        // does not exist.
        QCOMPARE(table->rowCount(), 5);
        const auto cell = [&](int row, int column) { return table->item(row, column)->text(); };
        QCOMPARE(cell(0, 1), QStringLiteral("never"));
        QCOMPARE(cell(0, 4), QStringLiteral("never reached"));
        // Failed attempts do not count as having reached the machine, so both problems apply and
        // are joined by a semicolon.
        QCOMPARE(cell(1, 4), QStringLiteral("never reached; 3 runs in a row failed"));
        QCOMPARE(table->item(1, 4)->toolTip(), QStringLiteral("Last error: refused"));
        QCOMPARE(cell(2, 3), QStringLiteral("+3600 s"));
        QCOMPARE(cell(2, 4), QStringLiteral("clock off by +3600 s"));
        QCOMPARE(cell(3, 2), QStringLiteral("4750 / 5000 (95 %)"));
        QCOMPARE(cell(3, 4), QStringLiteral("log 95 % full"));
        // The text before the bracket depends on the current time, so only the ending is compared.
        QVERIFY(cell(4, 1).endsWith(QStringLiteral(" (Get Machine Information)")));
        QCOMPARE(cell(4, 3), QStringLiteral("-1 s"));
        QCOMPARE(cell(4, 4), QStringLiteral("OK"));
        // Compares in both directions: the first four names must be red, and the healthy machine's
        // must not be.
        for (int row = 0; row < 5; ++row)
            QCOMPARE(table->item(row, 0)->foreground().color().name() == red, row < 4);
    }

    void failingDatabaseShowsZeros()
    {
        // SQLite creates a missing file but not a missing folder, so opening this database fails
        // and the page has to show its empty state.
        ctx->SystemConnectionString =
            QStringLiteral("Provider=SQLite;Data Source=") + dbs.folder() + QStringLiteral("/missing/none.db");
        StatusPage page(ctx);
        page.ShowNetworkStatus();
        QCOMPARE(values(page), (QStringList{"0", "0", "0", "0", "0", "0", "0", "0"}));
        QCOMPARE(control<GaugePanel>(page, "PanelFree1")->text(), QStringLiteral(" Free: 0 , 100 %"));
    }
};

// The page is made of widgets, which need the QApplication that this macro creates.
QTEST_MAIN(NetworkStatusTest)
#include "NetworkStatusTest.moc"
