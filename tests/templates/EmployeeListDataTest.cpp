// The template and employee lists without windows, on both database engines:
// the three loads with their edge cases and hand-edited rows, the duplicate
// lists, the names load stopped or interrupted, cell texts, sorting with the
// direction flip, ticking, the search rules, the command rules and the record
// store.

#include "base/ProgressDisplay.h"
#include "db/ConnectionPool.h"
#include "db/ConnectionString.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "templates/EmployeeListCommands.h"
#include "templates/EmployeeListLoads.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/EmployeeRecordStore.h"
#include "templates/EmployeeRowOrder.h"
#include "templates/EmployeeSearch.h"

#include "EmployeeListFixture.h"
#include "ScriptedDialogs.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Three distinct templates of 18 hexadecimal digits, the length that templateValidation below
// expects to be accepted. The tests compare them as whole texts, so a replacement has to differ
// from the other two.
const QString kT1 = QStringLiteral("0A1B2C3D4E5F607182");
const QString kT2 = QStringLiteral("111111111111111111");
const QString kT3 = QStringLiteral("222222222222222222");
// Both kinds of quote, a semicolon and a comment mark: such a name comes back unchanged if it
// travels as a value, but would break a statement it was pasted into.
const QString kQuoted = QStringLiteral("Ann O'Neil; \"Nan\" --");
const QString kPolish = QStringLiteral("\u0141ukasz \u017B\u00F3\u0142\u0107");
const QString kChinese = QStringLiteral("\u674E\u5C0F\u9F8D");

// Runs schema changes outside the pool, then drops the pooled connections so
// no statement prepared before the change is reused.
void alterSchema(const QString& cs, const QStringList& statements)
{
    QString error;
    auto connection = ConnectionPool::openUnpooled(cs, &error);
    // In a helper, a failed QVERIFY2 returns from the helper alone. The test is marked as failed,
    // yet its caller goes on with the schema unchanged, so look at the first message when several
    // appear.
    QVERIFY2(connection, qPrintable(error));
    QSqlQuery query(connection->database());
    for (const QString& statement : statements)
        QVERIFY2(query.exec(statement), qPrintable(statement));
    ClosePooledConnections();
}

bool isSqlite(const QString& cs)
{
    return ResolveConnectionString(cs)->provider == DatabaseProvider::SQLite;
}

// Reads through cellText(), so it returns what the list shows and not what the row holds: an
// employee without a name appears under the ID.
QStringList column(const EmployeeListModel& model, int col)
{
    QStringList texts;
    for (int r = 0; r < model.count(); ++r)
        texts << model.cellText(r, col);
    return texts;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Keeps the calls in order as text, so a test can compare the whole course of the gauge. The
// maximum starts at -1 to tell a gauge that was not shown from one shown with 0, and shown tells
// whether a load left it standing.
struct RecordedDisplay final : ProgressDisplay {
    QStringList log;
    int maximum = -1;
    bool shown = false;
    void showGauge(int max, const QString& text) override
    {
        maximum = max;
        shown = true;
        log << QStringLiteral("gauge %1 %2").arg(max).arg(text);
    }
    void setGaugeValue(int value) override { log << QStringLiteral("value %1").arg(value); }
    void hideGauge() override
    {
        shown = false;
        log << QStringLiteral("hide");
    }
};

// The lambda holds its own copy of the hash, so a temporary may be passed. An ID that is not in it
// gives an empty string, which the lists treat as an employee without a name.
EmployeeNameLookup lookupFrom(const QHash<QString, QString>& names)
{
    return [names](const QString& id) { return names.value(id); };
}

// value() returns an empty string past the end, so the list of names may be shorter than the IDs;
// with {} every row is nameless.
std::vector<TUserNodeData> rowsOf(const QStringList& ids, const QStringList& names)
{
    std::vector<TUserNodeData> rows;
    for (int i = 0; i < ids.size(); ++i)
        rows.push_back(nodeData(ids.at(i), names.value(i)));
    return rows;
}

} // namespace

// A function ending in _data supplies the rows for the test of the same name. The tests that need
// a database make a fresh one for each row, so they don't depend on the order they run in; what
// they share is dbs, which holds the server, the temporary folder and the name counter.
class EmployeeListDataTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;

    // Employee 1 on machines 3 and 4 with an unassigned second version; 2 only
    // taken off machine 5; 3 without any template. Names with quotes and
    // letters outside Latin-1.
    void addNamesFixture(const QString& cs)
    {
        QVERIFY(addName(cs, 1, kQuoted));
        QVERIFY(addName(cs, 2, kPolish));
        QVERIFY(addName(cs, 3, kChinese));
        // The figures after the template are authority, reject threshold and time zone. The copies
        // on machines 3 and 4 are equal and count as one version; with the unassigned kT2 below,
        // employee 1 has 2 versions in 2 machines.
        QVERIFY(addTemplate(cs, 1, 3, kT1, 3, 100, 2));
        QVERIFY(addTemplate(cs, 1, 4, kT1, 3, 100, 2));
        QVERIFY(addTemplate(cs, 1, 0, kT2, 3, 100, 2));
        // A negative machine number counts as a stored version but not as a machine, so employee 2
        // shows 1 version, 0 machines and belongs to the employees not enrolled.
        QVERIFY(addTemplate(cs, 2, -5, kT3, 0, 80, 1));
    }

private slots:
    void initTestCase() { dbs.start(); }
    // Runs after each data row as well, so pooled connections to one row's database are not
    // carried into the next.
    void cleanup() { ClosePooledConnections(); }

    void machineTemplatesLoad_data() { TestDatabases::addEngineRows(); }
    void machineTemplatesLoad()
    {
        // Declares engine and cs in this function. It must stand in the test function itself,
        // because its skip and its checks leave a test by returning from the function they are
        // written in.
        TV_SYSTEM_DATABASE(dbs, cs);
        QVERIFY(addTemplate(cs, 5, 4, kT1, 3, 120, 2));
        QVERIFY(addTemplate(cs, 7, 4, kT2, 7, 100, 0));
        QVERIFY(addTemplate(cs, 9, 4, kT3, 0, 90, 1));
        // Neither this row (machine 3) nor the next (machine -4) may appear when machine 4 is
        // loaded, which is why three rows are expected from five. A filter that dropped the sign
        // would let the second one in.
        QVERIFY(addTemplate(cs, 5, 3, kT1));
        QVERIFY(addTemplate(cs, 8, -4, kT1));
        QVERIFY(addName(cs, 5, kQuoted));
        QVERIFY(addName(cs, 9, kPolish));
        TestContext ctx(cs);
        EmployeeNamesSource names(ctx);
        // The source has to be open before the load, because the lookup passed below is called for
        // names while the rows are read.
        QVERIFY(names.OpenEmployeeNamesSource().ok);

        EmployeeListModel model(EmployeeListKind::Templates);
        QVERIFY(LoadMachineTemplates(
            cs, 4, [&](const QString& id) { return names.LookupEmployeeName(id); }, model));
        QCOMPARE(model.count(), 3);
        // Fixes the order to 5, 7, 9 before whole columns are compared, so the test does not rest
        // on the order in which the database returns the rows. Employee 7 has no name and shows
        // the ID, and authority 7 has no text.
        model.sortRows(ColEmployeeID, Qt::AscendingOrder);
        QCOMPARE(column(model, ColEmployeeName), (QStringList{kQuoted, "7", kPolish}));
        QCOMPARE(column(model, 3), (QStringList{kT1, kT2, kT3}));
        QCOMPARE(column(model, 4), (QStringList{"(3) Management", "", "(0) None"}));
        QCOMPARE(column(model, 5), (QStringList{"120", "100", "90"}));
        QCOMPARE(column(model, 6), (QStringList{"2", "0", "1"}));
        for (const TUserNodeData& row : model.rows()) {
            QVERIFY(row.ID > 0);
            QCOMPARE(row.MachineID, QStringLiteral("4"));
            QCOMPARE(row.SortName, row.Name);
            QVERIFY(!row.Duplicate);
        }
        QCOMPARE(model.CountSelected(), 0);

        // A machine without rows is a successful load of nothing: the result is true and the three
        // rows from before are gone. The empty lookup is allowed here.
        QVERIFY(LoadMachineTemplates(cs, 99, {}, model));
        QCOMPARE(model.count(), 0);
    }

    void allTemplatesWithDuplicates_data() { TestDatabases::addEngineRows(); }
    void allTemplatesWithDuplicates()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // Two versions of employee 5, three of employee 9, one of 12 (two equal
        // copies) and one of 13.
        QVERIFY(addTemplate(cs, 5, 1, kT1));
        QVERIFY(addTemplate(cs, 5, 2, kT2));
        // The three rows of employee 9 differ in the reject threshold alone, and that is enough to
        // make them separate versions. Equal copies fall together, so the eight stored rows become
        // 2 + 3 + 1 + 1 = 7.
        QVERIFY(addTemplate(cs, 9, 1, kT1, 1, 100));
        QVERIFY(addTemplate(cs, 9, 2, kT1, 1, 110));
        QVERIFY(addTemplate(cs, 9, 0, kT1, 1, 120));
        QVERIFY(addTemplate(cs, 12, 1, kT3));
        QVERIFY(addTemplate(cs, 12, 2, kT3));
        QVERIFY(addTemplate(cs, 13, -2, kT3));

        EmployeeListModel model(EmployeeListKind::Templates);
        DuplicateTemplateLists duplicates;
        // An entry left from an earlier load; the comparison with 5 and 9 below fails unless the
        // load clears the lists first.
        duplicates.DuplicateEmployees << "stale";
        QVERIFY(LoadAllTemplates(cs, lookupFrom({{"5", "Eve"}}), model, duplicates));
        QCOMPARE(model.count(), 7);
        QCOMPARE(sorted(duplicates.DuplicateEmployees), (QStringList{"5", "9"}));
        // One entry for each row of a duplicate employee, two for 5 and three for 9, which gives
        // the (5) and (2) of the warning text. The part after the comma is the machine, 0 in this
        // list.
        QCOMPARE(sorted(duplicates.DuplicateRows), (QStringList{"5,0", "5,0", "9,0", "9,0", "9,0"}));
        QCOMPARE(DuplicateWarningText(duplicates),
                 QStringLiteral("WARNING: You have (5) duplicate templates for (2) Employee(s)!"));
        for (const TUserNodeData& row : model.rows()) {
            QCOMPARE(row.Duplicate, row.UserID == "5" || row.UserID == "9");
            QCOMPARE(row.MachineID, QStringLiteral("0"));
            // A row here can stand for several stored copies, as with employee 12, so it carries
            // neither a record ID nor a machine. Rows of a single machine do have both, as
            // machineTemplatesLoad checks.
            QCOMPARE(row.ID, 0);
            QCOMPARE(row.Name, row.UserID == "5" ? QStringLiteral("Eve") : QString());
        }
        // The duplicate image marks column 2 only while the duplicates are known.
        const auto image = [&](int r) {
            return EmployeeListImage(model.data(model.index(r, ColEmployeeID), EmployeeListModel::ImageRole).toInt());
        };
        QCOMPARE(image(0), EmployeeListImage::None);
        model.setDuplicateMarks(true);
        for (int r = 0; r < model.count(); ++r)
            QCOMPARE(image(r), model.row(r).Duplicate ? EmployeeListImage::DuplicateWarning : EmployeeListImage::Plain);
    }

    void allTemplatesEmptyOrUnreadable_data() { TestDatabases::addEngineRows(); }
    void allTemplatesEmptyOrUnreadable()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        EmployeeListModel model(EmployeeListKind::Templates);
        DuplicateTemplateLists duplicates;
        QVERIFY(LoadAllTemplates(cs, {}, model, duplicates));
        QCOMPARE(model.count(), 0);
        QVERIFY(duplicates.DuplicateEmployees.isEmpty() && duplicates.DuplicateRows.isEmpty());

        alterSchema(cs, {"DROP VIEW vTemplates"});
        // Separates failure from emptiness: the empty table above gave true, the missing view
        // gives false, and in both cases the list ends up empty.
        QVERIFY(!LoadAllTemplates(cs, {}, model, duplicates));
        QCOMPARE(model.count(), 0);
    }

    // A database edited by hand: empty and missing values everywhere, and on
    // SQLite (which keeps what it is given) words in the number columns.
    void handEditedRowsShowWhatTheyCan_data() { TestDatabases::addEngineRows(); }
    void handEditedRowsShowWhatTheyCan()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QVERIFY(addTemplate(cs, 5, 4, kT1, 0, 100, 1));
        QVERIFY(addTemplate(cs, 6, 4, kT1, 3, QVariant(), QVariant()));
        QVERIFY(addTemplate(cs, QVariant(), 4, kT2, QVariant(), 100, 0));
        QVERIFY(addTemplate(cs, 8, 4, QString(), 7, 100, 0));
        if (isSqlite(cs)) {
            // SQLite stores text that doesn't look like a number as text, even in a number column.
            // PostgreSQL would refuse these two rows, hence the counts of 6 and 4 below.
            QVERIFY(addTemplate(cs, "abc", 4, kT3, "x", "", "tz"));
            QVERIFY(addTemplate(cs, "", 4, kT3, "", "r", ""));
        }
        // Compared again at the end: loading, sorting and ticking must leave the stored rows as
        // they are, odd values included.
        const QStringList before = templateRows(cs);
        {
            EmployeeListModel model(EmployeeListKind::Templates);
            DuplicateTemplateLists duplicates;
            QVERIFY(LoadAllTemplates(cs, lookupFrom({{"5", kQuoted}}), model, duplicates));
            QCOMPARE(model.count(), isSqlite(cs) ? 6 : 4);
            QVERIFY(LoadMachineTemplates(cs, 4, lookupFrom({{"5", kQuoted}}), model));
            QCOMPARE(model.count(), isSqlite(cs) ? 6 : 4);
            for (int c = 0; c < model.columnCount(); ++c) {
                // Two clicks sort the column in both directions, and the loop after them asks for
                // each cell's data. No result is compared; the point is that empty and wrong
                // values get through the comparisons and the cell texts without failing.
                model.sortByHeaderClick(c);
                model.sortByHeaderClick(c);
                for (int r = 0; r < model.count(); ++r)
                    model.data(model.index(r, c));
            }
            model.sortRows(ColEmployeeID, Qt::AscendingOrder);
            // Words and empty IDs count as 0 and come first, in list order.
            QCOMPARE(model.row(model.count() - 1).UserID, QStringLiteral("8"));
            for (int r = 0; r < model.count(); ++r) {
                const TUserNodeData& row = model.row(r);
                QCOMPARE(model.cellText(r, ColEmployeeName), row.Name.isEmpty() ? row.UserID : row.Name);
                const QString authority = model.cellText(r, 4);
                QCOMPARE(authority, row.Authority == "0"   ? QStringLiteral("(0) None")
                                    : row.Authority == "3" ? QStringLiteral("(3) Management")
                                                           : QString());
            }
            model.checkAll();
            // With everything ticked before, the last argument true also takes the ticks off rows
            // outside 1 to 10. The rows whose ID counts as 0 drop out that way, leaving 5, 6 and
            // 8, each written as employee and machine.
            model.checkRange(1, 10, true);
            QCOMPARE(model.CollectSelectedRows(), (QStringList{"5,4", "6,4", "8,4"}));
        }
        QCOMPARE(templateRows(cs), before);
    }

    void cellTexts_data()
    {
        QTest::addColumn<QString>("authority");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << "0"
                           << "(0) None";
        QTest::newRow("3") << "3"
                           << "(3) Management";
        QTest::newRow("5") << "5"
                           << "(5) Security";
        QTest::newRow("7") << "7"
                           << "";
        QTest::newRow("-1") << "-1"
                            << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("word") << "abc"
                              << "";
        // The blank before the digit is ignored when the authority is recognised but kept in the
        // text, while a blank after it, as in the next row, leaves the cell empty.
        QTest::newRow("leading blank") << " 3"
                                       << "( 3) Management";
        QTest::newRow("trailing blank") << "3 "
                                        << "";
    }
    void cellTexts()
    {
        QFETCH(QString, authority);
        QFETCH(QString, text);
        for (EmployeeListKind kind : {EmployeeListKind::Templates, EmployeeListKind::Names}) {
            EmployeeListModel model(kind);
            // A name made of blanks counts as no name, so the name column must show 42.
            TUserNodeData row = nodeData("42", "  ");
            row.Authority = authority;
            row.InMachines = 3;
            row.Versions = 2;
            row.Enrolled = true;
            model.appendRows({row});
            QCOMPARE(model.cellText(0, ColEmployeeName), QStringLiteral("42"));
            // The names list has In Machines and Versions at columns 3 and 4, which moves
            // Authority from column 4 to 6. Numbers of later columns can't be carried over from
            // one list to the other.
            QCOMPARE(model.cellText(0, kind == EmployeeListKind::Templates ? 4 : 6), text);
            // Enrolled is set in both passes, but just the names list turns it into bold type.
            QCOMPARE(model.data(model.index(0, ColEmployeeName), EmployeeListModel::BoldRole).toBool(),
                     kind == EmployeeListKind::Names);
            if (kind == EmployeeListKind::Names) {
                QCOMPARE(model.cellText(0, 3), QStringLiteral("3"));
                QCOMPARE(model.cellText(0, 4), QStringLiteral("2"));
            }
            QCOMPARE(model.headerData(ColPointer, Qt::Horizontal).toString(), QString());
            QCOMPARE(model.flags(model.index(0, ColEmployeeName)) & Qt::ItemIsUserCheckable, Qt::ItemIsUserCheckable);
            QVERIFY(!(model.flags(model.index(0, ColEmployeeID)) & Qt::ItemIsEditable));
        }
    }

    void columnTables()
    {
        const QList<EmployeeListColumn> templates = EmployeeListColumns(EmployeeListKind::Templates);
        const QList<EmployeeListColumn> names = EmployeeListColumns(EmployeeListKind::Names);
        QStringList headers;
        for (const EmployeeListColumn& c : templates)
            headers << c.header;
        QCOMPARE(headers, (QStringList{"Employee Name", "", "Employee ID", "Template", "Authority", "Reject Threshold",
                                       "Time Zone"}));
        headers.clear();
        for (const EmployeeListColumn& c : names)
            headers << c.header;
        QCOMPARE(headers, (QStringList{"Employee Name", "", "Employee ID", "In Machines", "Versions", "Template",
                                       "Authority", "Reject Threshold", "Time Zone"}));
        QCOMPARE(names.at(4).width, 80);
        // The column number and the place on screen differ: the pointer column is number 1 but
        // stands first, and the name is number 0 but stands second. The name column thus stays
        // column 0 of the model, the one with the check box.
        QCOMPARE(templates.at(1).position, 0);
        QCOMPARE(templates.at(0).position, 1);
        QCOMPARE(templates.at(1).maxWidth, 22);
        QVERIFY(!InMachinesColumnShown(EmployeeListNode::NotEnrolled));
        QVERIFY(InMachinesColumnShown(EmployeeListNode::Enrolled));
        QVERIFY(InMachinesColumnShown(EmployeeListNode::EmployeeNames));
    }

    void namesLoadParts_data()
    {
        // The column must be called engine, because TV_SYSTEM_DATABASE fetches it under that name.
        // addEngineRows() can't serve here, as its rows hold an engine and nothing more.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("node");
        QTest::addColumn<QStringList>("rows"); // UserID:InMachines:Versions:Template:Authority:bold
        QTest::addColumn<int>("maximum");
        for (const char* engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            QTest::newRow(qPrintable(e + "/Enrolled"))
                << e << int(EmployeeListNode::Enrolled) << QStringList{"1:2:2:" + kT1 + ":(3) Management:1"} << 1;
            QTest::newRow(qPrintable(e + "/Not Enrolled"))
                << e << int(EmployeeListNode::NotEnrolled) << QStringList{"2:0:1:" + kT3 + ":(0) None:0", "3:0:0:::0"}
                << 2;
            // The gauge takes 17 from the caller, whose count the loader uses for the complete
            // list without checking it against the three rows found. For a single part it uses
            // that part's own number, 1 or 2, although the caller passes 17 there too.
            QTest::newRow(qPrintable(e + "/Employee Names"))
                << e << int(EmployeeListNode::EmployeeNames)
                << QStringList{"1:2:2:" + kT1 + ":(3) Management:1", "2:0:1:" + kT3 + ":(0) None:0", "3:0:0:::0"} << 17;
        }
    }
    void namesLoadParts()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(int, node);
        QFETCH(QStringList, rows);
        QFETCH(int, maximum);
        addNamesFixture(cs);
        const QStringList before = templateRows(cs);

        EmployeeListModel model(EmployeeListKind::Names);
        // A row from an earlier list. It has to be gone after the load, or the comparison of the
        // rows finds employee 99.
        model.appendRows({nodeData("99", "old row")});
        RecordedDisplay gauge;
        QStringList statuses;
        EmployeeNamesLoadDisplay display;
        display.gauge = &gauge;
        display.setStatus = [&](const QString& text) { statuses << text; };
        EmployeeNamesLoader loader;
        QVERIFY(loader.LoadEmployeeNames(cs, EmployeeListNode(node), 17, model, display));

        QStringList got;
        for (int r = 0; r < model.count(); ++r) {
            const TUserNodeData& row = model.row(r);
            QCOMPARE(row.SortName, row.Name);
            QCOMPARE(row.MachineID, QStringLiteral("0")); // a name's pair names the latest stored copy
            QCOMPARE(row.Enrolled, model.data(model.index(r, 0), EmployeeListModel::BoldRole).toBool());
            got << QStringList{row.UserID,           model.cellText(r, 3), model.cellText(r, 4),
                               model.cellText(r, 5), model.cellText(r, 6), row.Enrolled ? "1" : "0"}
                       .join(':');
        }
        // The enrolled part comes first; each part lists its employees in the
        // database's order.
        if (EmployeeListNode(node) == EmployeeListNode::EmployeeNames)
            got = got.mid(0, 1) + sorted(got.mid(1));
        else
            got.sort();
        QCOMPARE(got, rows);
        const QHash<QString, QString> expectedNames{{"1", kQuoted}, {"2", kPolish}, {"3", kChinese}};
        for (const TUserNodeData& row : model.rows())
            QCOMPARE(row.Name, expectedNames.value(row.UserID));
        QCOMPARE(statuses, (QStringList{"Loading ...", QStringLiteral("Loading (%1) Names ...").arg(maximum), ""}));
        QCOMPARE(gauge.maximum, maximum);
        QVERIFY(!gauge.shown);
        // The gauge appears with maximum 0 before the number of names is known and gets its real
        // maximum later, which is why gauge.maximum above is the final figure. At the end it goes
        // back to 0 and is hidden, in that order.
        QCOMPARE(gauge.log.first(), QStringLiteral("gauge 0 Loading ..."));
        QCOMPARE(gauge.log.mid(gauge.log.size() - 2), (QStringList{"value 0", "hide"}));
        QVERIFY(gauge.log.contains(QStringLiteral("value %1").arg(rows.size())));
        QCOMPARE(templateRows(cs), before);
    }

    // Three named employees in a backup of 20,000 rows of others: each part
    // of the names load reaches Templates through its indexes only (SQLite:
    // every access a SEARCH; PostgreSQL with its statistics: no sequential
    // scan), and reads the right figures.
    void namesPartsUseTheIndexes_data() { TestDatabases::addEngineRows(); }
    void namesPartsUseTheIndexes()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        addNamesFixture(cs);
        // Spreads the rows over employees 100 to 5099, four rows each, and machines 1 to 200; i =
        // 5000, for instance, becomes employee 100 on machine 1. None belongs to employees 1 to 3,
        // so a part that reads these rows does needless work and the expected figures stay those
        // of the fixture.
        QVERIFY(ExecuteSql(cs,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                           "INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) "
                           "SELECT 100 + i % 5000, i % 200 + 1, ?, 1, 100, 0 FROM n",
                           {kT2}));
        SqlSession session(cs);
        // Without fresh statistics the planner would guess the size of the table just filled, and
        // the plan checked below could differ from the one a database in use gets.
        QVERIFY2(session.execDefinition("ANALYZE"), qPrintable(session.errorText()));
        const bool sqlite = isSqlite(cs);
        for (const bool enrolled : {true, false}) {
            const QString sql = EmployeeNamesPartSql(enrolled, session.provider());
            // EXPLAIN cannot be prepared: run as it stands, outside the pool.
            QString error;
            auto connection = ConnectionPool::openUnpooled(cs, &error);
            QVERIFY2(connection, qPrintable(error));
            QSqlQuery plan(connection->database());
            QVERIFY2(plan.exec((sqlite ? "EXPLAIN QUERY PLAN " : "EXPLAIN (COSTS OFF) ") + sql),
                     qPrintable(plan.lastError().text()));
            QStringList lines;
            // SQLite returns a plan as four columns with the description in the last, PostgreSQL
            // as one column of text.
            while (plan.next())
                lines << plan.value(sqlite ? 3 : 0).toString();
            const QString text = lines.join('\n');
            if (sqlite) {
                // Scanned are only the part's employees and an employee's own versions.
                for (const QString& line : std::as_const(lines))
                    if (line.startsWith("SCAN "))
                        QVERIFY2(line == "SCAN e" || line == "SCAN d", qPrintable(text));
                // AUTOMATIC names an index that SQLite builds for the one query, which means
                // reading the whole table first. The next check refuses a separate sorting step,
                // so the order has to come from an index.
                QVERIFY2(!text.contains("AUTOMATIC"), qPrintable(text));
                QVERIFY2(!text.contains("FOR ORDER BY"), qPrintable(text));
            } else {
                // PostgreSQL folds unquoted names to lower case, so the plan says templates
                // although the statements say Templates.
                QVERIFY2(!text.contains("Seq Scan on templates"), qPrintable(text));
            }
            SqlResult rows = session.exec(sql);
            QStringList got;
            while (rows.next())
                got << QStringList{rows.value("UserID").toString(), rows.value("Versions").toString(),
                                   rows.value("InMachines").toString(), rows.value("Template").toString()}
                           .join(':');
            // Versions stands before InMachines here, the other way round than in namesLoadParts.
            // The rows are compared without sorting, so the statement itself must deliver them by
            // employee.
            const QStringList expected = enrolled ? QStringList{"1:2:2:" + kT1} : QStringList{"2:1:0:" + kT3, "3:0:0:"};
            QCOMPARE(got, expected);
        }
    }

    void namesLoadStoppedByNodeChange_data() { TestDatabases::addEngineRows(); }
    void namesLoadStoppedByNodeChange()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        {
            SqlSession session(cs);
            // One transaction for the many inserts; otherwise each would be committed on its own,
            // which is slow on a database file.
            QVERIFY(session.begin());
            for (int id = 1; id <= 300; ++id) {
                QVERIFY(session
                            .exec("INSERT INTO EmployeeNames (UserID, FullName) VALUES (?, ?)",
                                  {id, QStringLiteral("Name %1").arg(id)})
                            .ok());
                // Makes 120 employees enrolled and leaves 180 without a template. The first part
                // is therefore longer than the 100 rows read before the stop, and the 180 are what
                // the final load must return.
                if (id <= 120)
                    QVERIFY(
                        session.exec("INSERT INTO Templates (UserID, MachineID, Template) VALUES (?, 1, ?)", {id, kT1})
                            .ok());
            }
            QVERIFY(session.commit());
        }
        EmployeeListModel model(EmployeeListKind::Names);
        EmployeeNamesLoader loader;
        RecordedDisplay gauge;
        EmployeeNamesLoadDisplay display;
        display.gauge = &gauge;
        display.batchSize = 50;
        int batches = 0;
        // Called after each 50 rows, the point at which a window would handle clicks. Raising the
        // flag at the second call ends the load at 100 of the 120 enrolled employees, so no third
        // call comes.
        display.letMessagesRun = [&] {
            if (++batches == 2)
                loader.raiseStopFlag(); // the tree's selection changed
        };
        QVERIFY(!loader.LoadEmployeeNames(cs, EmployeeListNode::EmployeeNames, 300, model, display));
        QCOMPARE(model.count(), 100); // the rows added before the stop stay
        QCOMPARE(batches, 2);         // the second part did not run
        QVERIFY(!gauge.shown);

        // The next load clears the flag and completes.
        display.letMessagesRun = {};
        // The function emptied above also shows that the loader works without one. The result of
        // 180 proves that both the old flag and the 100 rows from before are gone.
        QVERIFY(loader.LoadEmployeeNames(cs, EmployeeListNode::NotEnrolled, 300, model, display));
        QCOMPARE(model.count(), 180);
    }

    // A load started while messages run (another names node selected)
    // replaces the list; the interrupted load leaves it alone afterwards.
    void namesLoadInterruptedByAnotherLoad_data() { TestDatabases::addEngineRows(); }
    void namesLoadInterruptedByAnotherLoad()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        {
            SqlSession session(cs);
            QVERIFY(session.begin());
            for (int id = 1; id <= 200; ++id) {
                QVERIFY(session
                            .exec("INSERT INTO EmployeeNames (UserID, FullName) VALUES (?, ?)",
                                  {id, QStringLiteral("Name %1").arg(id)})
                            .ok());
                // Odd numbers get a template, so both parts have 100 employees. As the count alone
                // could not tell which load filled the list, the test also checks Enrolled in each
                // row.
                if (id % 2)
                    QVERIFY(
                        session.exec("INSERT INTO Templates (UserID, MachineID, Template) VALUES (?, 1, ?)", {id, kT1})
                            .ok());
            }
            QVERIFY(session.commit());
        }
        EmployeeListModel model(EmployeeListKind::Names);
        EmployeeNamesLoader loader;
        RecordedDisplay gauge;
        QStringList statuses;
        EmployeeNamesLoadDisplay display;
        display.gauge = &gauge;
        display.setStatus = [&](const QString& text) { statuses << text; };
        display.batchSize = 30;
        bool nested = false;
        bool nestedCompleted = false;
        display.letMessagesRun = [&] {
            // The nested load calls this function again after its own batches; without the check
            // it would start another load each time and not come to an end.
            if (nested)
                return;
            nested = true;
            // Aimed at the outer load, which is waiting in this call. The nested load clears the
            // flag for itself and completes, yet the outer one must still notice that it was
            // replaced and return false without adding to the list.
            loader.raiseStopFlag();
            nestedCompleted = loader.LoadEmployeeNames(cs, EmployeeListNode::Enrolled, 200, model, display);
        };
        QVERIFY(!loader.LoadEmployeeNames(cs, EmployeeListNode::NotEnrolled, 200, model, display));
        QVERIFY(nestedCompleted);
        // Just the 100 rows of the nested load: the 30 that the outer load had already added were
        // replaced.
        QCOMPARE(model.count(), 100);
        for (const TUserNodeData& row : model.rows())
            QVERIFY(row.Enrolled);
        QVERIFY(!loader.isLoading());
        QCOMPARE(statuses.last(), QString());
        QVERIFY(!gauge.shown);
    }

    // A names view that fails part-way: what was read stays, nothing is
    // written, and the other part is still shown.
    void namesSourceFailingMidLoad_data() { TestDatabases::addEngineRows(); }
    void namesSourceFailingMidLoad()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        addNamesFixture(cs);
        // An employee after the failing one, so the view would have more to deliver if the error
        // were passed over.
        QVERIFY(addName(cs, 4, QStringLiteral("Dora")));
        // Fails at employee 3 only: an integer overflow, a division by zero.
        const QString failing = isSqlite(cs) ? QStringLiteral("abs(-9223372036854775807 - (e.UserID - 2))")
                                             : QStringLiteral("CAST(1/(e.UserID - 3) AS TEXT)");
        // The CASE keeps employee 2 away from the failing expression. At employee 3 SQLite
        // computes -9223372036854775807 - 1, whose absolute value has no 64-bit integer, and
        // PostgreSQL computes 1/0. The view keeps its name and columns, so the loader can't tell
        // the difference until it reads.
        alterSchema(cs, {"DROP VIEW vNotEnrolledEmployees",
                         "CREATE VIEW vNotEnrolledEmployees AS SELECT e.UserID AS UserID, CASE WHEN e.UserID >= 3 "
                         "THEN "
                             + failing
                             + " ELSE e.FullName END AS FullName FROM EmployeeNames e WHERE NOT EXISTS "
                               "(SELECT 1 FROM Templates t WHERE t.UserID = e.UserID AND t.MachineID > 0)"});
        const QStringList before = templateRows(cs);
        EmployeeListModel model(EmployeeListKind::Names);
        EmployeeNamesLoader loader;
        RecordedDisplay gauge;
        EmployeeNamesLoadDisplay display;
        display.gauge = &gauge;
        loader.LoadEmployeeNames(cs, EmployeeListNode::EmployeeNames, 4, model, display);
        // Employee 1 comes from the intact part. Whether employee 2 arrives depends on whether the
        // engine hands over that row before it meets the error, so both counts are accepted.
        QVERIFY(model.count() >= 1 && model.count() <= 2);
        QCOMPARE(model.row(0).UserID, QStringLiteral("1"));
        QCOMPARE(model.row(0).Name, kQuoted);
        QVERIFY(!gauge.shown);
        QCOMPARE(templateRows(cs), before);
    }

    void lookupFailingMidLoad_data() { TestDatabases::addEngineRows(); }
    void lookupFailingMidLoad()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        for (int id = 1; id <= 6; ++id)
            QVERIFY(addTemplate(cs, id, 2, kT1));
        // The lookup answers three times and then returns empty strings, like a names source lost
        // on the way. The load goes on, and the later rows fall back to their IDs.
        int calls = 0;
        const EmployeeNameLookup failing = [&](const QString& id) {
            return ++calls <= 3 ? QStringLiteral("N") + id : QString();
        };
        EmployeeListModel model(EmployeeListKind::Templates);
        QVERIFY(LoadMachineTemplates(cs, 2, failing, model));
        QCOMPARE(model.count(), 6);
        int named = 0;
        for (int r = 0; r < model.count(); ++r) {
            const QString shown = model.cellText(r, ColEmployeeName);
            named += shown.startsWith('N');
            // Which employees get the three names depends on the order of reading, so each row may
            // show either its ID or N and its ID; the total of three is checked afterwards.
            QVERIFY(shown == model.row(r).UserID || shown == "N" + model.row(r).UserID);
        }
        QCOMPARE(named, 3);
    }

    void sortDirectionSequence()
    {
        EmployeeListModel model(EmployeeListKind::Templates);
        // Holds the awkward cases together: an ID that is a word, two equal IDs with different
        // names, names that differ in case alone, and names starting with an underscore and with a
        // letter beyond A-Z.
        model.appendRows(rowsOf({"10", "2", "abc", "33", "2"}, {"bob", "Ann", "_x", "ann", "\u00C9mile"}));
        model.setChecked(3, true); // employee 33
        model.setFocusedRow(0);    // employee 10
        QList<Qt::SortOrder> orders;
        connect(&model, &EmployeeListModel::sortedByHeader, this, [&](int, Qt::SortOrder order) { orders << order; });
        const auto ids = [&] { return column(model, ColEmployeeID); };
        const auto names = [&] {
            QStringList list;
            for (const TUserNodeData& row : model.rows())
                list << row.Name;
            return list;
        };

        // IDs compare as numbers with the word counting as 0, hence abc, 2, 2, 10, 33; as text, 10
        // would come before 2.
        model.sortByHeaderClick(ColEmployeeID);
        QCOMPARE(ids(), (QStringList{"abc", "2", "2", "10", "33"}));
        QCOMPARE(names().mid(1, 2), (QStringList{"Ann", "\u00C9mile"})); // equal keys keep their order
        model.sortByHeaderClick(ColEmployeeID);
        QCOMPARE(ids(), (QStringList{"33", "10", "2", "2", "abc"}));
        QCOMPARE(names().mid(2, 2), (QStringList{"Ann", "\u00C9mile"}));
        model.sortByHeaderClick(ColEmployeeID);
        QCOMPARE(ids(), (QStringList{"abc", "2", "2", "10", "33"}));
        // Another header starts ascending; only A-Z are folded.
        model.sortByHeaderClick(ColEmployeeName);
        // Ann and ann are equal after folding and keep the order left by the sort before. Letters
        // are compared as capitals, so the underscore, which lies between Z and a in the character
        // table, follows bob, and the accented letter comes last.
        QCOMPARE(names(), (QStringList{"Ann", "ann", "bob", "_x", "\u00C9mile"}));
        QCOMPARE(orders, (QList<Qt::SortOrder>{Qt::AscendingOrder, Qt::DescendingOrder, Qt::AscendingOrder,
                                               Qt::AscendingOrder}));
        // Ticks and the pointer move with their rows.
        QCOMPARE(model.CollectSelectedRows(), QStringList{"33,"});
        QCOMPARE(model.row(model.focusedRow()).UserID, QStringLiteral("10"));
        QCOMPARE(EmployeeListImage(
                     model.data(model.index(model.focusedRow(), ColPointer), EmployeeListModel::ImageRole).toInt()),
                 EmployeeListImage::Pointer);
        // The pointer column sorts nothing.
        const QStringList before = ids();
        model.sortByHeaderClick(ColPointer);
        QCOMPARE(ids(), before);
    }

    void sortRulesPerList_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        const int t = int(EmployeeListKind::Templates);
        const int n = int(EmployeeListKind::Names);
        QTest::newRow("templates authority empty = 0") << t << 4 << ""
                                                       << "0" << 0;
        // The two lists treat unusable figures differently: an empty authority equals 0 in the
        // template list but ranks below 0 here. Sharing one conversion between them would break
        // one of these rows.
        QTest::newRow("names authority empty < 0") << n << 6 << ""
                                                   << "0" << -1;
        QTest::newRow("names reject word < 0") << n << 7 << "x"
                                               << "0" << -1;
        QTest::newRow("templates time zone 10 > 9") << t << 6 << "10"
                                                    << "9" << 1;
        QTest::newRow("names template folded") << n << 5 << "0a"
                                               << "0A" << 0;
        QTest::newRow("templates template folded") << t << 3 << "0b"
                                                   << "0A" << 1;
        QTest::newRow("names in machines") << n << 3 << "2"
                                           << "10" << -1;
        QTest::newRow("ID as number") << t << 2 << "9"
                                      << "10" << -1;
        QTest::newRow("pointer column equal") << t << 1 << "1"
                                              << "2" << 0;
        // Folding makes the first three letters equal, and then the shorter name comes first.
        // Without folding, the small n would rank after the capital N and the result would be 1.
        QTest::newRow("name shorter first") << n << 0 << "Ann"
                                            << "ANNA" << -1;
        QTest::newRow("underscore after letters") << t << 0 << "_"
                                                  << "z" << 1;
    }
    void sortRulesPerList()
    {
        QFETCH(int, kind);
        QFETCH(int, column);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        const auto row = [&](const QString& v) {
            TUserNodeData r = nodeData(v, v);
            // The same value goes into every compared field, so the result depends on the column
            // and the list and not on which field a test row happened to fill. The counts in the
            // next line turn text that is no number into 0.
            r.Authority = r.Reject = r.TimeZone = r.Template = v;
            r.InMachines = r.Versions = v.toInt();
            return r;
        };
        QCOMPARE(CompareEmployeeRows(EmployeeListKind(kind), column, row(a), row(b)), result);
        // Swapping the rows must turn the sign around; a sort can't work with a comparison that
        // calls both rows the smaller one.
        QCOMPARE(CompareEmployeeRows(EmployeeListKind(kind), column, row(b), row(a)), -result);
    }

    void selectionCommands()
    {
        EmployeeListModel model(EmployeeListKind::Templates);
        model.appendRows(rowsOf({"5", "12", "15", "20", "25", "x"}, {}));
        QSignalSpy changes(&model, &EmployeeListModel::checksChanged);
        // These are the six commands counted by the spy below, the two single ticks included.
        // Ticking rows 0 and 5 and then inverting leaves the four rows between them.
        model.checkAll();
        QCOMPARE(model.CountSelected(), 6);
        model.invertChecks();
        QCOMPARE(model.CountSelected(), 0);
        model.setChecked(0, true);
        model.setChecked(5, true);
        model.invertChecks();
        QCOMPARE(model.CountSelected(), 4);
        model.uncheckAll();
        QCOMPARE(changes.count(), 6); // one notice per command, however many rows change

        int lowest = 0, highest = 0;
        // The employee x counts as 0 when sorting but is left out of the bounds, or the lowest
        // would be 0 and not 5.
        QVERIFY(model.userIdBounds(&lowest, &highest));
        QCOMPARE(lowest, 5);
        QCOMPARE(highest, 25);
        model.setChecked(0, true);
        // With false the range adds to the ticks, so 5 stays although it lies outside 10 to 20;
        // with true, two lines further on, 5 loses its tick. Both ends belong to the range.
        model.checkRange(10, 20, false);
        QCOMPARE(model.CollectSelectedRows(), (QStringList{"5,", "12,", "15,", "20,"}));
        model.checkRange(10, 20, true);
        QCOMPARE(model.CollectSelectedRows(), (QStringList{"12,", "15,", "20,"}));
        model.checkRange(20, 20, true);
        QCOMPARE(model.CountSelected(), 1);

        // Returns the number of the row found, here 2 for employee 15. An employee who is not in
        // the list gives -1 and, as the following lines check, leaves the ticks as they were.
        QCOMPARE(model.selectOnlyUser(15), 2);
        QCOMPARE(model.CollectSelectedRows(), QStringList{"15,"});
        QCOMPARE(model.selectOnlyUser(99), -1);
        QCOMPARE(model.CollectSelectedRows(), QStringList{"15,"});

        EmployeeListModel spaced(EmployeeListKind::Templates);
        // Blanks around the employee and the machine are dropped in the collected pairs, so " 7 "
        // and " 4" become 7,4.
        spaced.appendRows({nodeData(" 7 ", "", " 4"), nodeData("8", "", "0")});
        spaced.checkAll();
        QCOMPARE(spaced.CollectSelectedRows(), (QStringList{"7,4", "8,0"}));
        // Only the check box of column 0 changes.
        QVERIFY(!spaced.setData(spaced.index(0, ColEmployeeID), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(spaced.setData(spaced.index(0, ColEmployeeName), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(spaced.CountSelected(), 1);
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        // Has to be decided before the comparison of the two numbers, because 0 of 0 would
        // otherwise count as all.
        QTest::newRow("empty") << 0 << 0 << "No Records";
        QTest::newRow("none ticked") << 0 << 4 << "Selected: 0 / 4";
        QTest::newRow("some") << 2 << 4 << "Selected: 2 / 4";
        QTest::newRow("all") << 4 << 4 << "Selected: 4 / 4 (ALL)";
    }
    void statusTexts()
    {
        QFETCH(int, selected);
        QFETCH(int, total);
        QTEST(ListStatusText(selected, total), "text");
    }

    void searchRules_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("row");
        // The ID is compared as a number, so leading zeros don't matter, but as a whole: in the
        // next row, 1 does not find 12. The last figure is the row expected, with -1 for none.
        QTest::newRow("012 finds 12") << "012" << 0 << 1;
        QTest::newRow("ID is exact") << "1" << 0 << -1;
        QTest::newRow("ann from the start") << "ann" << 0 << 2;
        // Names match in any place, so ann finds Joanna in row 2 and, from row 3 on, Hannah in row
        // 4. The search includes the starting row, as the next case shows.
        QTest::newRow("ann from the focused row") << "ann" << 3 << 4;
        QTest::newRow("focused row already matches") << "ann" << 2 << 2;
        QTest::newRow("same length, case aside") << "BOB" << 0 << 3;
        QTest::newRow("longer than every name") << "Joanna Smithers" << 0 << -1;
        QTest::newRow("ID finds a row without a name") << "7" << 0 << 5;
        // Capitals find the small letters here although they lie outside A-Z. Searching folds more
        // than sorting does, where only A-Z are folded.
        QTest::newRow("non-Latin") << "\u017B\u00D3\u0141" << 0 << 6;
        // bob stands in row 3, before the start. The search ends at the last row and doesn't begin
        // again at the top.
        QTest::newRow("none after the start") << "bob" << 4 << -1;
    }
    void searchRules()
    {
        QFETCH(QString, find);
        QFETCH(int, start);
        std::vector<TUserNodeData> rows =
            rowsOf({"3", "12", "20", "21", "22", "7", "8"},
                   {"Zed", "Mo", "Joanna", "bob", "Hannah", "", "Kasia \u017B\u00F3\u0142w"});
        QTEST(FindEmployeeRow(rows, find, start), "row");
        // A row without a name is not found by a text its ID column shows.
        QVERIFY(!EmployeeFindText(QStringLiteral("x7")).matches(nodeData("x7", "")));
    }

    void menuRules()
    {
        // Two separate questions: whether an entry is enabled depends on the number of ticked rows
        // passed here, whether it is visible on the tree node. Uploading takes several rows,
        // enrolling is refused at two, and importing needs none.
        QVERIFY(!ListMenuEntryEnabled(ListMenuEntry::UploadTemplates, 0));
        QVERIFY(ListMenuEntryEnabled(ListMenuEntry::UploadTemplates, 2));
        QVERIFY(ListMenuEntryEnabled(ListMenuEntry::EnrollSelected, 1));
        QVERIFY(!ListMenuEntryEnabled(ListMenuEntry::EnrollSelected, 2));
        QVERIFY(ListMenuEntryEnabled(ListMenuEntry::ImportTemplates, 0));
        QVERIFY(ListMenuEntryEnabled(ListMenuEntry::ClearAllMessages, 0));
        QVERIFY(ListMenuEntryVisible(ListMenuEntry::ClearAllMessages, EmployeeListNode::TemplatesBackup));
        QVERIFY(!ListMenuEntryVisible(ListMenuEntry::ClearAllMessages, EmployeeListNode::Enrolled));
        QVERIFY(ListMenuEntryVisible(ListMenuEntry::Authority, EmployeeListNode::Enrolled));
        QVERIFY(!ListMenuEntryVisible(ListMenuEntry::Authority, EmployeeListNode::NotEnrolled));
        QVERIFY(!ListMenuEntryVisible(ListMenuEntry::ExportTemplates, EmployeeListNode::EmployeeNames));
        QVERIFY(ListMenuEntryVisible(ListMenuEntry::RemoteEnrollment, EmployeeListNode::NotEnrolled));
        QVERIFY(ListMenuEntryVisible(ListMenuEntry::ExportTemplates, EmployeeListNode::Machine));
    }

    void templateValidation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result"); // the upper-cased text or the error
        QTest::newRow("lower case") << "0a1b2c3d4e5f607182" << true << "0A1B2C3D4E5F607182";
        // The blanks go before the length is checked; with them the text has 21 characters and
        // would be refused.
        QTest::newRow("blanks around") << "  0a1b2c3d4e5f607182 " << true << "0A1B2C3D4E5F607182";
        QTest::newRow("17 characters") << "0A1B2C3D4E5F60718" << false << "Invalid Template Length!";
        QTest::newRow("19 characters") << "0A1B2C3D4E5F6071820" << false << "Invalid Template Length!";
        QTest::newRow("letter G") << "0A1B2C3D4E5F60718G" << false << "Template contain invalid character \"G\"";
        // A blank inside the text is not removed. It counts as one of the 18 characters, so the
        // length is right and the character itself is reported.
        QTest::newRow("inner blank") << "0A1B2C3D4 5F607182" << false << "Template contain invalid character \" \"";
        // Unicode classes this character as a digit, so a check that asked for digits in general
        // would accept it. Only 0 to 9 and the letters up to F may pass.
        QTest::newRow("non-Latin digit") << QString("0A1B2C3D4E5F60718\u0663") << false
                                         << QString("Template contain invalid character \"\u0663\"");
    }
    void templateValidation()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        QString error;
        // A copy, because ValidateTemplateText changes its argument to the trimmed text in
        // capitals, which the last line compares when the text is valid.
        QString t = text;
        QCOMPARE(ValidateTemplateText(t, &error), ok);
        QCOMPARE(ok ? t : error, result);
    }

    void recordStore_data() { TestDatabases::addEngineRows(); }
    void recordStore()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QVERIFY(addTemplate(cs, 5, 3, kT1, 1, 100, 0));
        QVERIFY(addTemplate(cs, 5, 4, kT1, 1, 100, 0));
        QVERIFY(addTemplate(cs, 5, -7, kT1, 1, 100, 0));
        QVERIFY(addTemplate(cs, 6, 4, kT1, 1, 100, 0));
        QString error;
        // A row of machine 4 changes only that row.
        QVERIFY2(StoreEmployeeRecord(cs, {5, 4, kT2, 2, 90, 3}, &error), qPrintable(error));
        // Employee and machine together choose the row: 5 on machine 3 and 6 on machine 4 each
        // share one of the two and must stay as they were.
        QCOMPARE(templateRows(cs), (QStringList{"5/3:" + kT1 + ",1,100,0", "5/4:" + kT2 + ",2,90,3",
                                                "5/-7:" + kT1 + ",1,100,0", "6/4:" + kT1 + ",1,100,0"}));
        // Without a machine every row of the employee changes; no authority is -1.
        QVERIFY2(StoreEmployeeRecord(cs, {5, 0, kT3, -1, 80, 1}, &error), qPrintable(error));
        QCOMPARE(templateRows(cs).mid(0, 3),
                 (QStringList{"5/3:" + kT3 + ",-1,80,1", "5/4:" + kT3 + ",-1,80,1", "5/-7:" + kT3 + ",-1,80,1"}));
        // An employee without any row gets one.
        QVERIFY2(StoreEmployeeRecord(cs, {77, 0, kT2, 4, 70, 2}, &error), qPrintable(error));
        // The new row has machine 0, that is, it is stored without being assigned to a machine. It
        // is looked for at the end of the list, after the four older rows.
        QCOMPARE(templateRows(cs).last(), "77/0:" + kT2 + ",4,70,2");
    }

    // The insert and the update belong together: a failing update keeps no new row.
    void recordStoreFailureWritesNothing_data() { TestDatabases::addEngineRows(); }
    void recordStoreFailureWritesNothing()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QVERIFY(addTemplate(cs, 5, 3, kT1));
        if (isSqlite(cs)) {
            // The trigger stops updates but lets inserts pass. For an employee without a row the
            // failure therefore comes after the insert, when there is something to take back.
            alterSchema(cs, {"CREATE TRIGGER refuse BEFORE UPDATE ON Templates BEGIN "
                             "SELECT RAISE(ABORT, 'updates refused'); END"});
        } else {
            alterSchema(cs,
                        {"CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                         "RAISE EXCEPTION 'updates refused'; END $$ LANGUAGE plpgsql",
                         "CREATE TRIGGER refuse BEFORE UPDATE ON Templates FOR EACH ROW EXECUTE FUNCTION refuse()"});
        }
        const QStringList before = templateRows(cs);
        QString error;
        // Employee 77 goes through insert and update, employee 5 below through the update alone.
        // Both calls must report failure and leave the stored rows equal to the list taken before.
        QVERIFY(!StoreEmployeeRecord(cs, {77, 0, kT2, 4, 70, 2}, &error));
        QVERIFY2(error.contains("updates refused"), qPrintable(error));
        QVERIFY(!StoreEmployeeRecord(cs, {5, 3, kT2, 4, 70, 2}, &error));
        QCOMPARE(templateRows(cs), before);
    }
};

// Runs with QCoreApplication, so the tests need no display. The include that follows is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(EmployeeListDataTest)
#include "EmployeeListDataTest.moc"
