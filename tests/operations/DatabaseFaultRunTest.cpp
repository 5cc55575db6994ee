// Runs while the system database fails: every chosen machine ends with a
// result (a machine the database could not give fails with the reason and is
// counted), and a run whose machine lock is lost with its connection (the
// connection terminated, the server restarted) stops that machine's work at
// once, while a second run can take the machine.
#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "operations/BatchRun.h"
#include "operations/ParallelBatchRun.h"
#include "operations/TDM_Functions.h"

#include "EmulatedMachines.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <atomic>

using namespace tv;

namespace {

// The machines' advisory lock space (first key) of the machine lock.
constexpr int kMachineLockClass = 0x7476;

// Takes what lies between "Data Source=" and the next semicolon, so "Data Source=/tmp/a.db;X=1"
// gives "/tmp/a.db". A string without that key gives an empty path.
QString databaseFile(const QString& cs)
{
    return cs.section(QStringLiteral("Data Source="), 1).section(QLatin1Char(';'), 0, 0);
}

// Machine ids travel in the request as decimal text, in the order given; the tests later compare
// outcomes with ids by position.
BatchRequest request(OperationKind operation, const QList<int>& ids)
{
    BatchRequest r;
    r.operation = operation;
    for (int id : ids)
        r.machines << QString::number(id);
    r.pauseMs = 0;
    return r;
}

// Counts through the connection string it is given, so a caller that has restricted the run's
// login must pass the unrestricted one.
int templateRows(const QString& cs, int machineId)
{
    return CountRows(cs, QStringLiteral("SELECT ID FROM Templates WHERE MachineID=?"), {machineId});
}

} // namespace

// The tests share one context and one set of databases, started once in initTestCase. A test that
// stops the server or moves a database file away therefore has to bring it back for the rows and
// tests after it.
class DatabaseFaultRunTest : public QObject {
    Q_OBJECT
    test::TestContext ctx;
    test::TestDatabases dbs;

private slots:
    void initTestCase()
    {
        test::ShortenTerminalTimeouts();
        dbs.start();
    }

    void everyChosenMachineHasAResult_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("fault");
        QTest::newRow("sqlite, database file gone") << "sqlite"
                                                    << "gone";
        QTest::newRow("postgresql, server down") << "postgresql"
                                                 << "gone";
        // The connection limit is a property of a PostgreSQL login, so there is no SQLite row for
        // it.
        QTest::newRow("postgresql, connection limit reached") << "postgresql"
                                                              << "limit";
    }
    void everyChosenMachineHasAResult()
    {
        QFETCH(QString, fault);
        // Besides cs this has to supply engine, which is used below but not fetched in this
        // function.
        TV_SYSTEM_DATABASE(dbs, cs);
        test::EmulatedMachines machines;
        for (int i = 0; i < 6; ++i)
            machines.addTerminal(QStringLiteral("HP2K"), 3);
        QString error;
        QVERIFY2(machines.start(&error), qPrintable(error));
        QList<int> ids;
        // The rows are written while the database still answers; the fault comes only afterwards.
        // ids keeps the order of choice for the comparison with the outcomes.
        for (int i = 0; i < 6; ++i)
            ids << machines.addMachineRow(cs, i, QStringLiteral("M%1").arg(i + 1));

        QString runCs = cs;
        // Empty for PostgreSQL, and that emptiness later selects between renaming a file and
        // stopping or restarting the server.
        const QString file = engine == QLatin1String("sqlite") ? databaseFile(cs) : QString();
        if (fault == QLatin1String("limit")) {
            // The login allows 2 connections while the run below is given 3, so the run can want
            // more than it gets. Only runCs changes; cs keeps full access for counting the stored
            // rows.
            runCs = dbs.limitedLogin(cs, 2, &error);
            QVERIFY2(!runCs.isEmpty(), qPrintable(error));
        } else if (!file.isEmpty()) {
            QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
        } else {
            dbs.server().stop();
        }
        // Built from runCs, so that under "limit" the code being run sees the restricted login as
        // its system database.
        const test::ScopedSystemDatabase scoped(ctx, runCs);
        ParallelBatchRun run(ctx, test::BuiltRsiLibrary(), request(opBackupAllTemplates, ids), 3);
        run.timings = TerminalTimings{0, 0, 5};
        // Atomic so that the count stays right even when machines finish on several threads at
        // once.
        std::atomic<int> reported{0};
        run.machineFinished = [&](const MachineOutcome&) { ++reported; };
        run.run();
        // The database comes back before the first check on the outcomes. A failing QVERIFY or
        // QCOMPARE returns from the function at once, which would otherwise leave the next row
        // without its server.
        if (!file.isEmpty())
            QVERIFY(QFile::rename(file + QStringLiteral(".away"), file));
        else if (fault == QLatin1String("gone"))
            QVERIFY2(dbs.server().restart(&error), qPrintable(error));

        const QList<MachineOutcome> outcomes = run.outcomes();
        QCOMPARE(reported.load(), 6);
        QCOMPARE(outcomes.size(), 6);
        int failed = 0;
        for (int i = 0; i < 6; ++i) {
            const MachineOutcome& o = outcomes.at(i);
            QCOMPARE(o.machineId, ids.at(i));
            // Exactly one of the two flags must be set: a machine with neither would have no
            // result, one with both a contradictory one.
            QVERIFY(o.failed != o.succeeded);
            QVERIFY(!o.resultText.isEmpty());
            failed += o.failed ? 1 : 0;
            // notLoadedText with an empty reason serves as the common beginning of the message;
            // the actual reason may follow it. With the database gone this holds for all six
            // machines, while under "limit" a machine may also succeed.
            if (fault == QLatin1String("gone"))
                QVERIFY2(o.failed && o.resultText.startsWith(BatchRun::notLoadedText(QString())),
                         qPrintable(o.resultText));
            // 3 is the number of users seeded in each terminal, so a machine reported as succeeded
            // must have its whole backup stored.
            if (o.succeeded)
                QCOMPARE(templateRows(cs, o.machineId), 3);
        }
        // At least one failure shows that the fault took effect. With 4 failed machines errors()
        // must be 4 and the summary "Done, Total: 6 , Errors: 4".
        QVERIFY(failed > 0);
        QCOMPARE(run.errors(), failed);
        QCOMPARE(run.summary(), QStringLiteral("Done, Total: 6 , Errors: %1").arg(failed));
    }

    // The desk's run: the machines the database could not give are rows
    // that fail with the reason, counted in the total.
    void deskRunCountsMachinesItCouldNotRead()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const test::ScopedSystemDatabase scoped(ctx, cs);
        // No emulated terminal is started here: the run has to fail on reading these rows, before
        // a machine could matter.
        const int first = test::EmulatedMachines::insertMachineRow(cs, QStringLiteral("M1"), 1);
        const int second = test::EmulatedMachines::insertMachineRow(cs, QStringLiteral("M2"), 1);
        const QString file = databaseFile(cs);
        QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
        // A connection already open on the file could go on reading it under its new name, so
        // pooled ones are closed to force a fresh open that fails.
        ClosePooledConnections();

        TDM_HandPunch session(test::BuiltRsiLibrary());
        TDM_Functions functions(session, ctx);
        BatchRun run(functions, request(opSyncDateTime, {first, second}));
        // Must yield one row for each requested id although the database cannot be read; otherwise
        // the total would come out too small.
        run.loadRows();
        QCOMPARE(run.rows().size(), 2);
        run.run();
        QVERIFY(QFile::rename(file + QStringLiteral(".away"), file));
        for (const TNodeLog& row : run.rows()) {
            // A row still pending would mean that the run passed over it without giving a result.
            QVERIFY(row.Failed && !row.Pending);
            QVERIFY2(row.ResultText.startsWith(BatchRun::notLoadedText(QString())), qPrintable(row.ResultText));
            QVERIFY(row.ResultText.contains(QStringLiteral("does not exist")));
        }
        QCOMPARE(run.summary(), QStringLiteral("Done, Total: 2 , Errors: 2"));
    }

    void lostLockStopsTheMachine_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("lock connection terminated") << "terminate";
        QTest::newRow("server restarted") << "restart";
    }
    // The fault is injected from inside the run: endWanted, which the run calls to ask whether to
    // end, breaks the lock connection once and then takes the lock for a second session. It
    // returns false on every path, so the stop can only be put down to the lost lock and not to a
    // requested end.
    void lostLockStopsTheMachine()
    {
        QFETCH(QString, fault);
        if (!dbs.postgresAvailable())
            QSKIP(qPrintable(dbs.postgresSkipReason()));
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("postgresql"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const test::ScopedSystemDatabase scoped(ctx, cs);
        test::EmulatedMachines machines;
        // Many users and a delay per request keep the backup busy when the fault strikes: 300
        // requests at 3 ms would take about 900 ms.
        machines.addTerminal(QStringLiteral("HP2K"), 300).setLatencyMs(3);
        QVERIFY2(machines.start(&error), qPrintable(error));
        const int id = machines.addMachineRow(cs, 0, QStringLiteral("M1"));

        ParallelBatchRun run(ctx, test::BuiltRsiLibrary(), request(opBackupAllTemplates, {id}), 1);
        run.timings = TerminalTimings{0, 0, 5};
        // The second run: a connection of this test that takes the machine's
        // lock as soon as the first run's is gone.
        std::unique_ptr<SqlSession> second;
        bool secondHolds = false;
        run.endWanted = [&] {
            // second doubles as the mark that the fault has been injected, so later calls do
            // nothing.
            if (second)
                return false;
            // Waits until user records are being read, so that the loss falls in the middle of the
            // machine's work.
            if (!machines.terminal(0).requestLog().contains(QStringLiteral("rsiGetUserRecord")))
                return false;
            SqlSession db(cs);
            if (fault == QLatin1String("terminate")) {
                // For a lock taken with two integer keys, pg_locks shows the first as classid and
                // the second as objid. That finds the backend holding this machine's lock, and
                // ending it releases its session locks.
                db.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_locks WHERE locktype = 'advisory' "
                                       "AND CAST(classid AS bigint) = ? AND CAST(objid AS bigint) = ?"),
                        {kMachineLockClass, id});
            } else {
                QString restartError;
                // Only a warning, because QVERIFY expands to a plain return and cannot be used in
                // a lambda that returns bool.
                if (!dbs.server().restart(&restartError))
                    qWarning("%s", qPrintable(restartError));
            }
            // Cleared after the fault, so the log read at the end holds only what was sent from
            // here on.
            machines.terminal(0).clearRequestLog();
            // A session-level advisory lock lives and dies with its connection, so this session
            // needs one of its own that stays open until the last check.
            second = std::make_unique<SqlSession>(cs, SqlSession::OwnConnection{});
            // pg_try_advisory_lock answers at once instead of waiting, and the old backend may
            // need a moment to go. Up to 100 attempts with 10 ms between them allow about a
            // second; a failed query just counts as an attempt.
            for (int attempt = 0; attempt < 100 && !secondHolds; ++attempt) {
                SqlResult taken =
                    second->exec(QStringLiteral("SELECT pg_try_advisory_lock(CAST(? AS integer), CAST(? AS integer))"),
                                 {kMachineLockClass, id});
                secondHolds = taken.ok() && taken.next() && taken.value(0).toBool();
                if (!secondHolds)
                    QTest::qWait(10);
            }
            return false;
        };
        run.run();

        QVERIFY(second);
        QVERIFY(secondHolds);
        const QList<MachineOutcome> outcomes = run.outcomes();
        QCOMPARE(outcomes.size(), 1);
        QVERIFY(outcomes.at(0).failed);
        QVERIFY2(outcomes.at(0).resultText.startsWith(QStringLiteral("Stopped: the lock on this machine was lost (")),
                 qPrintable(outcomes.at(0).resultText));
        QCOMPARE(run.summary(), QStringLiteral("Done, Total: 1 , Errors: 1"));
        // After the loss at most the command in flight, then the terminal resumed.
        const QStringList after = machines.terminal(0).requestLog();
        QVERIFY2(after.count(QStringLiteral("rsiGetUserRecord")) <= 1, qPrintable(after.join(QLatin1Char(','))));
        QVERIFY2(!after.contains(QStringLiteral("rsiGetDataBank")), qPrintable(after.join(QLatin1Char(','))));
        QVERIFY(!machines.terminal(0).idle());
        // Records read before the loss must not reach the table either, since the machine may by
        // then belong to the second run.
        QCOMPARE(templateRows(cs, id), 0);
        // The first run gave back nothing that was no longer its own.
        SqlResult still =
            second->exec(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted "
                                        "AND pid = pg_backend_pid() AND CAST(objid AS bigint) = ?"),
                         {id});
        // Asked on the second session itself, as pg_backend_pid() names the asking connection. A
        // count of 1 means its lock is still granted after the first run has ended.
        QVERIFY(still.ok() && still.next());
        QCOMPARE(still.value(0).toInt(), 1);
    }
};

QTEST_MAIN(DatabaseFaultRunTest)
#include "DatabaseFaultRunTest.moc"
