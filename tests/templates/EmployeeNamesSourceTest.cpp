// The employee names source on both database engines: the save rules with and
// without insert permission, the copy of an external database's names, the
// workbook sources, refused table and column names and the open failures.

#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/SpreadsheetSource.h"

#include "FakeDeskFrame.h"
#include "ScriptedDialogs.h"
#include "TestContext.h"
#include "TestDatabases.h"
#include "XlsTestWorkbook.h"

#include <QFile>
#include <QMap>
#include <QSqlQuery>
#include <QtTest>

using namespace tv;

namespace {

// Fixed start of the message shown when the source cannot be opened. Tests compare the start of
// the shown text with it and then look at the rest, so a change of wording in the product, even in
// the line break, has to be repeated here.
const QString kOpenFailure = QStringLiteral("Unable to open the source of \"Employee Names\"!\r\nError: ");
// Expected both for the system names and for an external source when the matching permission is
// off.
const QString kNotAllowed = QStringLiteral("Insert New Name is not Allowed, Check your System Settings!");
// Quotes, a semicolon, SQL comment marks and non-ASCII letters.
const QString kOddName = QStringLiteral("O'Brien; \"Nu\u00f1ez\" -- \u0160t\u011bp\u00e1n");

// Read from the environment of the test run. When the variable is not set the result is empty, the
// paths built on it start at the root, and the workbook rows that copy a file fail at QFile::copy;
// the rows that write their own file do not need it.
QString sourceDir()
{
    return qEnvironmentVariable("TV_SOURCE_DIR");
}

// Points the system settings at a names source. It has to run before OpenEmployeeNamesSource,
// because the tests expect the open to follow these settings. The QVERIFY2 inside returns only
// from this helper: a failure marks the test as failed, but the calling test goes on.
void setNamesSource(const QString& cs, bool external, const QString& source, const QString& table,
                    const QString& idField, const QString& nameField, bool allowNames, bool allowExt)
{
    // The UPDATE has no WHERE, so it changes whatever rows SystemSettings holds and adds none to
    // an empty table. The values are bound by position and must stay in the order of the columns;
    // the flags are stored as 1 or 0.
    QString error;
    QVERIFY2(
        ExecuteSql(cs,
                   QStringLiteral("UPDATE SystemSettings SET UseEmployeesSource=?, EmployeesSource=?, NamesTable=?, "
                                  "Field_UserID=?, Field_FullName=?, AllowAppendNames=?, AllowAppendNamesExt=?"),
                   {external ? 1 : 0, source, table, idField, nameField, allowNames ? 1 : 0, allowExt ? 1 : 0}, nullptr,
                   &error),
        qPrintable(error));
}

// ID -> name of the rows the query gives (the ID and name as its first two columns).
QMap<QString, QString> readNames(const QString& cs, const QString& sql)
{
    // A later row with the same ID replaces the earlier one here, so this map cannot show
    // duplicates; tests that care about them count rows instead. The keys are sorted as text, not
    // as numbers.
    QMap<QString, QString> names;
    SqlSession session(cs);
    SqlResult rows = session.exec(sql);
    while (rows.next())
        names.insert(rows.value(0).toString(), rows.value(1).toString());
    return names;
}

// Reads through the view vEmployeeFullNames, the same one through which most tests store their
// starting names.
QMap<QString, QString> systemNames(const QString& cs)
{
    return readNames(cs, QStringLiteral("SELECT UserID, FullName FROM vEmployeeFullNames"));
}

} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name and
// the ending _data. The tests follow one path: get a system database, attach it to the context,
// write the settings, open an EmployeeNamesSource, then check its result, the stored names, the
// lookup and the dialogs that were shown.
class EmployeeNamesSourceTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;

    // Creates the system and external databases of the tests. It is started in initTestCase,
    // before the first test asks it for a database.
    test::TestDatabases dbs;

    // An SQLite database with the table Staff (Badge, Person) holding the rows.
    QString externalSource(const QList<QVariantList>& rows)
    {
        // QVERIFY cannot be used here, because it returns without a value and this function
        // returns a string. A failure therefore ends the whole run through qFatal.
        QString error;
        const QString cs = dbs.emptyDatabase(QStringLiteral("sqlite"), &error);
        if (cs.isEmpty())
            qFatal("%s", qPrintable(error));
        // SQLite keeps text that is not a number in an INTEGER column as text. The import test
        // relies on this to store the ID "X7" in Badge.
        ExecuteSql(cs, QStringLiteral("CREATE TABLE Staff (Badge INTEGER, Person TEXT)"));
        // The rows go in one by one in the order of the list, which matters to tests where the
        // first record of a repeated ID wins.
        for (const QVariantList& row : rows)
            ExecuteSql(cs, QStringLiteral("INSERT INTO Staff (Badge, Person) VALUES (?, ?)"), row);
        return cs;
    }

private slots:
    void initTestCase() { dbs.start(); }
    // Runs after every test function and every data row, so a pooled connection to one row's
    // databases does not stay open into the next row.
    void cleanup() { ClosePooledConnections(); }

    // Seven cases for each engine. In the insert cases the permission of the other kind of source
    // has the opposite value: "system, insert not allowed" has allowNames off but allowExt on. A
    // save that looked at the wrong flag would fail these rows.
    void saveNameRules_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("external");
        QTest::addColumn<bool>("allowNames");
        QTest::addColumn<bool>("allowExt");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("ok");
        // The earlier name as the save reports it. It is expected only when an existing external
        // record changes; the change of an existing system name expects it empty.
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("error");        // "*": any database error text
        QTest::addColumn<QString>("systemName");   // "-": no row
        QTest::addColumn<QString>("externalName"); // "-": no row
        // What LookupEmployeeName gives for the same ID right after the save, without opening the
        // source again.
        QTest::addColumn<QString>("lookup");
        for (const char* engineName : {"sqlite", "postgresql"}) {
            const QString engine = QString::fromLatin1(engineName);
            // Returns a pointer because a lambda with a deduced return type would drop the
            // reference and try to copy the row, which cannot be copied. The engine in front, as
            // in "sqlite/external, insert allowed", keeps the row names distinct.
            const auto row = [&](const char* name) {
                return &QTest::newRow(qPrintable(engine + QLatin1Char('/') + QLatin1String(name)));
            };
            *row("system, insert not allowed")
                << engine << false << false << true << "2000" << false << "" << kNotAllowed << "-"
                << "-"
                << "";
            *row("system, insert allowed") << engine << false << true << false << "2000" << true << ""
                                           << "" << kOddName << "-" << kOddName;
            *row("system, existing name changed") << engine << false << false << false << "1001" << true << ""
                                                  << "" << kOddName << "-" << kOddName;
            *row("system, ID not a number") << engine << false << true << true << "12a" << false << ""
                                            << "*"
                                            << "-"
                                            << "-"
                                            << "";
            *row("external, insert not allowed")
                << engine << true << true << false << "2000" << false << "" << kNotAllowed << "-"
                << "-"
                << "";
            *row("external, insert allowed") << engine << true << false << true << "2000" << true << ""
                                             << "" << kOddName << kOddName << kOddName;
            *row("external, existing name changed") << engine << true << false << false << "1001" << true << "Ann Old"
                                                    << "" << kOddName << kOddName << kOddName;
        }
    }
    // Each row starts with 1001 stored as "Ann Old" and saves kOddName under the row's ID. ID 2000
    // is therefore an insert and 1001 a change, and kOddName also shows that quotes and comment
    // marks are stored as plain text.
    void saveNameRules()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        QFETCH(bool, external);
        QFETCH(bool, allowNames);
        QFETCH(bool, allowExt);
        QFETCH(QString, id);
        test::ScriptedDialogs dialogs;
        // The external database is SQLite in every row; the engine column chooses only the system
        // database. It is also created for the system rows, where the settings do not point to it.
        const QString ext = externalSource({{1001, "Ann Old"}, {1002, "Bob"}});
        if (external) {
            // In the external rows "Ann Old" is not inserted into the system names by the test:
            // the open copies it there from Staff.
            setNamesSource(cs, true, ext, "Staff", "Badge", "Person", allowNames, allowExt);
        } else {
            // Without an external source there is nothing to copy, so the starting name is
            // inserted directly into the system names.
            setNamesSource(cs, false, "", "", "", "", allowNames, allowExt);
            ExecuteSql(cs,
                       QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (1001, 'Ann Old')"));
        }
        EmployeeNamesSource names(ctx);
        const NamesSourceResult opened = names.OpenEmployeeNamesSource();
        // The dialog texts are added to the failure output because an open that has already shown
        // its error returns an empty error text.
        QVERIFY2(opened.ok, qPrintable(opened.error + dialogs.messageTexts().join('\n')));

        const SaveEmployeeNameResult saved = names.SaveEmployeeName(id, kOddName);

        QTEST(saved.ok, "ok");
        QTEST(saved.previous, "previous");
        QFETCH(QString, error);
        // The text for an ID such as "12a" may differ between the engines, so the row only asks
        // that there is one.
        if (error == QLatin1String("*"))
            QVERIFY(!saved.error.isEmpty());
        else
            QCOMPARE(saved.error, error);
        QFETCH(QString, systemName);
        const auto system = systemNames(cs);
        // The "-" keeps a missing row apart from a row whose name is empty.
        QCOMPARE(system.contains(id) ? system.value(id) : QStringLiteral("-"), systemName);
        // An accepted external save must reach both places, the Staff table and the system copy; a
        // refused one must reach neither.
        if (external) {
            QFETCH(QString, externalName);
            const auto staff = readNames(ext, QStringLiteral("SELECT Badge, Person FROM Staff"));
            QCOMPARE(staff.contains(id) ? staff.value(id) : QStringLiteral("-"), externalName);
            // The neighbouring record must keep its name, which shows that the change is limited
            // to the given ID.
            QCOMPARE(staff.value("1002"), QStringLiteral("Bob"));
        }
        QTEST(names.LookupEmployeeName(id), "lookup");
        // Refused saves report through the returned result and not through a dialog.
        QVERIFY(dialogs.asked.isEmpty());
    }

    void duplicateNamesRowsRefuseTheSave_data() { test::TestDatabases::addEngineRows(); }
    // With two rows for one ID the save cannot tell which one it would change, so it must refuse
    // and leave the stored name alone.
    void duplicateNamesRowsRefuseTheSave()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        // A names view that shows employee 1001 twice.
        ExecuteSql(cs, QStringLiteral("INSERT INTO EmployeeNames (UserID, FullName) VALUES (1001, 'Ann')"));
        {
            QString error;
            // The view is replaced over a connection of its own, which the enclosing block closes
            // before the names source opens the database.
            auto connection = ConnectionPool::openUnpooled(cs, &error);
            QVERIFY2(connection, qPrintable(error));
            QSqlQuery ddl(connection->database());
            QVERIFY(ddl.exec(QStringLiteral("DROP VIEW vEmployeeFullNames")));
            // UNION ALL keeps both copies of a row, while a plain UNION would merge equal rows
            // into one. The single stored row 1001 therefore shows up twice in the view.
            QVERIFY(
                ddl.exec(QStringLiteral("CREATE VIEW vEmployeeFullNames AS SELECT UserID, FullName FROM EmployeeNames "
                                        "UNION ALL SELECT UserID, FullName FROM EmployeeNames")));
        }
        EmployeeNamesSource names(ctx);
        QVERIFY(names.OpenEmployeeNamesSource().ok);
        const SaveEmployeeNameResult saved = names.SaveEmployeeName("1001", "Other");
        QVERIFY(!saved.ok);
        QCOMPARE(saved.error, QStringLiteral("Error: Names Database has duplicates Employee ID!"));
        // Reads the table itself, since the view shows the row twice and is not what has to stay
        // unchanged.
        QCOMPARE(ReadFirstFieldText(cs, "SELECT FullName FROM EmployeeNames", "FullName"), QStringLiteral("Ann"));
    }

    // An external table that holds one ID twice: the save changes the first
    // record of the ID, which is also the one the lookup gives.
    void externalDuplicateIdChangesTheFirstRecord_data() { test::TestDatabases::addEngineRows(); }
    // Here the engine is that of the external database, and the system database is SQLite in both
    // rows. That is why the test checks for PostgreSQL and skips by itself instead of using
    // TV_SYSTEM_DATABASE.
    void externalDuplicateIdChangesTheFirstRecord()
    {
        QFETCH(QString, engine);
        if (engine == QLatin1String("postgresql") && !dbs.postgresAvailable())
            QSKIP(qPrintable(dbs.postgresSkipReason()));
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        const QString ext = dbs.emptyDatabase(engine, &error);
        QVERIFY2(!ext.isEmpty(), qPrintable(error));
        {
            auto connection = ConnectionPool::openUnpooled(ext, &error);
            QVERIFY2(connection, qPrintable(error));
            QSqlQuery ddl(connection->database());
            QVERIFY(ddl.exec(QStringLiteral("CREATE TABLE Staff (Badge INTEGER, Person TEXT)")));
        }
        // The order counts: "Ann" is the first record of 1001 and "Ann Again" the second, with
        // another employee between them.
        for (const QVariantList& row : QList<QVariantList>{{1001, "Ann"}, {1002, "Bob"}, {1001, "Ann Again"}})
            QVERIFY2(ExecuteSql(ext, QStringLiteral("INSERT INTO Staff (Badge, Person) VALUES (?, ?)"), row, nullptr,
                                &error),
                     qPrintable(error));
        // Both insert permissions are off, so the test also shows that changing an existing record
        // does not need them.
        setNamesSource(cs, true, ext, "Staff", "Badge", "Person", false, false);
        test::ScriptedDialogs dialogs;
        EmployeeNamesSource names(ctx);
        QVERIFY(names.OpenEmployeeNamesSource().ok);
        QCOMPARE(names.LookupEmployeeName("1001"), QStringLiteral("Ann"));

        const SaveEmployeeNameResult saved = names.SaveEmployeeName("1001", "Ann New");
        QVERIFY2(saved.ok, qPrintable(saved.error));
        QCOMPARE(saved.previous, QStringLiteral("Ann"));
        // Counts the records of 1001 with the given name. Counting is needed because readNames
        // would merge the two records into one entry.
        auto records = [&ext](const QString& name) {
            return CountRows(ext, QStringLiteral("SELECT * FROM Staff WHERE Badge=1001 AND Person=?"), {name});
        };
        // Together the four counts show that exactly one record changed: the first has the new
        // name, the second is untouched, the old name is gone, and the total is still three, so
        // nothing was inserted.
        QCOMPARE(records(QStringLiteral("Ann New")), 1);
        QCOMPARE(records(QStringLiteral("Ann Again")), 1);
        QCOMPARE(records(QStringLiteral("Ann")), 0);
        QCOMPARE(CountRows(ext, QStringLiteral("SELECT * FROM Staff")), 3);
        // PostgreSQL keeps no order of its own in a table without a key: a
        // changed record may be read after the other one.
        if (engine == QLatin1String("sqlite"))
            QCOMPARE(names.LookupEmployeeName("1001"), QStringLiteral("Ann New"));
        QVERIFY(dialogs.asked.isEmpty());
    }

    void importFromExternalDatabase_data() { test::TestDatabases::addEngineRows(); }
    // Opening an external source copies its names over the stored ones. Five source rows give
    // three names: the second 1001 and the row with "X7" drop out, and the name stored before must
    // be gone.
    void importFromExternalDatabase()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        test::ScriptedDialogs dialogs;
        test::FakeDeskFrame frame;
        // A repeated ID and an ID that is not a number: those rows are not copied.
        const QString ext = externalSource({{1001, "Ann"},
                                            {1002, "Bob"},
                                            {1001, "Ann Again"},
                                            {"X7", "Bad ID"},
                                            {1003, QStringLiteral("\u010cen\u011bk Nov\u00fd")}});
        // A name that the source does not have. It must disappear, because the copy replaces the
        // stored names instead of adding to them.
        ExecuteSql(cs, QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (5000, 'Replaced')"));
        setNamesSource(cs, true, ext, "Staff", "Badge", "Person", false, false);

        // The frame is passed so that the progress gauge can be checked; the other tests open the
        // source without one.
        EmployeeNamesSource names(ctx, &frame);
        const NamesSourceResult opened = names.OpenEmployeeNamesSource();

        // Rows left out do not make the open fail.
        QVERIFY2(opened.ok, qPrintable(opened.error));
        // The record without a valid ID is named in a warning and left out.
        QCOMPARE(dialogs.messageTexts(),
                 QStringList{EmployeeNamesSource::SkippedNamesText({{4, EmployeeNameRecord{"X7", "Bad ID"}}})});
        // This also shows the limits of the warning: the repeated ID is dropped without a message,
        // and only the record with the invalid ID is reported. Its number 4 is its place in the
        // source, counted from 1.
        QCOMPARE(dialogs.asked.first().icon, MsgIcon::Warning);
        const QMap<QString, QString> expected{
            {"1001", "Ann"}, {"1002", "Bob"}, {"1003", QStringLiteral("\u010cen\u011bk Nov\u00fd")}};
        QCOMPARE(systemNames(cs), expected);
        // The first record of a repeated ID wins, so "Ann Again" is not used.
        QCOMPARE(names.LookupEmployeeName("1001"), QStringLiteral("Ann"));
        QCOMPARE(names.LookupEmployeeName("X7"), QString());
        // The replaced name must be gone from the lookup as well as from the stored table.
        QCOMPARE(names.LookupEmployeeName("5000"), QString());
        QCOMPARE(frame.gaugeTexts, QStringList{"Importing Names ..."});
        // The expected maximum is 4, although the source has five rows and three names are stored
        // in the end.
        QCOMPARE(frame.gaugeMaximum, 4);
        // The gauge must be hidden again once the open has returned.
        QVERIFY(!frame.gaugeVisible);
    }

    // Records without a whole-number ID never reach the stored names: an
    // empty ID would take a made-up number and push out the employee who has
    // it. A source that would leave fewer than half of the stored names is
    // copied only when the operator says so.
    void invalidIdsNeverStored_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("source"); // "gaps": empty IDs between real ones; "lost": no valid ID at all
        QTest::addColumn<int>("answer");     // to the question, when asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("stored"); // "ID=name" after the load
        QTest::addColumn<int>("skipped");
        // Three stored names set the limit for the question. The "gaps" source has three valid
        // IDs, so nothing is lost and no question comes; the "lost" source has none, which is
        // fewer than half of three.
        const QStringList before{"1=Old One", "2=Old Two", "3=Old Three"};
        for (const char* engine : {"sqlite", "postgresql"}) {
            // The answer is Yes here but is not used, since this row expects no question. The two
            // skipped rows are the missing ID and the one that is only a blank.
            QTest::addRow("%s: empty IDs between real ones", engine)
                << engine << "gaps" << int(MsgResult::Yes) << false << QStringList{"1001=Ann", "1002=Cy", "1003=Di"}
                << 2;
            // On No the old names stay, and on Yes in the next row none are left, since the source
            // has no valid ID to put in their place.
            QTest::addRow("%s: every ID lost, kept", engine)
                << engine << "lost" << int(MsgResult::No) << true << before << 3;
            QTest::addRow("%s: every ID lost, replaced on Yes", engine)
                << engine << "lost" << int(MsgResult::Yes) << true << QStringList{} << 3;
        }
    }
    // Loads a source with unusable IDs over three stored names and checks what is left, how many
    // rows were reported as skipped and whether the operator was asked.
    void invalidIdsNeverStored()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QString, source);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(QStringList, stored);
        QFETCH(int, skipped);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        test::ScriptedDialogs dialogs;
        // The answers are taken in the order of the messages: the first is for the warning about
        // skipped rows, the second for the question about replacing the names.
        dialogs.messageAnswers = {MsgResult::Ok, MsgResult(answer)};
        for (const QVariantList& row : QList<QVariantList>{{1, "Old One"}, {2, "Old Two"}, {3, "Old Three"}})
            QVERIFY(
                ExecuteSql(cs, QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (?, ?)"), row));
        // The external table keeps its IDs as text, as a sheet does.
        QString error;
        const QString ext = dbs.emptyDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!ext.isEmpty(), qPrintable(error));
        QVERIFY(ExecuteSql(ext, QStringLiteral("CREATE TABLE Staff (Badge TEXT, Person TEXT)")));
        // The invalid IDs come in different forms: a missing value, an empty text, a blank, and a
        // formula left as text.
        const QList<QVariantList> rows = source == QLatin1String("gaps")
                                             ? QList<QVariantList>{{"1001", "Ann"},
                                                                   {QVariant(), "Bob"},
                                                                   {"1002", "Cy"},
                                                                   {" ", "Eve"},
                                                                   {"1003", "Di"}}
                                             : QList<QVariantList>{{QVariant(), "A"}, {"", "B"}, {"=A1", "C"}};
        for (const QVariantList& row : rows)
            QVERIFY(ExecuteSql(ext, QStringLiteral("INSERT INTO Staff (Badge, Person) VALUES (?, ?)"), row));
        setNamesSource(cs, true, ext, "Staff", "Badge", "Person", false, false);

        EmployeeNamesSource names(ctx);
        const NamesSourceResult opened = names.OpenEmployeeNamesSource();
        // The open succeeds in every row, also when the operator answers No and the old names are
        // kept.
        QVERIFY2(opened.ok, qPrintable(opened.error));

        QStringList after;
        const QMap<QString, QString> now = systemNames(cs);
        // The map is sorted by its text keys, so the list comes out in the same order as the
        // expected one, for example "1001=Ann" before "1002=Cy".
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            after << it.key() + QLatin1Char('=') + it.value();
        QCOMPARE(after, stored);
        QVERIFY(dialogs.messageTexts().size() >= 1);
        QVERIFY2(dialogs.messageTexts().first().startsWith(
                     QStringLiteral("(%1) rows of the source of \"Employee Names\" were skipped").arg(skipped)),
                 qPrintable(dialogs.messageTexts().first()));
        // The warning comes in every row; the question is a second message and appears only where
        // the row expects it.
        QCOMPARE(dialogs.messageTexts().size(), asked ? 2 : 1);
        // The two numbers are the names that would be left, 0, and the names stored now, 3.
        if (asked)
            QCOMPARE(dialogs.messageTexts().at(1), EmployeeNamesSource::ReplaceFewerNamesText(0, 3));
    }

    // Checks that the import looks at whether the old names are really gone after the delete.
    // Copying on top of leftovers would mix two sets of names, so the open must fail and keep what
    // is stored.
    void namesLeftAfterTheDeleteFailTheImport()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        test::ScriptedDialogs dialogs;
        ExecuteSql(cs, QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (5000, 'Kept')"));
        ExecuteSql(cs, QStringLiteral("DROP TRIGGER vEmployeeFullNames_Delete"));
        // A DELETE on a view runs its INSTEAD OF trigger. This one only selects a constant, so the
        // delete reports no error and still removes nothing. The trigger is written in SQLite's
        // form, which is why the test runs on that engine only.
        ExecuteSql(cs,
                   QStringLiteral("CREATE TRIGGER vEmployeeFullNames_Delete INSTEAD OF DELETE ON vEmployeeFullNames "
                                  "BEGIN SELECT 1; END"));
        setNamesSource(cs, true, externalSource({{1001, "Ann"}}), "Staff", "Badge", "Person", false, false);

        EmployeeNamesSource names(ctx);
        const NamesSourceResult opened = names.OpenEmployeeNamesSource();

        QVERIFY(!opened.ok);
        // This failure comes back in the result and is not shown, unlike the failures in
        // openFailures, where the dialog appears and the returned text is empty.
        QCOMPARE(opened.error, QStringLiteral("Unexpected Error: Unable to clear the internal temporarily database of "
                                              "Employee Names!"));
        QCOMPARE(systemNames(cs), (QMap<QString, QString>{{"5000", "Kept"}}));
        QVERIFY(dialogs.asked.isEmpty());
    }

    // The number of copied names differs by file: the xlsx files hold seven, the others five. All
    // of them contain 1001, 1002, 1004 and 1005 with the names checked below.
    void workbookSources_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("copied");
        QTest::newRow("xls preset") << "xls" << 5;
        QTest::newRow("xls saved by a spreadsheet program: formulas, a long note") << "xls-formulas" << 5;
        QTest::newRow("xlsx") << "xlsx" << 7;
        QTest::newRow("xlsx with inline strings") << "xlsx-inline" << 7;
        QTest::newRow("csv") << "csv" << 5;
    }
    // Brings the same kind of names table in as several file types. After the open each must
    // behave the same: the names are copied and can be looked up, and saving is refused.
    void workbookSources()
    {
        QFETCH(QString, kind);
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        // From here on ctx means this local context and hides the member, which the line above
        // still used. Its DataFolder takes the workbook files of the row.
        test::TestContext ctx(cs);
        test::ScriptedDialogs dialogs;
        QString source;
        if (kind == QLatin1String("xls")) {
            QVERIFY(QFile::copy(sourceDir() + "/resources/Data/Employee Names.xls",
                                ctx->DataFolder + "Employee Names.xls"));
            // The preset is built from the folder alone, so both xls rows have to store their file
            // there as "Employee Names.xls".
            source = ExcelPresetConnectionString(ctx->DataFolder);
        } else if (kind == QLatin1String("xls-formulas")) {
            // IDs computed by formulas, one name as a formula's text, and a
            // note too long for one record: the saved results are the names.
            test::XlsTestWorkbook book;
            // Row 0 holds the column titles and the employees follow from row 1, so formula(1, 0,
            // 1001) is the ID of the first one. The note stands in a column that the settings do
            // not name and must not disturb the reading of the cells after it.
            book.sheet("Sheet1")
                .text(0, 0, "Employee_ID")
                .text(0, 1, "Employee_FullName")
                .text(0, 2, "Note")
                .formula(1, 0, 1001)
                .text(1, 1, "John Smith")
                .text(1, 2, QString(20000, 'n'))
                .formula(2, 0, 1002)
                .formulaText(2, 1, "Maria Garcia")
                .formula(3, 0, 1003)
                .label(3, 1, "Wei Zhang")
                .formula(4, 0, 1004)
                .text(4, 1, "Anna M\u00fcller")
                .formula(5, 0, 1005)
                .text(5, 1, "O'Brien, Patrick");
            QFile file(ctx->DataFolder + "Employee Names.xls");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(book.bytes());
            file.close();
            source = ExcelPresetConnectionString(ctx->DataFolder);
        } else if (kind == QLatin1String("csv")) {
            QFile file(ctx->DataFolder + "Employee Names.csv");
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The literal is split after the byte-order mark because a hex escape takes in every
            // hex digit that follows, and the E of "Employee_ID" is one. The fields are separated
            // by semicolons, so the comma inside the quoted last name belongs to the name.
            file.write("\xEF\xBB\xBF"
                       "Employee_ID;Employee_FullName\r\n1001;John Smith\r\n1002;Maria Garcia\r\n"
                       "1003;Wei Zhang\r\n1004;Anna M\xC3\xBCller\r\n1005;\"O'Brien, Patrick\"\r\n");
            file.close();
            source = "Provider=Spreadsheet;Data Source=" + file.fileName();
        } else {
            const QString name = kind == QLatin1String("xlsx") ? "names.xlsx" : "names-inline.xlsx";
            QVERIFY(QFile::copy(sourceDir() + "/tests/templates/data/" + name, ctx->DataFolder + name));
            source = "Provider=Spreadsheet;Data Source=" + ctx->DataFolder + name;
        }
        // The same table and column names serve every file type, CSV included. Both insert
        // permissions are on, so the refused saves below can only come from the source being a
        // workbook.
        setNamesSource(cs, true, source, ExcelPresetTable, ExcelPresetIDField, ExcelPresetNameField, true, true);

        EmployeeNamesSource names(ctx);
        const NamesSourceResult opened = names.OpenEmployeeNamesSource();

        QVERIFY2(opened.ok, qPrintable(opened.error + dialogs.messageTexts().join('\n')));
        QCOMPARE(names.LookupEmployeeName("1001"), QStringLiteral("John Smith"));
        QCOMPARE(names.LookupEmployeeName("1004"), QStringLiteral("Anna M\u00fcller"));
        QCOMPARE(names.LookupEmployeeName("1005"), QStringLiteral("O'Brien, Patrick"));
        QFETCH(int, copied);
        // Counts the stored names, so an extra or a lost row is noticed even when the names
        // checked one by one are right.
        QCOMPARE(systemNames(cs).size(), copied);
        QCOMPARE(systemNames(cs).value("1002"), QStringLiteral("Maria Garcia"));

        // A workbook cannot take names: the save says so and changes nothing.
        const SaveEmployeeNameResult saved = names.SaveEmployeeName("1001", "Changed");
        QVERIFY(!saved.ok);
        QCOMPARE(saved.error, WorkbookReadOnlyText());
        QCOMPARE(systemNames(cs).value("1001"), QStringLiteral("John Smith"));
        QCOMPARE(names.LookupEmployeeName("1001"), QStringLiteral("John Smith"));
        // A new ID is refused in the same way as a change, although the settings allow inserts.
        QVERIFY(names.SaveEmployeeName("3000", "New").error == WorkbookReadOnlyText());
        QVERIFY(!systemNames(cs).contains("3000"));
    }

    // A names CSV file in the encodings operators have: by its byte-order
    // mark, otherwise UTF-8 when valid and Windows-1252 when not. An unclosed
    // quote fails the open and names its line instead of swallowing the rest.
    void csvEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error"); // empty: opens
        // The names contain characters whose bytes differ between the encodings, so decoding with
        // the wrong one would change the text that is compared.
        const QString names = QStringLiteral("Employee_ID,Employee_FullName\r\n1001,O\u2019Brien \u20ac\r\n"
                                             "1002,\u0160imon M\u00fcller\r\n");
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        // Writes each UTF-16 unit in both byte orders. The euro sign U+20AC becomes AC 20 in the
        // little-endian bytes and 20 AC in the big-endian ones.
        for (const QChar c : names) {
            le += char(c.unicode() & 0xFF);
            le += char(c.unicode() >> 8);
            be += char(c.unicode() >> 8);
            be += char(c.unicode() & 0xFF);
        }
        // The lone bytes 92 and 80 are not valid UTF-8, which leads the reader to Windows-1252.
        // The literal is split after \x92 because the B of "Brien" is a hex digit and would become
        // part of the escape.
        QTest::newRow("Windows-1252") << QByteArray("Employee_ID,Employee_FullName\r\n1001,O\x92"
                                                    "Brien \x80\r\n"
                                                    "1002,\x8Aimon M\xFCller\r\n")
                                      << "";
        QTest::newRow("UTF-8 without a mark") << names.toUtf8() << "";
        QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + names.toUtf8() << "";
        QTest::newRow("UTF-16 LE with its mark") << le << "";
        QTest::newRow("UTF-16 BE with its mark") << be << "";
        QTest::newRow("unclosed quote") << QByteArray("Employee_ID,Employee_FullName\n1001,\"O'Brien\n1002,Simon\n")
                                        << "has a quote (\") on line 2 that is never closed";
    }
    // Writes the bytes of the row to a CSV file and opens it. The rows that open must all give the
    // same two names, whatever the encoding.
    void csvEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        // Kept apart from error, which holds the text this row expects.
        QString setupError;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &setupError);
        QVERIFY2(!cs.isEmpty(), qPrintable(setupError));
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        test::TestContext ctx(cs);
        test::ScriptedDialogs dialogs;
        QFile file(ctx->DataFolder + "names.csv");
        // Opened without the text flag, so the bytes reach the file without any change of line
        // ends.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        setNamesSource(cs, true, "Provider=Spreadsheet;Data Source=" + file.fileName(), ExcelPresetTable,
                       ExcelPresetIDField, ExcelPresetNameField, true, true);

        EmployeeNamesSource names(ctx);
        const NamesSourceResult opened = names.OpenEmployeeNamesSource();
        // In the failing row the reason is shown in one dialog, and the test ends here because no
        // names were loaded.
        if (!error.isEmpty()) {
            QVERIFY(!opened.ok);
            QCOMPARE(dialogs.messageTexts().size(), 1);
            QVERIFY2(dialogs.messageTexts().first().contains(error), qPrintable(dialogs.messageTexts().first()));
            return;
        }
        QVERIFY2(opened.ok, qPrintable(opened.error + dialogs.messageTexts().join('\n')));
        QCOMPARE(names.LookupEmployeeName("1001"), QStringLiteral("O\u2019Brien \u20ac"));
        QCOMPARE(names.LookupEmployeeName("1002"), QStringLiteral("\u0160imon M\u00fcller"));
        QCOMPARE(systemNames(cs).size(), 2);
    }

    // All but the last row carry text that would end the name early and add SQL of its own, or
    // quotes or comment marks that do not belong in a name. The last has no column name at all.
    void refusedTableAndColumnNames_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("idField");
        QTest::addColumn<QString>("nameField");
        QTest::newRow("statement after the table") << "Staff; DROP TABLE Machine"
                                                   << "Badge"
                                                   << "Person";
        QTest::newRow("quote closing the column") << "Staff"
                                                  << "Badge\" FROM Staff; DELETE FROM Machine; --"
                                                  << "Person";
        QTest::newRow("single quotes") << "Staff"
                                       << "Badge"
                                       << "Person' OR '1'='1";
        QTest::newRow("bracket closed early") << "[Staff]; DELETE FROM Machine; --[x]"
                                              << "Badge"
                                              << "Person";
        QTest::newRow("comment") << "Staff--"
                                 << "Badge"
                                 << "Person";
        QTest::newRow("empty column") << "Staff"
                                      << ""
                                      << "Person";
    }
    // A name that is not valid must stop the open before anything changes in either database, and
    // the source must then act as closed for lookups and saves.
    void refusedTableAndColumnNames()
    {
        QFETCH(QString, table);
        QFETCH(QString, idField);
        QFETCH(QString, nameField);
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        test::ScriptedDialogs dialogs;
        // A row in an unrelated table that several of the names try to remove; it is counted again
        // at the end.
        ExecuteSql(cs, QStringLiteral("INSERT INTO Machine (ParentID, AType, Name) VALUES (0, -1, 'Kept')"));
        const QString ext = externalSource({{1001, "Ann"}});
        setNamesSource(cs, true, ext, table, idField, nameField, true, true);

        EmployeeNamesSource names(ctx);
        const NamesSourceResult opened = names.OpenEmployeeNamesSource();

        QVERIFY(!opened.ok);
        QCOMPARE(dialogs.messageTexts().size(), 1);
        const QString shown = dialogs.messageTexts().front();
        QVERIFY2(shown.startsWith(kOpenFailure), qPrintable(shown));
        // The empty column has a message of its own, so either wording is accepted.
        QVERIFY2(shown.contains("is not a valid table or column name") || shown.contains("is empty"),
                 qPrintable(shown));
        QCOMPARE(CountRows(cs, "SELECT * FROM Machine"), 1);
        QCOMPARE(readNames(ext, "SELECT Badge, Person FROM Staff").size(), 1);
        QCOMPARE(names.LookupEmployeeName("1001"), QString());
        // The query test refuses the same names as the open does, so it cannot report settings as
        // working that the open would reject.
        QVERIFY(!TestNamesQuery(ext, table, idField, nameField, &error));
        // With no source open the save must report failure in its result.
        QCOMPARE(names.SaveEmployeeName("1001", "x").ok, false);
    }

    // Names in square brackets may contain blanks. The brackets are removed and the name is put in
    // double quotes for SQLite, while the plain name Person goes into the query as it is.
    void bracketedNamesWithBlanksAreQuoted()
    {
        QString error;
        const QString ext = dbs.emptyDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY(ExecuteSql(ext, QStringLiteral("CREATE TABLE \"Staff List\" (\"Badge No\" INTEGER, Person TEXT)")));
        QVERIFY(ExecuteSql(ext, QStringLiteral("INSERT INTO \"Staff List\" VALUES (7, 'Grace')")));
        QList<EmployeeNameRecord> records;
        QVERIFY2(ReadEmployeeNameRecords(ext, "[Staff List]", "[Badge No]", "Person", &records, &error),
                 qPrintable(error));
        QCOMPARE(records.size(), 1);
        // The ID is handed on as text although the column holds integers.
        QCOMPARE(records.front().id, QStringLiteral("7"));
        QCOMPARE(records.front().name, QStringLiteral("Grace"));
        QCOMPARE(*BuildNamesQuery("[Staff List]", "[Badge No]", "Person", DatabaseProvider::SQLite, &error),
                 QStringLiteral("SELECT \"Badge No\",Person FROM \"Staff List\""));
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("shownAfterPrefix"); // "*": the database's own text
        for (const char* engineName : {"sqlite", "postgresql"}) {
            const QString engine = QString::fromLatin1(engineName);
            QTest::newRow(qPrintable(engine + "/settings table empty")) << engine << "empty"
                                                                        << "System Settings table is empty!";
            QTest::newRow(qPrintable(engine + "/external source missing")) << engine << "missing"
                                                                           << "*";
        }
    }
    // Opens a working source first and then breaks it, so that the second open shows that a
    // failure also drops the names loaded before.
    void openFailures()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(QString, breakage);
        QFETCH(QString, shownAfterPrefix);
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        test::ScriptedDialogs dialogs;
        ExecuteSql(cs, QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (1001, 'Ann')"));
        EmployeeNamesSource names(ctx);
        QVERIFY(names.OpenEmployeeNamesSource().ok);
        QCOMPARE(names.LookupEmployeeName("1001"), QStringLiteral("Ann"));

        // For the missing source the folder "absent" does not exist either. SQLite can create a
        // missing file but not a missing folder, so the open really fails instead of giving an
        // empty database.
        if (breakage == QLatin1String("empty"))
            QVERIFY(ExecuteSql(cs, QStringLiteral("DELETE FROM SystemSettings")));
        else
            setNamesSource(cs, true, "Provider=SQLite;Data Source=" + dbs.folder() + "/absent/names.db", "Staff",
                           "Badge", "Person", true, true);
        const NamesSourceResult opened = names.OpenEmployeeNamesSource();

        QVERIFY(!opened.ok);
        // The result is empty so that a caller does not show the same failure a second time.
        QVERIFY(opened.error.isEmpty()); // already shown
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.front().icon, MsgIcon::Error);
        const QString shown = dialogs.asked.front().text;
        // The text must be longer than the prefix, so a message without a reason fails in the rows
        // with "*" too.
        QVERIFY2(shown.startsWith(kOpenFailure) && shown.size() > kOpenFailure.size(), qPrintable(shown));
        if (shownAfterPrefix != QLatin1String("*"))
            QCOMPARE(shown.mid(kOpenFailure.size()), shownAfterPrefix);
        // The earlier open must not survive the failed one: the source counts as closed, and a
        // name found before is no longer given.
        QVERIFY(!names.isOpen());
        QCOMPARE(names.LookupEmployeeName("1001"), QString());
    }

    void lookupCloseAndReopen()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
        EmployeeNamesSource names(ctx);
        // Reopening needs an earlier open. Without one it must fail and give a reason.
        QVERIFY(!names.reopen(&error));
        QVERIFY(!error.isEmpty());
        ExecuteSql(cs, QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (1001, 'Ann')"));
        QVERIFY(names.OpenEmployeeNamesSource().ok);

        QCOMPARE(names.LookupEmployeeName("1001"), QStringLiteral("Ann"));
        QCOMPARE(names.LookupEmployeeName("999"), QString());
        // IDs are compared as exact text: neither a leading blank nor a leading zero finds 1001,
        // although both would have the same value as a number.
        QCOMPARE(names.LookupEmployeeName(" 1001"), QString());
        QCOMPARE(names.LookupEmployeeName("01001"), QString());
        QCOMPARE(names.LookupEmployeeName(QString()), QString());

        names.close();
        QCOMPARE(names.LookupEmployeeName("1001"), QString());
        // The name is changed while the source is closed, so the new value below shows that reopen
        // reads the names again and does not bring back the old ones.
        ExecuteSql(cs, QStringLiteral("UPDATE vEmployeeFullNames SET FullName='Ann B' WHERE UserID=1001"));
        QVERIFY(names.reopen(&error));
        QCOMPARE(names.LookupEmployeeName("1001"), QStringLiteral("Ann B"));
    }
};

QTEST_GUILESS_MAIN(EmployeeNamesSourceTest)
#include "EmployeeNamesSourceTest.moc"
