// The SQL helpers on SQLite and PostgreSQL: results, failure behaviour,
// quoting, connection checks and the connection pool.

#include "db/ConnectionPool.h"
#include "db/DatabaseError.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"

#include "TestDatabases.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QtTest>

#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

using namespace tv;

namespace {

// Exercises the SQL helpers end to end against real databases, so results, error texts and file
// contents are checked as a caller would meet them. Tests that depend on the engine come as a
// pair: the _data slot adds the engine rows, and the body obtains a system database through
// TV_SYSTEM_DATABASE, which declares the connection string passed to the helpers. The helpers
// share a connection pool, which cleanup() empties between tests so that open connections do not
// carry over. File hashes taken before and after a refused write show that the file was left
// untouched. The test that restarts the PostgreSQL server has to stay last.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The parse result is dereferenced unchecked, so cs must be a valid connection string with a Data
// Source, as SQLite test strings are.
QString sqliteFileOf(const QString& cs)
{
    return ConnectionStringValue(*ParseConnectionString(cs), QStringLiteral("Data Source"));
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a body once for each row of its
// _data slot. dbs lives as long as the test object, so its databases and server are shared by the
// tests.
class DatabaseHelpersTest : public QObject {
    Q_OBJECT

    test::TestDatabases dbs;

    // QVERIFY2 returns from this helper, not from its caller. A failed statement is recorded with
    // its SQL and error text, but the calling test goes on to its next line.
    void run(const QString& cs, const QString& sql, const QVariantList& params = {})
    {
        QString text;
        QVERIFY2(ExecuteSql(cs, sql, params, nullptr, &text), qPrintable(sql + QStringLiteral(": ") + text));
    }

    // IDs are given explicitly so that tests can name parents and expected children by number. The
    // callers use type -1 for rows they call groups and -2 for rows they call machines.
    void addMachine(const QString& cs, int id, int parentId, int type, const QString& name)
    {
        run(cs, QStringLiteral("INSERT INTO Machine (ID, ParentID, AType, Name, Active) VALUES (?, ?, ?, ?, 1)"),
            {id, parentId, type, name});
    }

private slots:
    void initTestCase() { dbs.start(); }
    // Runs after each test function and each data row. Without it, a pooled connection from one
    // test would still be open in the next and would upset the connection counts in
    // helpersReuseOnePooledConnection.
    void cleanup() { ClosePooledConnections(); }

    // The second column is a fragment of the error text, matched without regard to case, so a
    // message may be reworded around it.
    void testConnectionRefusesBadStrings_data()
    {
        QTest::addColumn<QString>("connectionString");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << "empty";
        QTest::newRow("blanks") << "   "
                                << "empty";
        QTest::newRow("nonsense") << "hello world"
                                  << "not valid";
        QTest::newRow("unclosed quote") << "Provider=SQLite;Data Source=\"x.db"
                                        << "not valid";
        QTest::newRow("unknown provider") << "Provider=Oracle;Data Source=x"
                                          << "not supported";
        QTest::newRow("jet")
            << "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=C:\\Tallyvane\\Data\\Vanedesk.mdb;"
               "Persist Security Info=True"
            << "Access";
        QTest::newRow("ace") << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=names.accdb"
                             << "Access";
        // With no provider given, the file extension alone has to lead to the Access message.
        QTest::newRow("mdb without provider") << "Data Source=/tmp/Vanedesk.mdb"
                                              << "Access";
        QTest::newRow("no data source") << "Provider=SQLite"
                                        << "Data Source";
        QTest::newRow("postgres without database") << "Provider=PostgreSQL;Host=127.0.0.1"
                                                   << "Database";
    }
    void testConnectionRefusesBadStrings()
    {
        QFETCH(QString, connectionString);
        QFETCH(QString, expected);
        QString error;
        QVERIFY(!TestConnection(connectionString, &error));
        QVERIFY2(error.contains(expected, Qt::CaseInsensitive), qPrintable(error));
        // The reading helpers have no error argument in these calls, so a refused string shows up
        // as zero rows and empty text.
        QCOMPARE(CountRows(connectionString, QStringLiteral("SELECT * FROM Machine")), 0);
        QCOMPARE(ReadFirstFieldText(connectionString, QStringLiteral("SELECT * FROM Machine"), QStringLiteral("ID")),
                 QString());
        // Starts at a value other than 0, so the comparison below proves that the failing call
        // really sets the count.
        int rows = 7;
        QString text;
        QVERIFY(!ExecuteSql(connectionString, QStringLiteral("DELETE FROM Machine"), {}, &rows, &text));
        QCOMPARE(rows, 0);
        // ExecuteSql has to report the same text as TestConnection, so the operator sees one
        // explanation whichever call fails first.
        QCOMPARE(text, error);
    }

    void accessStringTellsHowToReachASupportedDatabase()
    {
        QString error;
        QVERIFY(!TestConnection(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Vanedesk.mdb"), &error));
        QVERIFY2(error.contains(QLatin1String("not supported")), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("Provider=SQLite;Data Source=")), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("Provider=PostgreSQL")), qPrintable(error));
    }

    // SQLite normally creates a missing file when it opens it. A mistyped path would then look
    // like an empty database, so the path must still be absent after a check, a read and a write.
    void missingSqliteFileIsNotCreated()
    {
        const QString path = dbs.folder() + QStringLiteral("/missing.db");
        const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + path;
        QString error;
        QVERIFY(!TestConnection(cs, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Machine")), 0);
        QVERIFY(!ExecuteSql(cs, QStringLiteral("CREATE TABLE x (a INTEGER)")));
        QVERIFY(!QFile::exists(path));
    }

    void fileThatIsNotADatabaseFails()
    {
        const QString path = dbs.folder() + QStringLiteral("/junk.db");
        {
            // The inner block closes the file, which flushes its 37 * 200 = 7400 bytes before it
            // is hashed and opened as a database.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("This is a text file, not a database.\n").repeated(200));
        }
        const QByteArray before = fileHash(path);
        const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + path;
        QString error;
        QVERIFY(!TestConnection(cs, &error));
        QVERIFY2(error.contains(QLatin1String("not a database")), qPrintable(error));
        QString text;
        QVERIFY(!ExecuteSql(cs, QStringLiteral("CREATE TABLE x (a INTEGER)"), {}, nullptr, &text));
        QVERIFY(!text.isEmpty());
        // The refused CREATE TABLE must leave the foreign file byte for byte as it was.
        QCOMPARE(fileHash(path), before);
    }

    void readOnlyDatabaseRefusesWrites()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        addMachine(cs, 1, 0, -1, QStringLiteral("Group"));
        // An open connection keeps the access rights it was opened with. Closing it makes the
        // calls below open the file again under the new permissions.
        ClosePooledConnections();
        const QString path = sqliteFileOf(cs);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Root ignores file permissions; checking them as an ordinary user makes
        // the file read-only for root too (this thread only).
        const bool asRoot = ::geteuid() == 0;
        if (asRoot) {
            // The other user must be able to enter and list the folder to reach the file. Moving
            // the filesystem user ID away from 0 also takes away root's power to bypass permission
            // bits.
            QFile::setPermissions(dbs.folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadOther | QFileDevice::ExeOther);
            ::setfsgid(::getpwnam("nobody")->pw_gid);
            ::setfsuid(::getpwnam("nobody")->pw_uid);
        }
        const QByteArray before = fileHash(path);
        // The results are only collected here and checked after the identity is restored. A
        // failing QVERIFY returns at once and would leave this thread running as the other user
        // for the remaining tests.
        const bool opened = TestConnection(cs, &error);
        const int count = CountRows(cs, QStringLiteral("SELECT * FROM Machine"));
        int rows = 5;
        QString text;
        const bool written =
            ExecuteSql(cs, QStringLiteral("INSERT INTO Machine (ParentID, AType, Name) VALUES (0, -1, ?)"),
                       {QStringLiteral("x")}, &rows, &text);
        // Closes the connections opened under the reduced identity before it is given back, so
        // that none is reused afterwards.
        ClosePooledConnections();
        if (asRoot) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
        QVERIFY2(opened, qPrintable(error));
        // The one row is the group added above: a read-only database can still be opened and read,
        // and only the insert fails.
        QCOMPARE(count, 1);
        QVERIFY(!written);
        QCOMPARE(rows, 0);
        // SQLite's own message speaks of a "readonly database", so this shows that its reason
        // reaches the caller.
        QVERIFY2(text.contains(QLatin1String("readonly"), Qt::CaseInsensitive), qPrintable(text));
        QCOMPARE(fileHash(path), before);
    }

    void postgresRefusesWrongPassword()
    {
        // Without a usable server the test is reported as skipped with the reason, not as failed.
        if (!dbs.postgresAvailable())
            QSKIP(qPrintable(dbs.postgresSkipReason()));
        const QString good = dbs.server().connectionString();
        QString error;
        // Proves first that the unchanged string works, so the refusals below can only come from
        // the password.
        QVERIFY2(TestConnection(good, &error), qPrintable(error));
        QString wrong = good;
        // Relies on the server's string containing the password in exactly this form. If it did
        // not, wrong would equal good, the connection would succeed and the next check would fail.
        wrong.replace(QStringLiteral("Password=") + dbs.server().password(), QStringLiteral("Password=wrong"));
        QVERIFY(!TestConnection(wrong, &error));
        QVERIFY2(error.contains(QLatin1String("password authentication failed")), qPrintable(error));
        QString noPassword = good;
        // Takes the leading semicolon out too, so the remaining string stays well formed.
        noPassword.remove(QStringLiteral(";Password=") + dbs.server().password());
        QVERIFY(!TestConnection(noPassword, &error));
        QVERIFY(!error.isEmpty());
    }

    void odbcWithoutDriverFails()
    {
        QString error;
        QVERIFY(!TestConnection(QStringLiteral("Provider=ODBC;Driver={No Such Driver};Database=x"), &error));
        // The wording is left open, because the text for a missing driver depends on the Qt and
        // ODBC setup of the machine.
        QVERIFY(!error.isEmpty());
    }

    void executeSqlAndReadBack_data() { test::TestDatabases::addEngineRows(); }
    void executeSqlAndReadBack()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // -1 is no possible result of the insert, so the 1 below must have been written by
        // ExecuteSql.
        int rows = -1;
        QString text;
        QVERIFY(ExecuteSql(
            cs, QStringLiteral("INSERT INTO Users (UserName, Password, AdministratorOnTYV) VALUES (?, ?, 1)"),
            {QStringLiteral("O'Hara"), QStringLiteral("x'y\"z")}, &rows, &text));
        QCOMPARE(rows, 1);
        QCOMPARE(text, QStringLiteral("OK"));
        // The null QString as password provides the null value that is read back as empty text
        // further down.
        run(cs, QStringLiteral("INSERT INTO Users (UserName, Password, AdministratorOnTYV) VALUES (?, ?, 0)"),
            {QStringLiteral("Smith"), QString()});

        const QString byName =
            QStringLiteral("SELECT UserName, AdministratorOnTYV, Password FROM Users WHERE UserName=?");
        QCOMPARE(ReadFirstFieldText(cs, byName, QStringLiteral("UserName"), {QStringLiteral("O'Hara")}),
                 QStringLiteral("O'Hara"));
        QCOMPARE(ReadFirstFieldText(cs, byName, QStringLiteral("Password"), {QStringLiteral("O'Hara")}),
                 QStringLiteral("x'y\"z"));
        QCOMPARE(CountRows(cs, byName, {QStringLiteral("O'Hara")}), 1);
        // A quote in a value is data, never SQL.
        QCOMPARE(CountRows(cs, byName, {QStringLiteral("x' OR '1'='1")}), 0);
        // Counts the two users inserted above, which also shows that the new database starts
        // without users and that ORDER BY does not disturb the count.
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Users ORDER BY UserName")), 2);

        QVERIFY(ExecuteSql(cs, QStringLiteral("UPDATE Users SET AdministratorOnTYV=?"), {1}, &rows, &text));
        // O'Hara already had the value 1, so 2 means that matched rows are counted, not rows whose
        // value changed.
        QCOMPARE(rows, 2);
        QVERIFY(ExecuteSql(cs, QStringLiteral("UPDATE Users SET AdministratorOnTYV=1 WHERE UserName=?"),
                           {QStringLiteral("Nobody")}, &rows, &text));
        // Matching no row is a success: the call returns true with "OK" and a count of 0. Callers
        // who need a row to exist must look at the count.
        QCOMPARE(rows, 0);
        QCOMPARE(text, QStringLiteral("OK"));

        // No row, a null value, a missing column: all read as empty text.
        QCOMPARE(ReadFirstFieldText(cs, byName, QStringLiteral("UserName"), {QStringLiteral("Nobody")}), QString());
        QCOMPARE(ReadFirstFieldText(cs, byName, QStringLiteral("Password"), {QStringLiteral("Smith")}), QString());
        QCOMPARE(ReadFirstFieldText(cs, byName, QStringLiteral("NoSuchColumn"), {QStringLiteral("Smith")}), QString());
        // Mixed-case column names find PostgreSQL's folded names.
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT * FROM Users WHERE UserName=?"),
                                    QStringLiteral("AdministratorOnTYV"), {QStringLiteral("Smith")}),
                 QStringLiteral("1"));
        // This row was not written by the test; it comes with the prepared system database.
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT OrganizationName FROM SystemSettings"),
                                    QStringLiteral("OrganizationName")),
                 QStringLiteral("Test Organisation"));
    }

    void failuresGiveErrorTextZeroAndEmpty_data() { test::TestDatabases::addEngineRows(); }
    void failuresGiveErrorTextZeroAndEmpty()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // A non-zero start value, as the first failing statement must reset the count to 0.
        int rows = 9;
        QString text;
        QVERIFY(!ExecuteSql(cs, QStringLiteral("UPDATE NoSuchTable SET a=1"), {}, &rows, &text));
        QCOMPARE(rows, 0);
        QVERIFY(!text.isEmpty());
        // Success writes "OK" into the same argument, so a failure must not leave that word there.
        QVERIFY(text != QLatin1String("OK"));
        QVERIFY(!ExecuteSql(cs, QStringLiteral("INSERT INTO Users (NoSuchColumn) VALUES (1)"), {}, &rows, &text));
        // Leaves out both result arguments; a failure must be handled without them as well.
        QVERIFY(!ExecuteSql(cs, QStringLiteral("THIS IS NOT SQL")));
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM NoSuchTable")), 0);
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT * FROM NoSuchTable"), QStringLiteral("ID")), QString());
        // A failed query converts to false and fills the error text, which lets a caller tell
        // failure from an empty result, unlike CountRows.
        QVERIFY(!TryOpenQuery(cs, QStringLiteral("SELECT NoSuchColumn FROM Machine"), {}, &text));
        QVERIFY(!text.isEmpty());
        QVERIFY(TryOpenQuery(cs, QStringLiteral("SELECT * FROM Machine"), {}, &text));
        // The connection stays usable after a failed statement.
        QVERIFY(ExecuteSql(cs, QStringLiteral("DELETE FROM Machine")));
    }

    void collectChildIDs_data() { test::TestDatabases::addEngineRows(); }
    void collectChildIDs()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // The tree is 1 > 2 > (3, 4) and 3 > 5, where 1, 2 and 3 have type -1 and 4 and 5 have
        // type -2.
        addMachine(cs, 1, 0, -1, QStringLiteral("G1"));
        addMachine(cs, 2, 1, -1, QStringLiteral("G2"));
        addMachine(cs, 3, 2, -1, QStringLiteral("G3"));
        addMachine(cs, 4, 2, -2, QStringLiteral("M4"));
        addMachine(cs, 5, 3, -2, QStringLiteral("M5"));
        const QString parent = QStringLiteral("ParentID");
        const QString table = QStringLiteral("Machine");
        // The start ID is not part of the result. The filter applies at each level: 4 under 2 and
        // 5 under 3 are dropped for their type, which leaves 2 and 3.
        QCOMPARE(CollectChildIDs(1, true, parent, table, QStringLiteral("AType=?"), {-1}, cs),
                 QStringList({QStringLiteral("2"), QStringLiteral("3")}));
        // The same condition written into the text, with no parameters to bind.
        QCOMPARE(CollectChildIDs(1, true, parent, table, QStringLiteral("AType=-1"), {}, cs),
                 QStringList({QStringLiteral("2"), QStringLiteral("3")}));
        // Without recursion the search stops at the direct children, so 3 is missing.
        QCOMPARE(CollectChildIDs(1, false, parent, table, QStringLiteral("AType=?"), {-1}, cs),
                 QStringList{QStringLiteral("2")});
        QStringList all = CollectChildIDs(1, true, parent, table, QString(), {}, cs);
        // 2 is the one direct child of 1 and has to come first. The order of the deeper IDs is
        // left open, hence the sort before comparing.
        QCOMPARE(all.first(), QStringLiteral("2"));
        all.sort();
        QCOMPARE(all,
                 QStringList({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}));
        // A row without children gives an empty list, not an error.
        QCOMPARE(CollectChildIDs(5, true, parent, table, QString(), {}, cs), QStringList());

        // Failure is an exception here. An empty list would be indistinguishable from a row
        // without children, and a caller acting on the list would miss descendants.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 CollectChildIDs(1, true, parent, QStringLiteral("NoSuchTable"), {}, {}, cs));
        // A table name cannot be bound as a parameter and has to go into the SQL text, so a name
        // carrying a second statement must be refused.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            CollectChildIDs(1, true, parent, QStringLiteral("Machine; DELETE FROM Machine"), {}, {}, cs));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, CollectChildIDs(1, true, parent, table, {}, {}, QString()));
        // Row 2 is still found under 1, so the DELETE in the refused table name did not run.
        QCOMPARE(CollectChildIDs(1, false, parent, table, {}, {}, cs).size(), 1);
    }

    void fillTreeFromTableOrder_data() { test::TestDatabases::addEngineRows(); }
    void fillTreeFromTableOrder()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // The rows go in with IDs and types mixed, so the order checked below cannot be mere
        // insertion order.
        addMachine(cs, 10, 0, -1, QStringLiteral("Top"));
        addMachine(cs, 7, 10, -1, QStringLiteral("Group 7"));
        addMachine(cs, 5, 10, -2, QStringLiteral("Machine 5"));
        addMachine(cs, 3, 10, -1, QStringLiteral("Group 3"));
        addMachine(cs, 2, 10, -2, QStringLiteral("Machine 2"));
        addMachine(cs, 8, 3, -2, QStringLiteral("Machine 8"));
        TableTreeNode root;
        // The final 0 is the parent ID whose children form the first level under root. The true
        // before it ends up in the expanded flag of the nodes.
        FillTreeFromTable(root, cs, QStringLiteral("Name"), QStringLiteral("ParentID"), QStringLiteral("Machine"), true,
                          0);
        QCOMPARE(root.children.size(), 1);
        // A reference into root.children; it stays valid because root is not filled again below.
        const TableTreeNode& top = root.children.first();
        QCOMPARE(top.id, 10);
        QCOMPARE(top.kind, -1);
        QVERIFY(top.expanded);
        QList<int> ids, kinds;
        for (const TableTreeNode& n : top.children) {
            ids << n.id;
            kinds << n.kind;
        }
        // Inserted as 7, 5, 3, 2. Types come in descending order, -1 before -2, and IDs ascend
        // within a type, which gives 3, 7 and then 2, 5.
        QCOMPARE(ids, QList<int>({3, 7, 2, 5}));
        QCOMPARE(kinds, QList<int>({-1, -1, -2, -2}));
        QCOMPARE(top.children.at(0).text, QStringLiteral("Group 3"));
        QCOMPARE(top.children.at(0).children.size(), 1);
        QCOMPARE(top.children.at(0).children.first().id, 8);

        // A table without AType cannot be ordered: the level stops, nothing is added.
        TableTreeNode other;
        FillTreeFromTable(other, cs, QStringLiteral("UserName"), QStringLiteral("AdministratorOnTYV"),
                          QStringLiteral("Users"), false, 0);
        QVERIFY(other.children.isEmpty());
        // Filling reports no error to the caller; a missing table simply leaves the node without
        // children.
        FillTreeFromTable(other, cs, QStringLiteral("Name"), QStringLiteral("ParentID"), QStringLiteral("NoSuchTable"),
                          false, 0);
        QVERIFY(other.children.isEmpty());
        // A row that is its own parent does not fill forever.
        addMachine(cs, 20, 20, -1, QStringLiteral("Loop"));
        TableTreeNode loop;
        // Starting at parent 20 finds row 20 itself, and looking below it would find the same row
        // again without end. Reaching the next line shows that the descent stops.
        FillTreeFromTable(loop, cs, QStringLiteral("Name"), QStringLiteral("ParentID"), QStringLiteral("Machine"),
                          false, 20);
        QCOMPARE(loop.children.size(), 1);
    }

    void sessionInsertAndTransactions_data() { test::TestDatabases::addEngineRows(); }
    void sessionInsertAndTransactions()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // One session keeps its connection for the whole test, which begin, commit and rollback
        // need to enclose the statements between them.
        SqlSession session(cs);
        QVERIFY2(session.isOpen(), qPrintable(session.errorText()));
        const QString insert =
            QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) "
                           "VALUES (?, ?, ?, ?, ?, ?)");
        // insert returns the ID the database gave the new row, on both engines. Later checks use
        // it to fetch exactly that row.
        const qint64 first = session.insert(insert, {17, 3, QStringLiteral("0102030405060708AA"), 0, 50, 1});
        const qint64 second = session.insert(insert, {18, 3, QStringLiteral("0102030405060708BB"), 0, 50, 1});
        QVERIFY2(first > 0, qPrintable(session.errorText()));
        QVERIFY(second > first);
        {
            // The block destroys the result before the transaction starts, so no half-read query
            // is still open on the connection.
            SqlResult row = session.exec(QStringLiteral("SELECT * FROM Templates WHERE ID=?"), {second});
            QVERIFY(row.ok());
            QVERIFY(row.next());
            QCOMPARE(row.integer(QStringLiteral("UserID")), 18);
            QCOMPARE(row.text(QStringLiteral("Template")), QStringLiteral("0102030405060708BB"));
            QVERIFY(row.hasColumn(QStringLiteral("TimeZone")));
            QVERIFY(!row.hasColumn(QStringLiteral("Nothing")));
            // The ID picks out one row, so a second step must report the end.
            QVERIFY(!row.next());
        }
        QVERIFY(session.begin());
        QVERIFY(session.exec(QStringLiteral("DELETE FROM Templates")).ok());
        QVERIFY(session.rollback());
        // Nothing has been fetched from this new result, so the remaining rows are the whole
        // table: both rows are back after the rollback.
        QCOMPARE(session.exec(QStringLiteral("SELECT * FROM Templates")).countRemainingRows(), 2);
        QVERIFY(session.begin());
        QVERIFY(session.exec(QStringLiteral("DELETE FROM Templates WHERE UserID=?"), {17}).ok());
        QVERIFY(session.commit());
        // Only the row of user 17 was deleted, and the commit makes that stay; the row of user 18
        // is left.
        QCOMPARE(session.exec(QStringLiteral("SELECT * FROM Templates")).countRemainingRows(), 1);
        // Real IDs are above 0, as checked for the first insert, so -1 cannot be mistaken for one.
        QCOMPARE(session.insert(QStringLiteral("INSERT INTO NoSuchTable (a) VALUES (1)")), qint64(-1));
        QVERIFY(!session.errorText().isEmpty());
    }

    void nestedResultsOfOneStatement_data() { test::TestDatabases::addEngineRows(); }
    void nestedResultsOfOneStatement()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        addMachine(cs, 1, 0, -1, QStringLiteral("A"));
        addMachine(cs, 2, 0, -1, QStringLiteral("B"));
        SqlSession session(cs);
        const QString sql = QStringLiteral("SELECT * FROM Machine WHERE ParentID=? ORDER BY ID");
        SqlResult outer = session.exec(sql, {0});
        QVERIFY(outer.next());
        {
            // Same session, same SQL text and same parameter as the outer query. If both results
            // shared one prepared statement, running the inner one would reset the outer one.
            SqlResult inner = session.exec(sql, {0});
            QCOMPARE(inner.countRemainingRows(), 2);
        }
        // The outer result still stands on its first row although the inner one was read to its
        // end, and it then moves on to row 2.
        QCOMPARE(outer.integer(QStringLiteral("ID")), 1);
        QVERIFY(outer.next());
        QCOMPARE(outer.integer(QStringLiteral("ID")), 2);
    }

    void helpersReuseOnePooledConnection_data() { test::TestDatabases::addEngineRows(); }
    void helpersReuseOnePooledConnection()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // Makes the pool open its connection before the names are counted, so that the loop starts
        // from a settled number.
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM SystemSettings")), 1);
        const int connections = QSqlDatabase::connectionNames().size();
        // Runs 100 calls with changing parameters. A connection opened and kept per call, or per
        // parameter value, would raise the number of names.
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Machine WHERE ParentID=?"), {i}), 0);
            QVERIFY(ExecuteSql(cs, QStringLiteral("UPDATE Machine SET Name=? WHERE ID=?"), {QStringLiteral("x"), i}));
        }
        QCOMPARE(QSqlDatabase::connectionNames().size(), connections);
        ClosePooledConnections();
        // Exactly one name disappears: the helpers shared a single pooled connection, and
        // connections registered by others are left alone.
        QCOMPARE(QSqlDatabase::connectionNames().size(), connections - 1);
    }

    // Last: restarts the server.
    void droppedPostgresConnectionIsReopened()
    {
        if (!dbs.postgresAvailable())
            QSKIP(qPrintable(dbs.postgresSkipReason()));
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("postgresql"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        // Puts a working connection into the pool, which the restart then breaks on the server's
        // side.
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM SystemSettings")), 1);
        QVERIFY2(dbs.server().restart(&error), qPrintable(error));
        // The caller does nothing to reconnect. If the dead connection were used as it is, the
        // count would come back as 0, the value for failure.
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM SystemSettings")), 1);
        // A write has to work after the restart too, and reading the name back shows that it was
        // stored.
        QVERIFY(
            ExecuteSql(cs, QStringLiteral("UPDATE SystemSettings SET OrganizationName=?"), {QStringLiteral("After")}));
        QCOMPARE(
            ReadFirstFieldText(cs, QStringLiteral("SELECT * FROM SystemSettings"), QStringLiteral("OrganizationName")),
            QStringLiteral("After"));
    }
};

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(DatabaseHelpersTest)
#include "DatabaseHelpersTest.moc"
