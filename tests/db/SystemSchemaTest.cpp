// The system database schema on SQLite and PostgreSQL: tables, auto-numbers,
// views, and the SQL texts the program sends, written in the Access dialect.

#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "db/SystemSchema.h"

#include "TestDatabases.h"

#include <QFile>
#include <QtTest>

using namespace tv;

// Checks one system database schema on two engines. Most checks come as a pair: a _data function
// adds a row per engine, and the body gets a connection string cs for a database on that engine,
// fills it through the small helpers and compares what tables and views return. The helpers take
// only cs and open what they need themselves, so rows pass from step to step through the database
// and not through members. The one shared member, dbs, has to be started before any test asks it
// for a database. Pooled connections are closed after each test.
class SystemSchemaTest : public QObject {
    Q_OBJECT

    test::TestDatabases dbs;

    // The statement itself is the failure message, with the database's error text after it. A
    // failed QVERIFY2 returns from this helper only: the test is marked as failed, but the caller
    // goes on with its next line.
    void run(const QString& cs, const QString& sql, const QVariantList& params = {})
    {
        QString text;
        QVERIFY2(ExecuteSql(cs, sql, params, nullptr, &text), qPrintable(sql + QStringLiteral(": ") + text));
    }
    // Stores a row with an ID chosen by the caller, so that tests can name parents and expected
    // rows directly. In this file type -1 is a group and -2 a machine. NeverUpdated is a QVariant
    // because a test also needs to store null there, which an int could not carry.
    void addMachine(const QString& cs, int id, int parentId, int type, double userCap = 0, double enrolled = 0,
                    double logCap = 0, double logs = 0, const QVariant& neverUpdated = 1)
    {
        run(cs,
            QStringLiteral(
                "INSERT INTO Machine (ID, ParentID, AType, Name, Active, NeverUpdated, UserCap, UsersEnrolled, "
                "dlogCap, dlogsPresent) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"),
            {id, parentId, type, QStringLiteral("Node %1").arg(id), neverUpdated, userCap, enrolled, logCap, logs});
    }
    // No ID is given, so the database numbers the rows in the order of the calls;
    // upgradeAddsTheWriteMarks relies on that. Template, Authority and TimeZone are the same in
    // each row, so two copies for one employee differ only by MachineID and Reject.
    void addTemplate(const QString& cs, int userId, int machineId, int reject)
    {
        run(cs,
            QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) "
                           "VALUES (?, ?, '0102030405060708AA', 0, ?, 0)"),
            {userId, machineId, reject});
    }
    // Returns the values in the order the rows arrive. A query that can give more than one row
    // therefore needs an ORDER BY, or the comparison would depend on the engine.
    QList<int> column(const QString& cs, const QString& sql, const QString& name, const QVariantList& params = {})
    {
        QList<int> values;
        SqlSession session(cs);
        SqlResult rows = session.exec(sql, params);
        while (rows.next())
            values << rows.integer(name);
        return values;
    }

private slots:
    // QtTest calls this once before the first test, so dbs is ready when the tests ask it for
    // databases.
    void initTestCase() { dbs.start(); }
    // QtTest calls this after each data row, not just at the end, so no pooled connection is
    // carried over to the next engine or database.
    void cleanup() { ClosePooledConnections(); }

    void everyTableAndViewHasItsColumns_data() { test::TestDatabases::addEngineRows(); }
    // The names are taken from the result of a SELECT *, so a table or view without rows is
    // checked as well. The SELECT also proves that each view can be run and not just that it is
    // defined.
    void everyTableAndViewHasItsColumns()
    {
        // Declares cs, the connection string that the rest of the body uses; the other tests that
        // start with this line get theirs the same way.
        TV_SYSTEM_DATABASE(dbs, cs);
        // A lower limit, not an exact layout: a missing name fails, while an additional column or
        // another column order passes. A column added to the schema is covered only once it is
        // listed here.
        const QList<QPair<QString, QStringList>> expected{
            {"Machine",
             {"ID",
              "ParentID",
              "AType",
              "Name",
              "Active",
              "ReaderID",
              "ConnectionType",
              "Host",
              "Port",
              "ComPort",
              "BaudRate",
              "UseModemInitString",
              "ModemInitString",
              "TryCountConnect",
              "DelayTimeTryConnect",
              "SerialNumber",
              "NeverUpdated",
              "LastInfoUpdateDate",
              "LastInfoUpdateTime",
              "NeverDownloaded",
              "LastDownloadDate",
              "LastDownloadTime",
              "Model",
              "ModelName",
              "Memory",
              "MemName",
              "PromDate",
              "PromName",
              "sn",
              "snp",
              "UserCap",
              "UsersEnrolled",
              "dlogCap",
              "dlogsPresent"}},
            {"Templates",
             {"ID", "UserID", "MachineID", "Template", "Authority", "Reject", "TimeZone", "Revision",
              "TemplateRevision"}},
            {"Users", {"UserName", "Password", "AdministratorOnTYV"}},
            {"SystemSettings",
             {"OrganizationName", "UseEmployeesSource", "EmployeesSource", "NamesTable", "Field_UserID",
              "Field_FullName", "AllowAppendNames", "AllowAppendNamesExt"}},
            {"vTemplates", {"UserID", "Template", "Authority", "Reject", "TimeZone"}},
            {"vEnrolledTemplates", {"UserID", "Template", "Authority", "Reject", "TimeZone"}},
            {"vEmployeeFullNames", {"UserID", "FullName"}},
            {"vEnrolledEmployees", {"UserID", "FullName"}},
            {"vNotEnrolledEmployees", {"UserID", "FullName"}},
            {"vSystemStatus",
             {"NumberOfMachines", "total_NeverUpdated", "total_UserCap", "total_UsersEnrolled", "total_dlogCap",
              "total_dlogsPresent"}},
        };
        SqlSession session(cs);
        for (const auto& [table, columns] : expected) {
            // The table name is joined into the text because a placeholder can stand for a value
            // but not for a name. The names come from the fixed list above.
            SqlResult result = session.exec(QStringLiteral("SELECT * FROM ") + table);
            QVERIFY2(result.ok(), qPrintable(table + QStringLiteral(": ") + result.errorText()));
            for (const QString& name : columns)
                QVERIFY2(result.hasColumn(name), qPrintable(table + QLatin1Char('.') + name));
        }
    }

    void createRefusesAnExistingSystemDatabase_data() { test::TestDatabases::addEngineRows(); }
    // A second create on the same database has to fail and leave the first one's data as it was;
    // the operator checks then show that the database still takes writes.
    void createRefusesAnExistingSystemDatabase()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QString error;
        QVERIFY(!CreateSystemDatabase(cs, QStringLiteral("Other"), &error));
        QVERIFY(!error.isEmpty());
        // One row and the old name together show that the refused call neither added a second
        // settings row nor renamed the organisation to "Other".
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM SystemSettings")), 1);
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT OrganizationName FROM SystemSettings"),
                                    QStringLiteral("OrganizationName")),
                 QStringLiteral("Test Organisation"));
        // The apostrophe would end an SQL text literal early if the name were pasted into a
        // statement, so this name also tests how values are passed.
        QVERIFY2(AddOperator(cs, QStringLiteral("O'Hara"), QStringLiteral("cipher=="), true, &error),
                 qPrintable(error));
        QVERIFY(!AddOperator(cs, QStringLiteral("O'Hara"), QStringLiteral("x"), true, &error));
        // The flag went in as true and has to read back as the text "1" on both engines, not as
        // "true" or "t".
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT * FROM Users WHERE UserName=?"),
                                    QStringLiteral("AdministratorOnTYV"), {QStringLiteral("O'Hara")}),
                 QStringLiteral("1"));
    }

    // Operators are told apart without regard to letter case.
    void addOperatorRefusesANameInAnotherCase_data() { test::TestDatabases::addEngineRows(); }
    void addOperatorRefusesANameInAnotherCase()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QString error;
        QVERIFY2(AddOperator(cs, QStringLiteral("O'Hara"), QStringLiteral("x"), true, &error), qPrintable(error));
        // The third spelling equals the stored one, so the exact match is covered beside the two
        // that differ in case.
        for (const char* other : {"o'hara", "O'HARA", "O'Hara"}) {
            QVERIFY2(!AddOperator(cs, QString::fromLatin1(other), QStringLiteral("y"), true, &error), other);
            // contains() minds letter case, so the message has to quote the name as it is stored:
            // asking for "o'hara" must be answered with "O'Hara".
            QVERIFY2(error.contains(QStringLiteral("O'Hara")), qPrintable(error));
        }
        // One different letter makes another operator. The count of two then shows that none of
        // the three refused calls left a row behind.
        QVERIFY2(AddOperator(cs, QStringLiteral("O'Harb"), QStringLiteral("z"), true, &error), qPrintable(error));
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Users")), 2);
    }

    // Has no _data partner and so runs once, for SQLite only, where a database is a file that can
    // be absent.
    void createMakesAMissingSqliteFile()
    {
        const QString path = dbs.folder() + QStringLiteral("/sub/New.db");
        // The folder is made beforehand, so the file is the only thing missing when the create is
        // called.
        QVERIFY(QDir().mkpath(dbs.folder() + QStringLiteral("/sub")));
        const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + path;
        // SQLite by default creates a missing file when it is opened. The connection test has to
        // report failure here all the same, or a mistyped path would look like a working database.
        QVERIFY(!TestConnection(cs));
        QString error;
        QVERIFY2(CreateSystemDatabase(cs, QStringLiteral("Org"), &error), qPrintable(error));
        QVERIFY(TestConnection(cs, &error));
        QVERIFY(QFile::exists(path));
    }

    void autoNumbersGrowAndAreNotReused_data() { test::TestDatabases::addEngineRows(); }
    void autoNumbersGrowAndAreNotReused()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        SqlSession session(cs);
        // ID is left out so that the engine supplies it; session.insert hands the new number back.
        const QString insert =
            QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active) VALUES (0, -1, ?, 1)");
        const qint64 a = session.insert(insert, {QStringLiteral("a")});
        const qint64 b = session.insert(insert, {QStringLiteral("b")});
        QVERIFY2(a > 0 && b > a, qPrintable(session.errorText()));
        // b is the highest number at this point, which is the case that matters: an engine that
        // takes the highest ID present plus one would give it out again. With a=1 and b=2, the row
        // added after the delete must get at least 3, so an old reference to 2 can never point to
        // a new node.
        QVERIFY(session.exec(QStringLiteral("DELETE FROM Machine WHERE ID=?"), {b}).ok());
        QVERIFY(session.insert(insert, {QStringLiteral("c")}) > b);
    }

    // (Revision, TemplateRevision) of a Templates row.
    QPair<qint64, qint64> marks(const QString& cs, qint64 id)
    {
        SqlSession session(cs);
        SqlResult row =
            session.exec(QStringLiteral("SELECT Revision, TemplateRevision FROM Templates WHERE ID=?"), {id});
        // Three cases stay apart: a missing row gives -1 in both places, a null mark gives 0, and
        // a written mark is above 0, which the tests check for.
        if (!row.next())
            return {-1, -1};
        return {row.value(0).isNull() ? 0 : row.value(0).toLongLong(),
                row.value(1).isNull() ? 0 : row.value(1).toLongLong()};
    }

    // Every writer's statement leaves its mark without knowing of it: a change
    // of the template data moves both marks past every other row, a move to
    // another MachineID only the row version, a write that changes nothing
    // neither.
    void templateWriteMarks_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("revisionMoves");
        QTest::addColumn<bool>("templateRevisionMoves");
        // Each of the eight statements is paired with both engines, which makes 16 rows with names
        // such as "sqlite reject". The columns are declared here because the rows need more than
        // the engine.
        for (const char* engine : {"sqlite", "postgresql"}) {
            const auto row = [engine](const char* name, const char* statement, bool revision, bool data) {
                QTest::addRow("%s %s", engine, name)
                    << QString::fromLatin1(engine) << QString::fromLatin1(statement) << revision << data;
            };
            // The new values have to differ from those the test inserts (Authority 1, Reject 50,
            // TimeZone 0, UserID 7), as a write of an equal value counts as no change.
            row("template", "UPDATE Templates SET Template='FFFFFFFFFFFFFFFFFF' WHERE ID=?", true, true);
            row("authority", "UPDATE Templates SET Authority=5 WHERE ID=?", true, true);
            row("reject", "UPDATE Templates SET Reject=1 WHERE ID=?", true, true);
            row("time zone", "UPDATE Templates SET TimeZone=9 WHERE ID=?", true, true);
            row("user", "UPDATE Templates SET UserID=99 WHERE ID=?", true, true);
            // Changes the template and the MachineID in one statement. The data change decides, so
            // both marks move.
            row("all columns by pair", "UPDATE Templates SET Template='FFFFFFFFFFFFFFFFFF', MachineID=7 WHERE ID=?",
                true, true);
            // Turns MachineID 3 into -3, the way a copy is taken off its machine. The template
            // data stays as it is, so TemplateRevision must not move.
            row("unassigned", "UPDATE Templates SET MachineID=-MachineID WHERE ID=?", true, false);
            // Both columns are named in the SET list but keep their values. The marks must
            // therefore follow from comparing old and new values, not from which columns a
            // statement mentions.
            row("same values", "UPDATE Templates SET Reject=Reject, MachineID=MachineID WHERE ID=?", false, false);
        }
    }
    void templateWriteMarks()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QString, statement);
        QFETCH(bool, revisionMoves);
        QFETCH(bool, templateRevisionMoves);
        SqlSession session(cs);
        const QString insert = QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, "
                                              "TimeZone) VALUES (?, 3, '0102030405060708AA', 1, 50, 0)");
        // Two rows are needed: the statement changes the first, while the second holds the newest
        // marks in the table for it to overtake.
        const qint64 first = session.insert(insert, {7});
        const qint64 second = session.insert(insert, {7});
        QVERIFY2(first > 0 && second > first, qPrintable(session.errorText()));
        const auto before = marks(cs, first);
        const auto newest = marks(cs, second);
        // A new row gets one number for both marks, and the row inserted later gets the higher
        // one.
        QVERIFY(before.first > 0 && before.second == before.first);
        QVERIFY(newest.first > before.first && newest.second == newest.first);

        SqlResult done = session.exec(statement, {first});
        QVERIFY2(done.ok(), qPrintable(done.errorText()));
        const auto after = marks(cs, first);
        // Compared with the newest row and not with the row's own old mark. If the rows hold 1 and
        // 2, raising the first to 2 is not enough; it has to reach 3 or more, so that a reader who
        // has seen everything up to 2 finds the change.
        QCOMPARE(after.first > newest.first, revisionMoves);
        // The check above would also accept a mark that changed but stayed below the newest, so an
        // unmoved one is compared exactly.
        if (!revisionMoves)
            QCOMPARE(after.first, before.first);
        // When the data changed, both marks carry the same new number again. Otherwise
        // TemplateRevision keeps its old value, even where Revision moved.
        QCOMPARE(after.second, templateRevisionMoves ? after.first : before.second);
    }

    // A database made before the write marks: its rows keep no mark, every
    // write from then on is marked, and the marked rows sort after the old ones;
    // a machine's rows are found by index from then on.
    void upgradeAddsTheWriteMarks_data() { test::TestDatabases::addEngineRows(); }
    void upgradeAddsTheWriteMarks()
    {
        // The engine is read by hand because this test starts from an empty database and builds
        // the old table itself, instead of taking a finished system database.
        QFETCH(QString, engine);
        if (engine == QLatin1String("postgresql") && !dbs.postgresAvailable())
            QSKIP(qPrintable(dbs.postgresSkipReason()));
        QString error;
        const QString cs = dbs.emptyDatabase(engine, &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const bool pg = engine == QLatin1String("postgresql");
        {
            // The block ends this session before the helpers and the upgrade open their own.
            SqlSession session(cs);
            // The old layout, without Revision and TemplateRevision. Only the wording of the
            // auto-number differs between the engines, and %1 takes it.
            QVERIFY2(session.execDefinition(
                         QStringLiteral("CREATE TABLE Templates (ID %1, UserID INTEGER, MachineID INTEGER, Template "
                                        "TEXT, Authority INTEGER, Reject INTEGER, TimeZone INTEGER)")
                             .arg(pg ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                     : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"))),
                     qPrintable(session.errorText()));
        }
        // Gives IDs 1, 2 and 3 for machines 3, 4 and 5, all written before the marks exist.
        for (int machine : {3, 4, 5})
            addTemplate(cs, 7, machine, 50);

        QVERIFY2(UpgradeSystemSchema(cs, &error), qPrintable(error));
        // marks() turns null into 0, so this says that the upgrade numbers no existing row.
        QCOMPARE(marks(cs, 1), qMakePair(qint64(0), qint64(0)));
        // Row 1 is an old row changed after the upgrade, and the next line adds row 4. The update
        // comes first, so row 4 must get the higher mark, while row 2 is not written and stays
        // without one.
        run(cs, QStringLiteral("UPDATE Templates SET Reject=60 WHERE ID=1"));
        addTemplate(cs, 7, 6, 70);
        QVERIFY(marks(cs, 1).second > 0);
        QVERIFY(marks(cs, 4).second > marks(cs, 1).second);
        QCOMPARE(marks(cs, 2), qMakePair(qint64(0), qint64(0)));
        // Rows 2 and 3 have no mark and come first by ID, then row 1 with its update and row 4
        // with its later insert. COALESCE is needed because SQLite sorts nulls first in ascending
        // order and PostgreSQL sorts them last.
        QCOMPARE(column(cs,
                        QStringLiteral("SELECT ID FROM Templates WHERE UserID=? ORDER BY COALESCE(TemplateRevision, "
                                       "0), ID"),
                        QStringLiteral("ID"), {7}),
                 QList<int>({2, 3, 1, 4}));
        // The upgrade has to be repeatable: a second run succeeds and still leaves exactly one
        // index.
        QVERIFY2(UpgradeSystemSchema(cs, &error), qPrintable(error));
        // PostgreSQL folds an unquoted name to lower case in its catalog, while SQLite keeps the
        // spelling it was created with, hence the two forms of the same index name.
        QCOMPARE(CountRows(cs, pg ? QStringLiteral("SELECT 1 FROM pg_indexes WHERE indexname = 'templates_machineid'")
                                  : QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'Templates_MachineID'")),
                 1);
    }

    void templateViews_data() { test::TestDatabases::addEngineRows(); }
    void templateViews()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // Employee 1: three copies with two different Reject values, one taken off machine 12.
        addTemplate(cs, 1, 3, 50);
        addTemplate(cs, 1, 4, 50);
        addTemplate(cs, 1, -12, 60);
        // Employee 2: only unassigned.
        addTemplate(cs, 2, 0, 50);
        // vTemplates merges equal copies: the two with Reject 50 become one row, and the one with
        // 60 remains, although its MachineID is negative. Employee 2 adds the third row of the
        // next count.
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM vTemplates WHERE UserID=?"), {1}), 2);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM vTemplates")), 3);
        // Also two, but for another reason: here the copies on machines 3 and 4 count one by one,
        // and the one at -12 does not count. Employee 2, whose only copy has MachineID 0, gives
        // none.
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM vEnrolledTemplates WHERE UserID=?"), {1}), 2);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM vEnrolledTemplates WHERE UserID=?"), {2}), 0);
        QCOMPARE(column(cs, QStringLiteral("SELECT * FROM vTemplates WHERE UserID=? ORDER BY Reject"),
                        QStringLiteral("Reject"), {1}),
                 QList<int>({50, 60}));
    }

    void employeeNamesViewTakesChanges_data() { test::TestDatabases::addEngineRows(); }
    // Treats the view like a table. SQLite refuses writes to a view unless INSTEAD OF triggers
    // carry them out, so insert, update and delete each have to be tried.
    void employeeNamesViewTakesChanges()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const QString insert = QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (?, ?)");
        run(cs, insert, {1, QStringLiteral("Ann O'Hara")});
        run(cs, insert, {2, QStringLiteral("Bob")});
        run(cs, insert, {3, QStringLiteral("Cy")});
        run(cs, QStringLiteral("UPDATE vEmployeeFullNames SET FullName=? WHERE UserID=?"),
            {QStringLiteral("Robert"), 2});
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT * FROM vEmployeeFullNames WHERE UserID=?"),
                                    QStringLiteral("FullName"), {2}),
                 QStringLiteral("Robert"));
        // The neighbour is read as well, to show that the update kept to its WHERE condition and
        // that the apostrophe was stored unchanged.
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT * FROM vEmployeeFullNames WHERE UserID=?"),
                                    QStringLiteral("FullName"), {1}),
                 QStringLiteral("Ann O'Hara"));
        // One employee for each kind of MachineID: positive is enrolled, negative (taken off) and
        // 0 (unassigned) are not. That puts 1 in one view and 2 and 3 in the other.
        addTemplate(cs, 1, 5, 50);
        addTemplate(cs, 2, -5, 50);
        addTemplate(cs, 3, 0, 50);
        QCOMPARE(
            column(cs, QStringLiteral("SELECT * FROM vEnrolledEmployees ORDER BY UserID"), QStringLiteral("UserID")),
            QList<int>{1});
        QCOMPARE(
            column(cs, QStringLiteral("SELECT * FROM vNotEnrolledEmployees ORDER BY UserID"), QStringLiteral("UserID")),
            QList<int>({2, 3}));
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT * FROM vEnrolledEmployees"), QStringLiteral("FullName")),
                 QStringLiteral("Ann O'Hara"));
        // A delete without a condition has to empty the list through the view. The enrolled view
        // is then empty too, because it lists people from the name list and not everyone who has a
        // template.
        run(cs, QStringLiteral("DELETE FROM vEmployeeFullNames"));
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM vEmployeeFullNames")), 0);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM vEnrolledEmployees")), 0);
    }

    void systemStatusHasExactlyOneRow_data() { test::TestDatabases::addEngineRows(); }
    void systemStatusHasExactlyOneRow()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const QString status = QStringLiteral("SELECT * FROM vSystemStatus");
        const QStringList names{"NumberOfMachines",    "total_NeverUpdated", "total_UserCap",
                                "total_UsersEnrolled", "total_dlogCap",      "total_dlogsPresent"};
        // Opens a session on each call and so reads the current figures. Without a row the list
        // stays empty, which cannot equal the six expected values.
        auto totals = [&] {
            QList<int> values;
            SqlSession session(cs);
            SqlResult row = session.exec(status);
            if (row.next())
                for (const QString& name : names)
                    values << row.integer(name);
            return values;
        };
        // With no machines at all, a SUM over nothing gives null. The view still has to return its
        // one row, with zeros.
        QCOMPARE(CountRows(cs, status), 1);
        QCOMPARE(totals(), QList<int>({0, 0, 0, 0, 0, 0}));
        // The text form is checked too: a total must read "0", not be empty or "0.0".
        QCOMPARE(ReadFirstFieldText(cs, status, QStringLiteral("total_UserCap")), QStringLiteral("0"));
        addMachine(cs, 1, 0, -1, 1000, 1000, 1000, 1000); // a group never counts
        addMachine(cs, 2, 1, -2, 500, 450, 50000, 100);
        addMachine(cs, 3, 1, -2, 1500, 1400, 100000, 99000, 0);
        addMachine(cs, 4, 1, -2, 0, 0, 0, 0, QVariant()); // null NeverUpdated counts as updated
        QCOMPARE(CountRows(cs, status), 1);
        // Worked out from machines 2, 3 and 4: UserCap 500+1500+0=2000, enrolled 450+1400=1850,
        // dlogCap 50000+100000=150000 and logs 100+99000=99100. Only machine 2 has NeverUpdated at
        // 1. Had the group been counted, the capacity would be 3000.
        QCOMPARE(totals(), QList<int>({3, 1, 2000, 1850, 150000, 99100}));
        QCOMPARE(ReadFirstFieldText(cs, status, QStringLiteral("total_UsersEnrolled")), QStringLiteral("1850"));
        // The figure columns read back as whole numbers.
        QCOMPARE(
            ReadFirstFieldText(cs, QStringLiteral("SELECT * FROM Machine WHERE ID=?"), QStringLiteral("UserCap"), {2}),
            QStringLiteral("500"));
        QCOMPARE(column(cs, QStringLiteral("SELECT * FROM Machine WHERE ID=?"), QStringLiteral("UsersEnrolled"), {2}),
                 QList<int>{450});
    }

    void nearFullMachinesDivideAsFractions_data() { test::TestDatabases::addEngineRows(); }
    // Both engines drop the fraction when they divide two integers, so 451/500 would be 0 and no
    // machine could ever pass 0.9. The figure columns must have a type that divides as fractions
    // and yet, as systemStatusHasExactlyOneRow checks, reads back as whole numbers.
    void nearFullMachinesDivideAsFractions()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        addMachine(cs, 1, 0, -2, 500, 450, 1000, 901);  // exactly 90 %: not near full; logs 90.1 %
        addMachine(cs, 2, 0, -2, 500, 451, 1000, 900);  // 90.2 %
        addMachine(cs, 3, 0, -2, 0, 10, 0, 10);         // no capacity never counts
        addMachine(cs, 4, 0, -1, 500, 500, 1000, 1000); // a group
        // Left open at the end so that the limit can be added either as a literal or as a
        // placeholder. The test for a capacity above 0 keeps out machine 3, for which PostgreSQL
        // would report a division by zero.
        const QString templatesFull = QStringLiteral(
            "SELECT * FROM Machine WHERE ((Machine.AType)=-2) AND (UserCap>0) AND ((UsersEnrolled/UserCap)>");
        const QString logsFull = QStringLiteral(
            "SELECT * FROM Machine WHERE ((Machine.AType)=-2) AND (dlogCap>0) AND ((dlogsPresent/dlogCap)>");
        QCOMPARE(column(cs, templatesFull + QStringLiteral("0.9)"), QStringLiteral("ID")), QList<int>{2});
        // The same limit as a bound value has to select the same machine; a parameter taken as an
        // integer would compare with another limit.
        QCOMPARE(column(cs, templatesFull + QStringLiteral("?)"), QStringLiteral("ID"), {0.9}), QList<int>{2});
        QCOMPARE(CountRows(cs, templatesFull + QStringLiteral("0.9)")), 1);
        // The lower limit lets in machine 1 at 0.9 as well. The group is completely full and still
        // stays out because of its AType.
        QCOMPARE(CountRows(cs, templatesFull + QStringLiteral("0.5)")), 2);
        // The order is reversed for the logs: 901/1000 passes, while 900/1000 is exactly the limit
        // and does not.
        QCOMPARE(column(cs, logsFull + QStringLiteral("0.9)"), QStringLiteral("ID")), QList<int>{1});
        QCOMPARE(CountRows(cs, logsFull + QStringLiteral("?)"), {0.9}), 1);
    }

    // The statements other parts of the program send, in the order a session
    // of work might send them, each with its expected row count.
    void programStatements_data() { test::TestDatabases::addEngineRows(); }
    void programStatements()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // Group 1 is the root and holds group 2 and machine 3; machine 4 is in group 2. Several of
        // the row counts below follow from this tree.
        addMachine(cs, 1, 0, -1);
        addMachine(cs, 2, 1, -1);
        addMachine(cs, 3, 1, -2);
        addMachine(cs, 4, 2, -2);
        addTemplate(cs, 10, 3, 50);
        addTemplate(cs, 10, 4, 50);
        addTemplate(cs, 11, 3, 40);
        run(cs, QStringLiteral("INSERT INTO Users (UserName, Password, AdministratorOnTYV) VALUES (?, 'p', 1)"),
            {QStringLiteral("O'Hara")});
        // Only employee 10 gets a name. That is why vEnrolledEmployees gives one row below,
        // although employee 11 has a template on machine 3 too.
        run(cs, QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (10, 'Ten')"));

        // Serves both lists: rows is the number of rows returned for a query and the number
        // changed for a statement. The params stand in the order of the question marks.
        struct Query {
            const char* sql;
            QVariantList params;
            int rows;
        };
        // These only read, so they all see the rows set up above. Odd spellings such as "Where" or
        // a double blank are kept on purpose, since the texts have to work exactly as they are
        // sent.
        const Query queries[] = {
            {"SELECT OrganizationName FROM SystemSettings", {}, 1},
            {"SELECT * FROM SystemSettings", {}, 1},
            {"SELECT * FROM vTemplates", {}, 2},
            {"SELECT * FROM Machine", {}, 4},
            {"SELECT * FROM Machine WHERE ID=?", {3}, 1},
            {"SELECT * FROM Machine Where ID=?", {4}, 1},
            {"SELECT * FROM Machine WHERE ParentID=? ORDER BY AType DESC, ID", {1}, 2},
            {"SELECT * FROM vSystemStatus", {}, 1},
            {"SELECT * FROM Templates WHERE UserID=?", {10}, 2},
            {"SELECT * FROM Templates WHERE MachineID=?", {3}, 2},
            {"SELECT * FROM Templates WHERE UserID=? AND MachineID=?", {10, 4}, 1},
            {"SELECT UserID FROM Templates WHERE UserID=?", {11}, 1},
            {"SELECT UserID FROM Templates  WHERE UserID=?", {11}, 1},
            {"SELECT UserID, MachineID FROM Templates WHERE MachineID=? AND UserID=?", {3, 11}, 1},
            {"SELECT * FROM Templates WHERE UserID=? ORDER BY ID", {10}, 2},
            {"SELECT UserID FROM Templates", {}, 3},
            {"SELECT * FROM vEnrolledEmployees", {}, 1},
            {"SELECT * FROM vNotEnrolledEmployees", {}, 0},
            {"SELECT * FROM vEmployeeFullNames WHERE UserID=?", {10}, 1},
            {"SELECT UserID,FullName FROM vEmployeeFullNames", {}, 1},
            {"SELECT UserName, AdministratorOnTYV, Password FROM Users WHERE UserName=?",
             {QStringLiteral("O'Hara")},
             1},
            {"SELECT * FROM Users WHERE UserName=?", {QStringLiteral("O'Hara")}, 1},
        };
        for (const Query& q : queries)
            QVERIFY2(CountRows(cs, QString::fromLatin1(q.sql), q.params) == q.rows, q.sql);
        // -1 sorts before -2 in descending order, so the groups 1 and 2 come ahead of the machines
        // 3 and 4.
        QCOMPARE(column(cs, QStringLiteral("SELECT * FROM Machine ORDER BY AType DESC, ID"), QStringLiteral("ID")),
                 QList<int>({1, 2, 3, 4}));

        // The order matters, as each statement works on what the earlier ones left. MachineID=3
        // matches one row near the end because employee 11 was moved to -3 before, which leaves
        // only employee 10's copy there. Moving or adding an entry changes the later counts and
        // the final checks.
        const Query statements[] = {
            {"UPDATE Machine SET ParentID=? WHERE ID=?", {2, 3}, 1},
            {"UPDATE Machine SET NeverDownloaded=0, LastDownloadDate=?, LastDownloadTime=? WHERE ID=?",
             {QStringLiteral("2024/02/29"), QStringLiteral("07:05:09"), 3},
             1},
            {"INSERT INTO Templates (UserID,MachineID,Template,Authority,Reject,TimeZone) Values(?,?,?,?,?,?)",
             {12, 4, QStringLiteral("0A0B0C0D0E0F101112"), 3, 50, 2},
             1},
            {"UPDATE Templates SET Template=?, Authority=?, Reject=?,TimeZone=? WHERE UserID=? AND MachineID=?",
             {QStringLiteral("AAAAAAAAAAAAAAAAAA"), 1, 51, 0, 12, 4},
             1},
            // The record editor writes the four values as texts.
            {"UPDATE Templates SET Template=?, Authority=?, Reject=?, TimeZone=? WHERE UserID=?",
             {QStringLiteral("BBBBBBBBBBBBBBBBBB"), QStringLiteral("2"), QStringLiteral("55"), QStringLiteral("1"), 10},
             2},
            {"UPDATE Templates SET UserID=?, Template=?, Authority=?, Reject=?, TimeZone=? WHERE UserID=? AND "
             "MachineID=?",
             {11, QStringLiteral("CCCCCCCCCCCCCCCCCC"), 0, 40, 0, 11, 3},
             1},
            {"UPDATE Templates SET Reject=? WHERE UserID=? AND MachineID=?", {60, 10, 4}, 1},
            {"UPDATE Templates SET MachineID=? WHERE MachineID=? AND UserID=?", {-4, 4, 12}, 1},
            {"UPDATE Templates SET MachineID=? WHERE UserID=?", {-3, 11}, 1},
            {"DELETE FROM Machine WHERE ID=?", {3}, 1},
            {"UPDATE Templates SET MachineID=? WHERE MachineID=?", {-3, 3}, 1},
            {"UPDATE Users SET Password=? WHERE UserName=?",
             {QStringLiteral("new'cipher"), QStringLiteral("O'Hara")},
             1},
            {"UPDATE SystemSettings SET OrganizationName=?", {QStringLiteral("Renamed")}, 1},
        };
        for (const Query& s : statements) {
            // Starts at a number no entry expects, so a call that leaves the count unset cannot
            // pass. The count has to be the statement's own, without what the write marks add on
            // Templates.
            int rows = -1;
            QString text;
            QVERIFY2(ExecuteSql(cs, QString::fromLatin1(s.sql), s.params, &rows, &text),
                     qPrintable(s.sql + (": " + text)));
            QVERIFY2(rows == s.rows,
                     qPrintable(QStringLiteral("%1: %2 rows").arg(QString::fromLatin1(s.sql)).arg(rows)));
        }
        // The record editor's text "2" was stored in the numeric column and reads back the same;
        // the later statement on this row changed only Reject.
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT * FROM Templates WHERE UserID=? AND MachineID=?"),
                                    QStringLiteral("Authority"), {10, 4}),
                 QStringLiteral("2"));
        // The download date was written for machine 3 only, so machine 4 must still show none.
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT * FROM Machine WHERE ID=?"),
                                    QStringLiteral("LastDownloadDate"), {4}),
                 QString());
        // At the end only employee 10's copy on machine 4 has a positive MachineID; the others are
        // at -3, -3 and -4. All four rows are still there, so deleting machine 3 did not take its
        // templates along.
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM vEnrolledTemplates")), 1);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Templates")), 4);
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT * FROM Users WHERE UserName=?"),
                                    QStringLiteral("Password"), {QStringLiteral("O'Hara")}),
                 QStringLiteral("new'cipher"));
    }
};

// Runs without a GUI, so no display is needed. The moc file is included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SystemSchemaTest)
#include "SystemSchemaTest.moc"
