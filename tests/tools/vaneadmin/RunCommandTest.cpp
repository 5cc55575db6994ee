// "vaneadmin run" against emulated terminals on both engines: the desk's
// result texts and summary, the exit statuses, --json, the busy rule between
// two programs (and a killed run leaving no lock behind), an interrupted run,
// and the refusals before any terminal is touched.
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SqliteBusy.h"
#include "operations/MachineLock.h"

#include "EmulatedMachines.h"
#include "TestDatabases.h"
#include "VaneadminRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QtTest>

#include <csignal>

using namespace tv;
using namespace tv::test;

namespace {

int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

int templateRows(const QString& cs, int machineId)
{
    return CountRows(cs, QStringLiteral("SELECT ID FROM Templates WHERE MachineID=?"), {machineId});
}

QString vaneadminPath()
{
    return qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/vaneadmin");
}

// Waits until `done` holds, for at most `ms` milliseconds.
bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

class RunCommandTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;
    QTemporaryDir folder;

private slots:
    void initTestCase()
    {
        ShortenTerminalTimeouts();
        dbs.start();
    }

    // Five terminals, one of them dead: four backups stored, the dead one
    // reported, exit 1; as text lines and as JSON objects.
    void oneDeadTerminalAmongFive_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("json");
        QTest::newRow("sqlite") << "sqlite" << false;
        QTest::newRow("postgresql") << "postgresql" << false;
        QTest::newRow("sqlite, json") << "sqlite" << true;
    }
    void oneDeadTerminalAmongFive()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(bool, json);
        EmulatedMachines machines;
        for (int i = 0; i < 4; ++i)
            machines.addTerminal(QStringLiteral("HP2K"), 20 + i);
        QString error;
        QVERIFY2(machines.start(&error), qPrintable(error));
        QList<int> ids;
        for (int i = 0; i < 4; ++i)
            ids << machines.addMachineRow(cs, i, QStringLiteral("Gate %1").arg(i));
        const int dead = EmulatedMachines::insertMachineRow(cs, QStringLiteral("Dead"), closedPort());
        QStringList arguments{"run", "backup", "--all", "--parallel", "3", "--connection", cs};
        if (json)
            arguments << QStringLiteral("--json");
        const Run run = vaneadmin(arguments);
        QVERIFY2(run.exitCode == 1, run.err.constData());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(templateRows(cs, ids.at(i)), 20 + i);
        QCOMPARE(templateRows(cs, dead), 0);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Machine WHERE NeverDownloaded=0")), 4);

        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        if (json) {
            QCOMPARE(lines.size(), 5);
            int failed = 0;
            for (const QByteArray& line : lines) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                QVERIFY2(o.contains("DurationMs") && o.value("Result").isString(), line.constData());
                const bool isDead = o.value("ID").toInt() == dead;
                QCOMPARE(o.value("Success").toBool(), !isDead);
                QCOMPARE(o.value("Name").toString(), isDead ? QStringLiteral("Dead") : o.value("Name").toString());
                failed += isDead ? 1 : 0;
            }
            QCOMPARE(failed, 1);
            QVERIFY(run.err.contains("Done, Total: 5 , Errors: 1"));
        } else {
            QCOMPARE(lines.size(), 6);
            QCOMPARE(lines.last(), QByteArray("Done, Total: 5 , Errors: 1"));
            QVERIFY(run.out.contains(QStringLiteral("%1\tGate 0\tok\tOK, Users: 20,").arg(ids.at(0)).toUtf8()));
            QVERIFY(run.out.contains(QStringLiteral("%1\tDead\tfailed\t").arg(dead).toUtf8()));
        }
    }

    // A machine another program is working on is reported busy, with who
    // holds it, and its terminal gets no request; free again afterwards.
    void busyWhileAnotherProgramHoldsIt_data() { TestDatabases::addEngineRows(); }
    void busyWhileAnotherProgramHoldsIt()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        EmulatedMachines machines;
        machines.addTerminal();
        machines.addTerminal();
        QString error;
        QVERIFY2(machines.start(&error), qPrintable(error));
        const int first = machines.addMachineRow(cs, 0, QStringLiteral("Front"));
        const int second = machines.addMachineRow(cs, 1, QStringLiteral("Back"));
        const QStringList arguments{"run", "sync-time", "--group", "Network", "--parallel", "2", "--connection", cs};
        {
            const MachineLock held(cs, second);
            QVERIFY2(held.held(), qPrintable(held.failureText()));
            const Run run = vaneadmin(arguments);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.out.contains(QStringLiteral("%1\tFront\tok\tOK, Date/Time Sync.").arg(first).toUtf8()),
                     run.out.constData());
            const QString busy =
                QStringLiteral("%1\tBack\tfailed\tMachine is busy: another run is working on it (%2, process %3 %4)")
                    .arg(second)
                    .arg(QSysInfo::machineHostName())
                    .arg(QCoreApplication::applicationPid())
                    .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
            QVERIFY2(run.out.contains(busy.toUtf8()), run.out.constData());
            QVERIFY(machines.terminal(1).requestLog().isEmpty());
        }
        const Run again = vaneadmin(arguments);
        QVERIFY2(again.exitCode == 0, (again.out + again.err).constData());
    }

    // A run killed while it works leaves the machine free at once; an
    // interrupted one ends with 130, its terminals resumed and no half backup.
    void killedAndInterruptedRuns_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("signal");
        QTest::newRow("sqlite, killed") << "sqlite" << SIGKILL;
        QTest::newRow("postgresql, killed") << "postgresql" << SIGKILL;
        QTest::newRow("sqlite, interrupted") << "sqlite" << SIGINT;
        QTest::newRow("postgresql, terminated") << "postgresql" << SIGTERM;
    }
    void killedAndInterruptedRuns()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(int, signal);
        EmulatedMachines machines;
        machines.addTerminal(QStringLiteral("HP2K"), 2000).setLatencyMs(300);
        machines.addTerminal(QStringLiteral("HP2K"), 10);
        QString error;
        QVERIFY2(machines.start(&error), qPrintable(error));
        const int slow = machines.addMachineRow(cs, 0, QStringLiteral("Slow"));
        const int quick = machines.addMachineRow(cs, 1, QStringLiteral("Quick"));
        QProcess process;
        process.start(vaneadminPath(),
                      {"run", "backup", "--machine", "Slow", "--machine", QString::number(quick), "--connection", cs});
        QVERIFY(process.waitForStarted());
        // Taking the lock to see whether the run holds it could take it from
        // the run; a request at the terminal says the run is working it.
        QVERIFY(waitFor([&] { return !machines.terminal(0).requestLog().isEmpty(); }, 30000));
        QVERIFY(!MachineLock(cs, slow).held());
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(20000));
        QVERIFY(waitFor([&] { return MachineLock(cs, slow).held(); }, 5000));
        QCOMPARE(templateRows(cs, slow), 0);
        if (signal == SIGKILL)
            return;
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        QVERIFY(!machines.terminal(0).idle());
        const QByteArray out = process.readAllStandardOutput();
        QVERIFY2(out.contains("Interrupted by the user!, Total: 1 , Errors: 1"), out.constData());
        QCOMPARE(templateRows(cs, quick), 0); // never started
    }

    // Polls killed at any moment, then one that runs to the end: every punch
    // is stored exactly once and freed on the terminal.
    void pollKilledAtAnyMomentStoresEachPunchOnce_data() { TestDatabases::addEngineRows(); }
    void pollKilledAtAnyMomentStoresEachPunchOnce()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        EmulatedMachines machines;
        emu::EmulatedTerminal& terminal = machines.addTerminal(QStringLiteral("HP2K"), 5);
        terminal.setLogCapacity(4000);
        terminal.seedPunches(3000);
        emu::TerminalFaults paced;
        paced.lineBitRate = 230400;
        terminal.setFaults(paced);
        QString error;
        QVERIFY2(machines.start(&error), qPrintable(error));
        const int gate = machines.addMachineRow(cs, 0, QStringLiteral("Gate"));
        const QStringList arguments{"run", "poll", "--all", "--connection", cs};
        for (const int afterMs : {250, 700, 1100, 1500}) {
            QProcess process;
            process.start(vaneadminPath(), arguments);
            QVERIFY(process.waitForStarted());
            QTest::qWait(afterMs);
            ::kill(pid_t(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished(10000));
            QVERIFY(waitFor([&] { return MachineLock(cs, gate).held(); }, 5000));
            const int stored = CountRows(cs, QStringLiteral("SELECT ID FROM Transactions"));
            QVERIFY2(stored + terminal.punchCount() >= 3000, qPrintable(QString::number(stored)));
        }
        const Run last = vaneadmin(arguments);
        QVERIFY2(last.exitCode == 0, (last.out + last.err).constData());
        QVERIFY2(!last.err.contains("NOTICE"), last.err.constData()); // the tables are there: nothing to say
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Transactions")), 3000);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT DISTINCT Sequence FROM Transactions")), 3000);
        QCOMPARE(terminal.punchCount(), 0);
    }

    // A machine's name and result text are written with their control
    // characters escaped: no ESC reaches the operator's terminal and no text
    // forges a line of its own.
    void controlCharactersEscapedInTheLines()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        EmulatedMachines machines;
        machines.addTerminal();
        QVERIFY2(machines.start(&error), qPrintable(error));
        const int id = EmulatedMachines::insertMachineRow(cs, QStringLiteral("Gate\x1b[2J\n99\tForged\tok"),
                                                          machines.emulator().tcpPort(0));
        const Run run = vaneadmin({"run", "test", "--all", "--connection", cs});
        QVERIFY2(run.exitCode == 0, (run.out + run.err).constData());
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first().split('\t').size(), 4);
        QVERIFY2(
            lines.first().startsWith(QStringLiteral("%1\tGate\\u001b[2J\\n99\\tForged\\tok\tok\t").arg(id).toUtf8()),
            lines.first().constData());
        QVERIFY(!run.out.contains('\x1b'));
    }

    // Many terminals polled at once into one SQLite file: every poll gets
    // through, the file is left in write-ahead-log mode.
    void parallelPollOnSqlite()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        EmulatedMachines machines;
        constexpr int terminals = 16;
        for (int i = 0; i < terminals; ++i)
            machines.addTerminal(QStringLiteral("HP2K"), 5).seedPunches(300);
        QVERIFY2(machines.start(&error), qPrintable(error));
        for (int i = 0; i < terminals; ++i)
            machines.addMachineRow(cs, i, QStringLiteral("Gate %1").arg(i));
        const Run run = vaneadmin({"run", "poll", "--all", "--parallel", "16", "--connection", cs});
        QVERIFY2(run.exitCode == 0, (run.out + run.err).constData());
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Transactions")), terminals * 300);
        SqlSession db(cs);
        SqlResult mode = db.exec(QStringLiteral("PRAGMA journal_mode"));
        QVERIFY(mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
    }

    // SIGTERM during a long poll ends it at its next bank: the steps stored
    // so far are kept and freed, the rest stays on the terminal.
    void terminatedPollKeepsWhatItStored_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("run poll") << QStringList{"run", "poll", "--all"};
        QTest::newRow("punches poll") << QStringList{"punches", "poll", "--all"};
    }
    void terminatedPollKeepsWhatItStored()
    {
        QFETCH(QStringList, command);
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        EmulatedMachines machines;
        emu::EmulatedTerminal& terminal = machines.addTerminal(QStringLiteral("HP2K"), 5);
        terminal.setLogCapacity(6000);
        terminal.seedPunches(5000);
        emu::TerminalFaults paced;
        paced.lineBitRate = 115200;
        terminal.setFaults(paced);
        emu::EmulatedTerminal& later = machines.addTerminal(QStringLiteral("HP2K"), 5);
        later.seedPunches(10);
        QVERIFY2(machines.start(&error), qPrintable(error));
        machines.addMachineRow(cs, 0, QStringLiteral("Gate"));
        machines.addMachineRow(cs, 1, QStringLiteral("Later"));
        QProcess process;
        process.start(vaneadminPath(), command + QStringList{"--connection", cs});
        QVERIFY(process.waitForStarted());
        QVERIFY(waitFor([&] { return terminal.requestLog().count(QStringLiteral("rsiGetLogBank")) >= 6; }, 30000));
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 128 + SIGTERM);
        const QByteArray out = process.readAllStandardOutput();
        QVERIFY2(out.contains("\tInterrupted by the user! Kept: "), out.constData());
        if (command.first() == QLatin1String("punches"))
            QVERIFY2(out.contains("\tLater\tNot polled: the command was stopped.\n"), out.constData());
        const int stored = CountRows(cs, QStringLiteral("SELECT ID FROM Transactions"));
        QVERIFY2(stored > 0 && stored < 5000, qPrintable(QString::number(stored)));
        QCOMPARE(stored + terminal.punchCount(), 5000);
        QCOMPARE(later.punchCount(), 10);
    }

    void refusedBeforeAnyTerminal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        const auto row = [](const char* name, QStringList arguments, int exitCode, const char* error) {
            QTest::newRow(name) << arguments << exitCode << QString::fromUtf8(error);
        };
        row("no operation", {"run", "--all"}, 2, "run needs an operation.");
        row("unknown operation", {"run", "reboot", "--all"}, 2, "Unknown operation: reboot");
        row("no machines named", {"run", "sync-time"}, 2, "run needs --machine, --group or --all.");
        row("parallel not a number", {"run", "test", "--all", "--parallel", "many"}, 2, "--parallel takes a number");
        row("parallel zero", {"run", "test", "--all", "--parallel", "0"}, 2, "--parallel takes a number");
        row("unknown option", {"run", "test", "--all", "--fast"}, 2, "Unknown option 'fast'");
        row("extra argument", {"run", "test", "extra", "--all"}, 2, "Unexpected argument: extra");
        row("send-fkey without a file", {"run", "send-fkey", "--all"}, 2, "send-fkey needs one FILE.");
        row("delete-templates without --yes", {"run", "delete-templates", "--all"}, 2, "add --yes to go ahead");
        row("clear-messages without --yes", {"run", "clear-messages", "--all"}, 2, "add --yes to go ahead");
        row("clear-fkey without --yes", {"run", "clear-fkey", "--all"}, 2, "add --yes to go ahead");
        row("unknown machine", {"run", "test", "--machine", "Nowhere"}, 1, "There is no machine \"Nowhere\"");
        row("unknown group", {"run", "test", "--group", "Nowhere"}, 1, "There is no group \"Nowhere\"");
        row("group without machines", {"run", "test", "--group", "Empty"}, 1, "No machine to work on.");
        row("group without machines beside a machine", {"run", "test", "--group", "Empty", "--machine", "Nobody"}, 1,
            "No machine to work on. The group \"Empty\" has no machines.");
        row("fkey file missing", {"run", "send-fkey", "/nonexistent/menu.txt", "--all"}, 1,
            "Cannot read the function-key file");
    }
    void refusedBeforeAnyTerminal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        static QString cs;
        static int machine = 0;
        if (cs.isEmpty()) {
            QString setupError;
            cs = dbs.systemDatabase(QStringLiteral("sqlite"), &setupError);
            QVERIFY2(!cs.isEmpty(), qPrintable(setupError));
            QCOMPARE(vaneadmin({"groups", "add", "Empty", "--connection", cs}).exitCode, 0);
            machine = EmulatedMachines::insertMachineRow(cs, QStringLiteral("Nobody"), closedPort());
        }
        const Run run = vaneadmin(arguments + QStringList{"--connection", cs});
        QVERIFY2(run.exitCode == exitCode, run.err.constData());
        QVERIFY2(run.err.contains(error.toUtf8()), run.err.constData());
        QVERIFY(run.out.isEmpty());
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Machine WHERE ID=? AND NeverUpdated=1"), {machine}), 1);
    }

    // The database fails under the run: every chosen machine still ends
    // with a line, the total counts them all, the exit status says failed,
    // and the drivers' own warnings stay out of the output.
    void everyMachineAccountedForWhenConnectionsRunOut()
    {
        if (!dbs.postgresAvailable())
            QSKIP(qPrintable(dbs.postgresSkipReason()));
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("postgresql"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        EmulatedMachines machines;
        for (int i = 0; i < 6; ++i)
            machines.addTerminal(QStringLiteral("HP2K"), 2);
        QVERIFY2(machines.start(&error), qPrintable(error));
        QList<int> ids;
        for (int i = 0; i < 6; ++i)
            ids << machines.addMachineRow(cs, i, QStringLiteral("M%1").arg(i + 1));
        const QString limited = dbs.limitedLogin(cs, 3, &error);
        QVERIFY2(!limited.isEmpty(), qPrintable(error));

        const Run run = vaneadmin({"run", "backup", "--all", "--parallel", "4", "--connection", limited});
        QCOMPARE(run.exitCode, 1);
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QVERIFY2(lines.size() == 7, run.out.constData());
        int failed = 0;
        for (int i = 0; i < 6; ++i) {
            const QList<QByteArray> fields = lines.at(i).split('\t');
            QCOMPARE(fields.size(), 4);
            QVERIFY(ids.contains(fields.at(0).toInt()));
            QCOMPARE(fields.at(1), QStringLiteral("M%1").arg(ids.indexOf(fields.at(0).toInt()) + 1).toUtf8());
            QVERIFY(!fields.at(3).isEmpty());
            failed += fields.at(2) == "failed" ? 1 : 0;
        }
        QVERIFY(failed > 0);
        QCOMPARE(lines.last(), QStringLiteral("Done, Total: 6 , Errors: %1").arg(failed).toUtf8());
        for (const char* driverText : {"QSql", "QPSQL", "Unable to free"})
            QVERIFY2(!run.err.contains(driverText), run.err.constData());
    }

    // Another program writing the SQLite file: the run says the database is
    // busy and who holds it, not that the file is no database.
    void busySqliteDatabaseNamesItsHolder()
    {
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite3.isEmpty())
            QSKIP("sqlite3 is not installed (scripts/packages.txt)");
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const QString file = cs.section(QStringLiteral("Data Source="), 1).section(QLatin1Char(';'), 0, 0);
        QProcess holder;
        holder.start(sqlite3, {file});
        QVERIFY(holder.waitForStarted());
        const qint64 pid = holder.processId();
        holder.write("BEGIN EXCLUSIVE;\n");
        QVERIFY(waitFor([&] { return !SqliteLockHolder(file).isEmpty(); }));

        const Run run = vaneadmin({"run", "test", "--all", "--connection", cs + QStringLiteral(";Busy Timeout=100")});
        holder.write(".quit\n");
        holder.closeWriteChannel();
        holder.waitForFinished();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("is busy: process %1 sqlite3 is writing to it").arg(pid).toUtf8())
                     || run.err.contains("is busy: another program is writing to it"),
                 run.err.constData());
        QVERIFY2(!run.err.contains("not a database"), run.err.constData());
    }

    void helpAndMissingDatabases()
    {
        const Run help = vaneadmin({"run", "--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith("Usage: vaneadmin run OPERATION"));
        const Run missing =
            vaneadmin({"run", "test", "--all", "--connection",
                       QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("none.db"))});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.contains("does not exist"), missing.err.constData());
    }

    // A program folder of its own: no settings file means the default
    // database there, a damaged one is reported; neither works a terminal.
    void settingsFileMissingOrDamaged_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("missing") << QByteArray() << QByteArray("Vanedesk.db does not exist");
        QTest::newRow("damaged") << (QByteArray("[Database]\nMain=\x01\xfe garbage;;==\n") + QByteArray(2, '\0'))
                                 << QByteArray("Cannot read the network");
    }
    void settingsFileMissingOrDamaged()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, error);
        QTemporaryDir programFolder;
        const QString program = programFolder.filePath(QStringLiteral("vaneadmin"));
        QVERIFY(QFile::copy(vaneadminPath(), program));
        QVERIFY(QDir(programFolder.path()).mkdir(QStringLiteral("Data")));
        if (!settings.isEmpty()) {
            QFile ini(programFolder.filePath(QStringLiteral("vanedesk.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(settings);
        }
        const Run run = vaneadmin({"run", "test", "--all"}, {}, program);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(error), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_MAIN(RunCommandTest)
#include "RunCommandTest.moc"
