// The Machine rows behind the network tree on both engines: a new machine's
// defaults, renames with awkward names, and the group page's column texts.
#include "base/AppContext.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "network/NetworkStore.h"

#include "TestContext.h"
#include "TestDatabases.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;

// Tests the functions that create, rename and read groups, machines and the organisation, by
// calling them and then reading the rows back with separate SQL. Most tests run once per engine,
// each with its own TV_SYSTEM_DATABASE line and a ScopedSystemDatabase that ties the context to
// that database. The column test needs no database, as MachineNodeData builds its texts from its
// arguments. QtTest pairs a test with its rows by the _data suffix, so the two names must change
// together.
class NetworkStoreTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;
private slots:
    // Started once for the class; the tests then ask m_dbs for their databases.
    void initTestCase() { m_dbs.start(); }
    void newMachineHasEveryDefault_data() { TestDatabases::addEngineRows(); }
    void newMachineHasEveryDefault();
    void newGroupIsNamedByItsId_data() { TestDatabases::addEngineRows(); }
    void newGroupIsNamedByItsId();
    void awkwardNamesStoredUnchanged_data();
    void awkwardNamesStoredUnchanged();
    void groupRenameNeedsExactlyOneRow_data() { TestDatabases::addEngineRows(); }
    void groupRenameNeedsExactlyOneRow();
    void organizationNameIsTheFirstSettingsRow_data() { TestDatabases::addEngineRows(); }
    void organizationNameIsTheFirstSettingsRow();
    void groupListColumnsByConnectionType_data();
    void groupListColumnsByConnectionType();

private:
    TestDatabases m_dbs;
};

// Creates one machine and compares its stored row, column by column, with the full list of
// defaults. A default changed in CreateMachineRow has to be changed in this list too.
void NetworkStoreTest::newMachineHasEveryDefault()
{
    TV_SYSTEM_DATABASE(m_dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    // The prefix belongs to the context shared by all tests. It is put back before the first
    // check, because a failing QVERIFY returns at once and would leave the changed prefix to the
    // tests that follow.
    const QString savedPrefix = ctx->DefaultHostPrefix;
    ctx->DefaultHostPrefix = QStringLiteral("10.1.2.");
    // No row with ID 17 is inserted here: the parent is expected to be stored as given.
    const CreateMachineResult created = CreateMachineRow(ctx, 17, -2, QStringLiteral("Machine"));
    ctx->DefaultHostPrefix = savedPrefix;
    QVERIFY2(created.ok, qPrintable(created.error));
    QVERIFY(created.newId > 0);

    SqlSession session(cs);
    SqlResult row = session.exec(QStringLiteral("SELECT * FROM Machine WHERE ID=?"), {created.newId});
    QVERIFY2(row.ok() && row.next(), qPrintable(row.errorText()));
    // The type of each expected value selects the comparison below: a QString is compared as text,
    // anything else as an integer. The name is the given one followed by the new ID, so ID 1 gives
    // "Machine 1", and the host starts out as the prefix set above.
    const QList<std::pair<const char*, QVariant>> expected{{"ParentID", 17},
                                                           {"Name", QStringLiteral("Machine %1").arg(created.newId)},
                                                           {"AType", -2},
                                                           {"Active", 1},
                                                           {"NeverUpdated", 1},
                                                           {"NeverDownloaded", 1},
                                                           {"ReaderID", 0},
                                                           {"SerialNumber", QString()},
                                                           {"ConnectionType", 3},
                                                           {"Host", QStringLiteral("10.1.2.")},
                                                           {"Port", 3001},
                                                           {"ComPort", 0},
                                                           {"BaudRate", 4},
                                                           {"ModemInitString", QStringLiteral("AT&K0&M0")},
                                                           {"UseModemInitString", 0},
                                                           {"TryCountConnect", 3},
                                                           {"DelayTimeTryConnect", 3000},
                                                           {"LastInfoUpdateDate", QString()},
                                                           {"LastInfoUpdateTime", QString()},
                                                           {"Model", 0},
                                                           {"ModelName", QString()},
                                                           {"Memory", 0},
                                                           {"MemName", QString()},
                                                           {"PromDate", QString()},
                                                           {"PromName", QString()},
                                                           {"sn", 0},
                                                           {"snp", 0},
                                                           {"UserCap", 0},
                                                           {"UsersEnrolled", 0},
                                                           {"dlogCap", 0},
                                                           {"dlogsPresent", 0}};
    for (const auto& [column, value] : expected) {
        const QString name = QString::fromLatin1(column);
        // Tested apart from the value, since a NULL could otherwise pass for an empty text or a
        // zero. Every listed column must hold a real value, even where that is an empty string.
        QVERIFY2(!row.value(name).isNull(), column);
        if (value.typeId() == QMetaType::QString)
            QCOMPARE(row.text(name), value.toString());
        else
            QCOMPARE(row.integer(name), value.toInt());
    }
}

// The second group is created inside the first, so its stored parent can be told from the 0 given
// to the first. Both are passed the same name, and the ID added to it keeps them apart.
void NetworkStoreTest::newGroupIsNamedByItsId()
{
    TV_SYSTEM_DATABASE(m_dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    const CreateMachineResult first = CreateMachineRow(ctx, 0, -1, QStringLiteral("Group"));
    const CreateMachineResult second = CreateMachineRow(ctx, first.newId, -1, QStringLiteral("Group"));
    QVERIFY2(first.ok && second.ok, qPrintable(first.error + second.error));
    // IDs must rise, and the name is checked against the second ID, so a name built from the
    // parent's ID would fail.
    QVERIFY(second.newId > first.newId);
    QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT Name FROM Machine WHERE ID=?"), QStringLiteral("Name"),
                                {second.newId}),
             QStringLiteral("Group %1").arg(second.newId));
    QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT ParentID FROM Machine WHERE ID=?"),
                                QStringLiteral("ParentID"), {second.newId}),
             QString::number(first.newId));
    QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Machine WHERE AType=-1 AND Active=1")), 2);
}

// Four names on two engines give eight rows: quotes of both kinds, a text that would end the
// statement and drop the table if it were pasted into the SQL, 5000 characters, and letters
// outside ASCII.
void NetworkStoreTest::awkwardNamesStoredUnchanged_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("name");
    const QList<std::pair<const char*, QString>> names{
        {"quotes", QStringLiteral("O'Brien's \"Door\"")},
        {"statement", QStringLiteral("x'; DROP TABLE Machine; --")},
        {"long", QString(5000, QLatin1Char('W'))},
        {"non-ASCII", QStringLiteral("Zürich Südtor – 東京 ŁÓDŹ")},
    };
    for (const char* engine : {"sqlite", "postgresql"})
        for (const auto& [label, name] : names)
            QTest::addRow("%s %s", engine, label) << QString::fromLatin1(engine) << name;
}

// Saves the same name for a group and for the organisation, then reads both back. They must return
// character for character, without escaping, trimming or cutting.
void NetworkStoreTest::awkwardNamesStoredUnchanged()
{
    QFETCH(QString, name);
    TV_SYSTEM_DATABASE(m_dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    const CreateMachineResult group = CreateMachineRow(ctx, 0, -1, QStringLiteral("Group"));
    QVERIFY(group.ok);
    QString error;
    QVERIFY2(SaveGroupName(ctx, group.newId, name, &error), qPrintable(error));
    QVERIFY2(SaveOrganizationName(ctx, name, &error), qPrintable(error));
    QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT Name FROM Machine WHERE ID=?"), QStringLiteral("Name"),
                                {group.newId}),
             name);
    QCOMPARE(ReadOrganizationName(ctx), name);
    // The table must still exist and still hold just the one group, so the rename neither ran part
    // of the name as SQL nor added a row.
    QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Machine")), 1);
}

// A rename that finds no row must report failure with its exact message instead of passing as a
// success.
void NetworkStoreTest::groupRenameNeedsExactlyOneRow()
{
    TV_SYSTEM_DATABASE(m_dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    QString error;
    QVERIFY(!SaveGroupName(ctx, 999, QStringLiteral("Lost"), &error));
    QCOMPARE(error, QStringLiteral("Group with ID \"999\" does not exist or its duplicated!"));
    // The failed rename must not insert the group it could not find.
    QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM Machine")), 0);

    // The database starts with a settings row, so the table is emptied first to reach the other
    // error.
    QVERIFY(ExecuteSql(cs, QStringLiteral("DELETE FROM SystemSettings")));
    QVERIFY(!SaveOrganizationName(ctx, QStringLiteral("Nobody"), &error));
    QCOMPARE(error, QStringLiteral("System Settings table is empty!"));
}

// A database holding a second SystemSettings row: the organisation is the
// first row's, and a rename changes that row alone.
void NetworkStoreTest::organizationNameIsTheFirstSettingsRow()
{
    TV_SYSTEM_DATABASE(m_dbs, cs);
    tv::test::ScopedSystemDatabase systemDatabase(ctx, cs);
    // The seeded row, "Test Organisation", is already there, so this insert makes a second, later
    // one.
    QVERIFY(ExecuteSql(
        cs, QStringLiteral("INSERT INTO SystemSettings (OrganizationName, UseEmployeesSource) VALUES (?, 0)"),
        {QStringLiteral("Second")}));
    // Counts by name in the table itself, so the check does not depend on which row
    // ReadOrganizationName picks.
    auto rowsNamed = [&cs](const QString& name) {
        return CountRows(cs, QStringLiteral("SELECT * FROM SystemSettings WHERE OrganizationName=?"), {name});
    };
    QCOMPARE(ReadOrganizationName(ctx), QStringLiteral("Test Organisation"));
    QString error;
    // One rename would not be enough. PostgreSQL promises no order without ORDER BY, and an update
    // can change the order in which rows come back, so a wrong choice of row may show only at the
    // second or third save.
    for (const char* name : {"Renamed", "Again", "Once more"}) {
        QVERIFY2(SaveOrganizationName(ctx, QString::fromLatin1(name), &error), qPrintable(error));
        QCOMPARE(ReadOrganizationName(ctx), QString::fromLatin1(name));
        QCOMPARE(rowsNamed(QString::fromLatin1(name)), 1);
        QCOMPARE(rowsNamed(QStringLiteral("Second")), 1);
    }
    // Renaming updates in place: after three saves there are still two rows.
    QCOMPARE(CountRows(cs, QStringLiteral("SELECT * FROM SystemSettings")), 2);
}

// All rows are built from the same host, port, COM and baud values, so an empty text means that
// the connection type hides the value, not that it was absent. The one host text appears as the IP
// address for Ethernet and as the telephone for dial-up and GSM.
void NetworkStoreTest::groupListColumnsByConnectionType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("columns"); // connection, IP, port, COM, baud, telephone
    QTest::newRow("unknown") << 0 << QStringList{"Unknown", "", "", "", "", ""};
    QTest::newRow("direct") << 1 << QStringList{"Direct", "", "", "COM 3", "9600", ""};
    QTest::newRow("dial-up") << 2 << QStringList{"Dial-up", "", "", "COM 3", "9600", "555-0101"};
    QTest::newRow("ethernet") << 3 << QStringList{"Ethernet", "555-0101", "3005", "", "", ""};
    // This type shows its name alone; address and port stay empty, unlike plain Ethernet.
    QTest::newRow("ethernet udp") << 4 << QStringList{"Ethernet (UDP)", "", "", "", "", ""};
    QTest::newRow("gsm") << 5 << QStringList{"GSM Network", "", "", "COM 3", "9600", "555-0101"};
    // A number without a name is shown as the number itself.
    QTest::newRow("outside the type") << 9 << QStringList{"9", "", "", "", "", ""};
}

void NetworkStoreTest::groupListColumnsByConnectionType()
{
    QFETCH(int, type);
    QFETCH(QStringList, columns);
    // The COM port is stored counting from zero, so 2 is shown as "COM 3". The baud rate is an
    // index into a table, where 4 stands for 9600.
    const TNodeData row = MachineNodeData(42, QStringLiteral("Gate"), 7, type, QStringLiteral("555-0101"), 3005, 2, 4);
    QCOMPARE(row.kind, -2);
    QCOMPARE(row.identity, 42);
    QCOMPARE(row.idText, QStringLiteral("42"));
    QCOMPARE(row.reader, QStringLiteral("7"));
    QCOMPARE((QStringList{row.connection, row.ipAddress, row.port, row.comPort, row.baudRate, row.telephone}), columns);
    // A baud-rate index outside the table shows nothing rather than a wrong rate.
    QCOMPARE(MachineNodeData(1, QString(), 1, 1, QString(), 0, 0, 12).baudRate, QString());
    // The neighbouring index gives the next lower rate, which shows that the text really follows
    // the index.
    QCOMPARE(MachineNodeData(1, QString(), 1, 1, QString(), 0, 0, 3).baudRate, QStringLiteral("4800"));
}

// No widgets are used here, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(NetworkStoreTest)
#include "NetworkStoreTest.moc"
