// "vaneadmin run" over many emulated terminals at once against the ideal made
// from one terminal's time alone, measured in the same run:
//   sync-time of 2,000 terminals (50 ms latency each) at --parallel 16;
//   backup of 20 terminals with 1,000 users each (5 ms latency) at
//   --parallel 8, every row checked.
// The ideal is one start-up of vaneadmin plus the real number of rounds
// (terminals / parallel, rounded up: 20 at 8 take 3) times one machine's
// time; both come from the same operation on 1 and on 4 machines at
// --parallel 1 (the difference is three machines' time). Limit 2. (The ideal
// was one run of one machine, start-up included, times terminals / parallel,
// and the sync figure ran at 200 terminals.)
// On SQLite, and on a throwaway PostgreSQL server when one can be started.
// Ends with "RESULT <engine>_sync-time_parallel_16 ..." and "RESULT
// <engine>_backup_parallel_8 ratio <x> limit 2.00 ok|over" per engine.
// Usage: bench_fleet_run [sync-terminals] [backup-terminals]   (default 2000 20)

#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "db/SystemSchema.h"

#include "BenchFigures.h"
#include "Emulator.h"
#include "PgTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tv;
using namespace tv::bench;

namespace {

constexpr int kSyncLatencyMs = 50;
// A backup reads every user with its own request: 5 ms keeps one terminal at a few seconds.
constexpr int kBackupLatencyMs = 5;
constexpr int kBackupUsers = 1000;
constexpr double kLimit = 2.0;

// Runs vaneadmin; the wall time in ms, or -1 when it did not exit with 0.
double timedRun(const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(TV_BENCH_PROGRAM_DIR "/vaneadmin"), arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "vaneadmin %s: exit %d\n%s\n", qPrintable(arguments.join(QLatin1Char(' '))),
                     process.exitCode(), process.readAllStandardError().constData());
        return -1;
    }
    return double(clock.elapsed());
}

// A network of `count` terminals with their machine rows; the first ID.
bool addTerminals(emu::Emulator& emulator, int count, int users, int latencyMs)
{
    for (int i = 0; i < count; ++i) {
        emu::EmulatedTerminal& t = emulator.addTerminal();
        t.setModel(QStringLiteral("HP2K"));
        t.setReaderId(1);
        t.setUserCapacity(std::max(users, 512));
        if (users > 0)
            t.seedUsers(users);
        t.setLatencyMs(latencyMs);
    }
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

bool addMachineRows(const QString& cs, const emu::Emulator& emulator, QList<int>* ids)
{
    SqlSession db(cs);
    for (int i = 0; i < emulator.terminalCount(); ++i) {
        const qint64 id = db.insert(QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active, ReaderID, "
                                                   "ConnectionType, Host, Port, ComPort, BaudRate, "
                                                   "UseModemInitString, ModemInitString, NeverUpdated, "
                                                   "NeverDownloaded) VALUES (0, -2, ?, 1, 1, 3, '127.0.0.1', ?, 0, "
                                                   "4, 0, '', 1, 1)"),
                                    {QStringLiteral("T%1").arg(i + 1), emulator.tcpPort(i)});
        if (id < 0) {
            std::fprintf(stderr, "machine row: %s\n", qPrintable(db.errorText()));
            return false;
        }
        ids->append(int(id));
    }
    return true;
}

// One figure: the operation on the first machine alone, then on all of them.
bool measure(const char* engine, const char* operation, const QString& cs, int terminals, int users, int latencyMs,
             int parallel, std::vector<Figure>& figures)
{
    QString error;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
        std::fprintf(stderr, "%s: cannot create the database: %s\n", engine, qPrintable(error));
        return false;
    }
    emu::Emulator emulator;
    QList<int> ids;
    if (!addTerminals(emulator, terminals, users, latencyMs) || !addMachineRows(cs, emulator, &ids))
        return false;
    const QStringList db{QStringLiteral("--connection"), cs};
    const QString op = QString::fromLatin1(operation);
    // One machine and the first four, one after the other: the start-up and
    // one machine's time.
    const auto sequential = [&](int machines) {
        QStringList run{QStringLiteral("run"), op, QStringLiteral("--parallel"), QStringLiteral("1")};
        for (int i = 0; i < machines; ++i)
            run << QStringLiteral("--machine") << QString::number(ids.at(i));
        const double ms = timedRun(run + db);
        return ExecuteSql(cs, QStringLiteral("DELETE FROM Templates")) ? ms : -1;
    };
    constexpr int kSample = 4;
    const double one = sequential(1);
    const double four = sequential(std::min(kSample, terminals));
    const double all = timedRun(QStringList{QStringLiteral("run"), op, QStringLiteral("--all"),
                                            QStringLiteral("--parallel"), QString::number(parallel)}
                                + db);
    emulator.stop();
    if (one < 0 || four < 0 || all < 0)
        return false;
    const double perMachine = std::max(0.0, (four - one) / std::max(1, std::min(kSample, terminals) - 1));
    const double startUp = std::max(0.0, one - perMachine);
    const int rounds = (terminals + parallel - 1) / parallel;
    bool ok = true;
    if (users > 0) {
        const int rows = CountRows(cs, QStringLiteral("SELECT ID FROM Templates WHERE MachineID > 0"));
        const int machinesWhole = CountRows(
            cs, QStringLiteral("SELECT MachineID FROM Templates GROUP BY MachineID HAVING COUNT(*) = ?"), {users});
        ok = rows == terminals * users && machinesWhole == terminals;
        if (!ok)
            std::fprintf(stderr, "%s: %d rows stored, %d machines whole; expected %d and %d\n", engine, rows,
                         machinesWhole, terminals * users, terminals);
    } else {
        ok = CountRows(cs, QStringLiteral("SELECT ID FROM Machine WHERE AType = -2")) == terminals;
    }
    const double ideal = startUp + rounds * perMachine;
    std::printf("%-10s %-9s %4d terminals, %4d users, latency %d ms: start-up %7.1f ms, one machine %7.1f ms | "
                "ideal at --parallel %d (%d rounds) %8.1f ms | all %8.1f ms\n",
                engine, operation, terminals, users, latencyMs, startUp, perMachine, parallel, rounds, ideal, all);
    figures.push_back(
        {QString::fromLatin1(engine).toLower() + QLatin1Char('_') + op + QStringLiteral("_parallel_%1").arg(parallel),
         all / ideal});
    return ok;
}

bool benchEngine(const char* engine, const std::function<QString()>& newDatabase, int syncTerminals,
                 int backupTerminals, std::vector<Figure>& figures)
{
    bool ok = measure(engine, "sync-time", newDatabase(), syncTerminals, 0, kSyncLatencyMs, 16, figures);
    ok = measure(engine, "backup", newDatabase(), backupTerminals, kBackupUsers, kBackupLatencyMs, 8, figures) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int syncTerminals = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const int backupTerminals = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
    QTemporaryDir folder;
    std::vector<Figure> figures;
    int n = 0;
    bool ok = benchEngine(
        "SQLite",
        [&]() -> QString {
            return QStringLiteral("Provider=SQLite;Data Source=")
                   + folder.filePath(QStringLiteral("bench%1.db").arg(++n));
        },
        syncTerminals, backupTerminals, figures);

    test::PgTestServer server;
    QString error;
    if (server.start(&error)) {
        ok = benchEngine(
                 "PostgreSQL",
                 [&]() -> QString {
                     const QString name = QStringLiteral("fleet%1").arg(++n);
                     QString createError;
                     if (!server.createDatabase(name, &createError))
                         std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(createError));
                     return server.connectionString(name);
                 },
                 syncTerminals, backupTerminals, figures)
             && ok;
    } else {
        std::printf("PostgreSQL skipped: %s\n", qPrintable(error));
    }
    return ReportFigures(figures, kLimit, ok);
}
