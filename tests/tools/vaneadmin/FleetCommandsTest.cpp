// Registering the network from the command line: groups and machines added
// with the desk's rules, listed as text and JSON, and machines imported from
// CSV with every refused line named and nothing of it stored.
#include "db/DatabaseHelpers.h"
#include "db/TransactionStore.h"

#include "TestDatabases.h"
#include "TestFiles.h"
#include "VaneadminRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Counts the machines in the database itself, so that a check that nothing was stored does not
// rest on the list command under test.
int machineCount(const QString& cs)
{
    return CountRows(cs, QStringLiteral("SELECT ID FROM Machine WHERE AType = -2"));
}

// Runs the list command with JSON output and returns its array. A failed run is only logged here;
// its output then normally parses to an empty array, and the caller's check of the size fails.
QJsonArray listed(const QString& what, const QString& cs)
{
    const Run run =
        vaneadmin({what, QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--connection"), cs});
    if (run.exitCode != 0)
        qWarning("%s", run.err.constData());
    return QJsonDocument::fromJson(run.out).array();
}

} // namespace

// The tests run vaneadmin with a connection string and check three things: the exit code, the text
// it prints and what the database holds afterwards. Adding and importing run once per engine row,
// while the export and the refusal of whole files use sqlite alone. initTestCase must start the
// databases before a test asks for one.
class FleetCommandsTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;
    // Shared by the tests of this class and removed with it, so two files of the same name would
    // overwrite each other.
    QTemporaryDir folder;

    QString writeFile(const QString& name, const QByteArray& bytes) { return WriteTestFile(folder, name, bytes); }

private slots:
    void initTestCase() { dbs.start(); }

    void groupsAndMachinesAdded_data() { TestDatabases::addEngineRows(); }
    void groupsAndMachinesAdded()
    {
        // The macro declares cs, the connection string of the database for the current engine row.
        TV_SYSTEM_DATABASE(dbs, cs);
        const QStringList db{QStringLiteral("--connection"), cs};
        QCOMPARE(vaneadmin(QStringList{"groups", "add", "Plant"} + db).exitCode, 0);
        // The parent is written in capitals although the group was added as "Plant", and "hall 2"
        // below stands for "Hall 2": group names are matched without regard to case.
        const Run hall = vaneadmin(QStringList{"groups", "add", "Hall 2", "--parent", "PLANT"} + db);
        QCOMPARE(hall.exitCode, 0);
        // A successful add prints the id of the new row. toInt() gives 0 for anything but a plain
        // number, so the check below also catches extra text in the output.
        const int hallId = hall.out.trimmed().toInt();
        QVERIFY(hallId > 0);

        // No connection type is given, so the list below must show the default, "ethernet".
        const Run gate = vaneadmin(QStringList{"machines", "add", "--name", "Gate", "--group", "hall 2", "--host",
                                               "10.1.2.3", "--port", "3005", "--reader-id", "7"}
                                   + db);
        QCOMPARE(gate.exitCode, 0);
        const Run serial = vaneadmin(QStringList{"machines", "add", "--name", "Dock", "--connection-type", "direct",
                                                 "--com-port", "2", "--baud-rate", "19200"}
                                     + db);
        QCOMPARE(serial.exitCode, 0);

        // The same terminal a second time, however its address is written, is refused.
        for (const QStringList& twin :
             {QStringList{"--host", "10.1.2.3", "--port", "3005", "--reader-id", "7"},
              QStringList{"--connection-type", "direct", "--com-port", "2", "--baud-rate", "9600"}}) {
            // The second twin asks for 9600 baud where Dock has 19200 and is refused all the same:
            // the COM port tells direct terminals apart, the speed does not.
            const Run again = vaneadmin(QStringList{"machines", "add", "--name", "Twin"} + twin + db);
            QCOMPARE(again.exitCode, 1);
            QVERIFY2(again.err.contains("is registered already as \""), again.err.constData());
        }
        // Another reader id at the same host and port is a different terminal and is accepted. It
        // is deleted again at once, because the counts below expect two machines.
        const Run otherReader = vaneadmin(QStringList{"machines", "add", "--name", "Gate 8", "--host", " 10.1.2.3 ",
                                                      "--port", "3005", "--reader-id", "8"}
                                          + db);
        QCOMPARE(otherReader.exitCode, 0);
        QVERIFY(ExecuteSql(cs, QStringLiteral("DELETE FROM Machine WHERE Name = ?"), {QStringLiteral("Gate 8")}));

        const QJsonArray machines = listed(QStringLiteral("machines"), cs);
        QCOMPARE(machines.size(), 2);
        const QJsonObject first = machines.at(0).toObject();
        QCOMPARE(first.value("Name").toString(), QStringLiteral("Gate"));
        QCOMPARE(first.value("ParentID").toInt(), hallId);
        QCOMPARE(first.value("Parent").toString(), QStringLiteral("Hall 2"));
        QCOMPARE(first.value("ConnectionType").toString(), QStringLiteral("ethernet"));
        QCOMPARE(first.value("Host").toString(), QStringLiteral("10.1.2.3"));
        QCOMPARE(first.value("Port").toInt(), 3005);
        QCOMPARE(first.value("ReaderID").toInt(), 7);
        const QJsonObject second = machines.at(1).toObject();
        QCOMPARE(second.value("ConnectionType").toString(), QStringLiteral("direct"));
        QCOMPARE(second.value("ComPort").toInt(), 2);
        QCOMPARE(second.value("BaudRate").toInt(), 19200);
        // A machine added without a group has 0 as its parent.
        QCOMPARE(second.value("ParentID").toInt(), 0);
        // Every other column took the desk's new-machine default.
        QCOMPARE(ReadFirstFieldText(cs, QStringLiteral("SELECT ModemInitString FROM Machine WHERE Name = ?"),
                                    QStringLiteral("ModemInitString"), {QStringLiteral("Gate")}),
                 QStringLiteral("AT&K0&M0"));

        // One refused command: its arguments, its exit code and a fragment that the error text
        // must contain. Code 2 stands for a command line that is wrong in itself, such as an
        // unknown action or a missing --name. Code 1 stands for a value out of range or a group
        // that does not exist.
        struct Refusal {
            QStringList arguments;
            int exitCode;
            const char* error;
        };
        const QList<Refusal> refusals{
            {{"machines", "add", "--name", "X", "--port", "70000"}, 1, "it must be from 1 to 65535"},
            {{"machines", "add", "--name", "X", "--reader-id", "255"}, 1, "it must be from 0 to 254"},
            {{"machines", "add", "--name", "X", "--group", "Nowhere"}, 1, "There is no group \"Nowhere\"."},
            {{"machines", "add", "--name", "X", "--connection-type", "pigeon"}, 2, "Unknown connection type"},
            {{"machines", "add", "--name", "X", "--baud-rate", "9601"}, 2, "Invalid baud rate"},
            {{"machines", "add", "--host", "10.0.0.1"}, 2, "needs --name"},
            {{"machines", "remove"}, 2, "expected list, add or import"},
            {{"groups", "add", "Twin", "--parent", "Nowhere"}, 1, "There is no group"},
        };
        // The connection is added here for all rows, so the commands reach a real database and a
        // refusal is not due to a missing one.
        for (const Refusal& refusal : refusals) {
            const Run run = vaneadmin(refusal.arguments + db);
            QVERIFY2(run.exitCode == refusal.exitCode, qPrintable(refusal.arguments.join(' ') + run.err));
            QVERIFY2(run.err.contains(refusal.error), run.err.constData());
        }
        // The counts are the same as before the refusals, so none of them stored anything, not
        // even the group whose parent is unknown.
        QCOMPARE(machineCount(cs), 2);
        QCOMPARE(listed(QStringLiteral("groups"), cs).size(), 2);
    }

    void importNamesEveryRefusedLine_data() { TestDatabases::addEngineRows(); }
    void importNamesEveryRefusedLine()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const QStringList db{QStringLiteral("--connection"), cs};
        QCOMPARE(vaneadmin(QStringList{"groups", "add", "Plant"} + db).exitCode, 0);
        const QString csv = writeFile(QStringLiteral("machines.csv"), "ReaderID,Name,group,Host,Port\r\n"
                                                                      "1,Front,Plant,10.0.0.1,3001\r\n"
                                                                      "1,Lost,Nowhere,10.0.0.2,3001\r\n"
                                                                      "1,\"Back, north\",0,10.0.0.3,99999\r\n"
                                                                      "\r\n"
                                                                      "2,Short,Plant\r\n"
                                                                      "3,\"Open quote,Plant,10.0.0.5,3001\r\n"
                                                                      "4,\"Dock \"\"B\"\"\",Plant,10.0.0.6,3002\r\n"
                                                                      "1,Front again,Plant,10.0.0.1,3001\r\n");
        const Run run = vaneadmin(QStringList{"machines", "import", csv} + db);
        // The exit code is 1 although two machines were added. Good lines are kept when others are
        // refused.
        QCOMPARE(run.exitCode, 1);
        for (const char* line : {"line 3: There is no group", "line 4: Invalid value \"99999\" for Port",
                                 "line 6: expected 5 fields", "line 7: expected 5 fields",
                                 "line 9: The terminal at 10.0.0.1:3001, reader 1 is registered already as \"Front\""})
            QVERIFY2(run.err.contains(line), run.err.constData());
        QVERIFY(run.out.contains("Done, Added: 2 , Errors: 5"));
        const QJsonArray machines = listed(QStringLiteral("machines"), cs);
        QCOMPARE(machines.size(), 2);
        QCOMPARE(machines.at(0).toObject().value("Name").toString(), QStringLiteral("Front"));
        QCOMPARE(machines.at(1).toObject().value("Name").toString(), QStringLiteral("Dock \"B\""));
        QCOMPARE(machines.at(1).toObject().value("Port").toInt(), 3002);
    }

    // The export: a header line, the day range inclusive, the machines of a
    // group, names from EmployeeNames, and a name that looks like a formula kept as text.
    void punchesExported()
    {
        QString setupError;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &setupError);
        QVERIFY2(!cs.isEmpty(), qPrintable(setupError));
        const QStringList db{QStringLiteral("--connection"), cs};
        QCOMPARE(vaneadmin(QStringList{"groups", "add", "Plant"} + db).exitCode, 0);
        // The comma in the name forces quotes around it in the exported file. The printed id is
        // kept, because the punches are stored by machine id.
        const int gate = vaneadmin(QStringList{"machines", "add", "--name", "Gate, east", "--group", "Plant"} + db)
                             .out.trimmed()
                             .toInt();
        // Dock is in no group, so an export limited to Plant must leave out its punch even though
        // the day fits.
        const int dock = vaneadmin(QStringList{"machines", "add", "--name", "Dock"} + db).out.trimmed().toInt();
        QVERIFY(ExecuteSql(cs, QStringLiteral("INSERT INTO EmployeeNames (UserID, FullName) VALUES (?, ?)"),
                           {7, QStringLiteral("=HYPERLINK(\"x\")")}));
        QList<StoredPunch> punches;
        // Only the second row belongs in the export of 2 March for Plant. The first is one second
        // too early, the third is from Dock, and the last falls on midnight, which already counts
        // as 3 March.
        const QList<std::tuple<int, const char*>> rows{{gate, "2026-03-01 23:59:59"},
                                                       {gate, "2026-03-02 08:00:00"},
                                                       {dock, "2026-03-02 09:00:00"},
                                                       {gate, "2026-03-03 00:00:00"}};
        for (const auto& [machine, time] : rows) {
            StoredPunch p;
            p.machineId = machine;
            p.terminalSerial = 1;
            // The size is read before the punch is appended, so the sequences run from 0 to 3 and
            // the exported punch has number 1. The raw record takes the same number and so differs
            // from punch to punch.
            p.sequence = punches.size();
            p.userId = 7;
            p.punchTime = QString::fromLatin1(time);
            p.kind = 1;
            p.rawRecord = QString::number(punches.size());
            p.polledAt = QStringLiteral("2026-03-04 00:00:00");
            punches << p;
        }
        int inserted = 0;
        QString error;
        QVERIFY2(StorePunches(cs, punches, &inserted, &error), qPrintable(error));

        const QString file = folder.filePath(QStringLiteral("punches.csv"));
        // The same date at both ends means one whole day, as the end date is included.
        const Run run = vaneadmin(
            QStringList{"punches", "export", file, "--from", "2026-03-02", "--to", "2026-03-02", "--group", "Plant"}
            + db);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The whole file is compared, so an extra row or another line ending fails too. The name
        // gets an apostrophe in front, which makes a spreadsheet show it as text, and its inner
        // quotes are doubled. Kind 1 is written as "in", and the Lost column stays empty for a
        // punch.
        QCOMPARE(QString::fromUtf8(written.readAll()),
                 QStringLiteral("MachineID,Machine,Sequence,UserID,Name,Time,Kind,Flags,PolledAt,Lost\r\n"
                                "%1,\"Gate, east\",1,7,\"'=HYPERLINK(\"\"x\"\")\",2026-03-02 08:00:00,in,0,"
                                "2026-03-04 00:00:00,\r\n")
                     .arg(gate));

        // A punch without a real time, polled on the day, and a loss the
        // terminal reported that day: with --flagged both are in the file.
        StoredPunch odd = punches.first();
        odd.sequence = 99;
        // With no punch time, only the polling time can place this punch on a day. The copied
        // value was 4 March, outside the range, so it is set to 2 March below.
        odd.punchTime.clear();
        odd.flags = PunchTimeImpossible;
        odd.rawRecord = QStringLiteral("odd");
        odd.polledAt = QStringLiteral("2026-03-02 12:00:00");
        PunchStoreOptions withLoss;
        // The loss belongs to the same machine and serial as the punches. Its time falls on the
        // exported day, and its 200 comes out in the Lost column.
        withLoss.loss = PunchLoss{gate, 1, 200, 200, QStringLiteral("2026-03-02 12:00:00")};
        QVERIFY2(StorePunches(cs, {odd}, &inserted, &error, withLoss), qPrintable(error));
        const QStringList day{"punches", "export",     file,      "--from", "2026-03-02",
                              "--to",    "2026-03-02", "--group", "Plant"};
        // The loss row ends the file in both runs. Only the odd punch, found by its sequence 99
        // and user 7, depends on --flagged.
        for (const bool flagged : {false, true}) {
            const Run again = vaneadmin(day + (flagged ? QStringList{"--flagged"} : QStringList()) + db);
            QVERIFY2(again.exitCode == 0, again.err.constData());
            QFile file2(file);
            QVERIFY(file2.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file2.readAll());
            QVERIFY2(text.endsWith(
                         QStringLiteral("%1,\"Gate, east\",,,,2026-03-02 12:00:00,lost,,2026-03-02 12:00:00,200\r\n")
                             .arg(gate)),
                     qPrintable(text));
            QCOMPARE(text.contains(QStringLiteral(",99,7,")), flagged);
        }
        // 30 February has the form of a date but is not one, and it is refused as a wrong command
        // line with code 2.
        const Run badDate = vaneadmin(QStringList{"punches", "export", file, "--from", "2026-02-30"} + db);
        QCOMPARE(badDate.exitCode, 2);
        QCOMPARE(vaneadmin(QStringList{"punches", "poll"} + db).exitCode, 2);
    }

    // These faults concern the file as a whole, so they are reported once and no line is imported.
    // Several rows hold a machine that would be valid under a correct header, which gives the
    // final count of 0 its meaning.
    void importRefusesWholeFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("unknown column") << QByteArray("Name,Colour\nA,red\n")
                                        << QByteArray("unknown or repeated column");
        // The two headings differ only in case and so count as the same column.
        QTest::newRow("repeated column") << QByteArray("Name,name\nA,B\n") << QByteArray("unknown or repeated column");
        QTest::newRow("no name") << QByteArray("Host,Port\n10.0.0.1,3001\n") << QByteArray("a Name column is needed");
        // The length is passed because the content has a zero byte in it. Without it QByteArray
        // would stop there and leave "Name" and "A", a valid file with one machine.
        QTest::newRow("binary") << QByteArray("Name\nA\0\x01\x02\xff", 9) << QByteArray("is not a CSV text file");
        // The byte C3 opens a two-byte character, but 28 cannot be its second byte, so the text is
        // not valid UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("Name\n\xc3\x28\n") << QByteArray("not UTF-8");
    }
    void importRefusesWholeFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, error);
        QString setupError;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &setupError);
        QVERIFY2(!cs.isEmpty(), qPrintable(setupError));
        const Run run = vaneadmin({QStringLiteral("machines"), QStringLiteral("import"),
                                   writeFile(QStringLiteral("bad.csv"), content), QStringLiteral("--connection"), cs});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(error), run.err.constData());
        // Asks the database itself whether a machine was stored before the file was refused.
        QCOMPARE(machineCount(cs), 0);
    }
};

// The class is declared in this source file, so its moc output has to be included after it for the
// slots to be found.
QTEST_MAIN(FleetCommandsTest)
#include "FleetCommandsTest.moc"
