// Many machines at a time: every machine worked once through its own session,
// the desk's follow-ups written from the workers' own connections, a machine
// that another run holds reported busy without a word sent to it, and an end
// that starts no further machine and leaves the terminals resumed.
#include "db/DatabaseHelpers.h"
#include "operations/MachineLock.h"
#include "operations/ParallelBatchRun.h"

#include "EmulatedMachines.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QTcpServer>
#include <QtTest>

#include <atomic>

using namespace tv;

namespace {

// Port 0 lets the system pick a free port. The server is destroyed on return, so nothing listens
// there and a connection to it fails.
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

} // namespace

class ParallelBatchRunTest : public QObject {
    Q_OBJECT
    test::TestContext ctx;
    test::TestDatabases dbs;

    // Turns the numeric IDs into the text form the request carries, in the given order, and sets
    // the pause to zero to keep the tests quick.
    static BatchRequest request(OperationKind operation, const QList<int>& ids)
    {
        BatchRequest r;
        r.operation = operation;
        for (int id : ids)
            r.machines << QString::number(id);
        r.pauseMs = 0;
        return r;
    }

private slots:
    void initTestCase()
    {
        test::ShortenTerminalTimeouts();
        dbs.start();
    }

    void everyMachineOnceAndBusyOnesLeftAlone_data() { test::TestDatabases::addEngineRows(); }
    void everyMachineOnceAndBusyOnesLeftAlone()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const test::ScopedSystemDatabase scoped(ctx, cs);
        test::EmulatedMachines machines;
        // Terminal i gets 10 + i users, so the stored row counts differ and templates filed under
        // the wrong machine would show.
        for (int i = 0; i < 5; ++i)
            machines.addTerminal(QStringLiteral("HP2K"), 10 + i);
        QString error;
        QVERIFY2(machines.start(&error), qPrintable(error));
        QList<int> ids;
        for (int i = 0; i < 5; ++i)
            ids << machines.addMachineRow(cs, i, QStringLiteral("T%1").arg(i));
        // Puts an unreachable machine at index 2, which moves terminals 2, 3 and 4 to the indexes
        // 3, 4 and 5 of ids.
        ids.insert(2, test::EmulatedMachines::insertMachineRow(cs, QStringLiteral("Dead"), closedPort()));

        const MachineLock heldElsewhere(cs, ids.at(4)); // terminal 3
        QVERIFY(heldElsewhere.held());
        ParallelBatchRun run(ctx, test::BuiltRsiLibrary(), request(opBackupAllTemplates, ids), 3);
        run.timings = TerminalTimings{0, 0, 5};
        // Atomic so that the count stays right when machines finish on different threads.
        std::atomic<int> reported{0};
        run.machineFinished = [&](const MachineOutcome&) { ++reported; };
        run.run();

        QCOMPARE(reported.load(), 6);
        const QList<MachineOutcome> outcomes = run.outcomes();
        QCOMPARE(outcomes.size(), 6);
        for (int i = 0; i < 6; ++i) {
            const MachineOutcome& o = outcomes.at(i);
            // Outcomes stand in the order of the request, whatever order the machines finished in.
            QCOMPARE(o.machineId, ids.at(i));
            // Index 2 is the closed port, index 4 the machine locked above.
            const bool fails = i == 2 || i == 4;
            QVERIFY2(o.failed == fails && o.succeeded == !fails,
                     qPrintable(o.name + QStringLiteral(": ") + o.resultText));
        }
        QVERIFY2(outcomes.at(4).resultText.startsWith(QStringLiteral("Machine is busy: another run is working on it")),
                 qPrintable(outcomes.at(4).resultText));
        QVERIFY(machines.terminal(3).requestLog().isEmpty());
        // Maps a terminal to its index in ids: 0 and 1 stay, later ones move by one for the dead
        // machine. Terminal 4 is thus ids.at(5), with 14 rows.
        for (int terminal : {0, 1, 2, 4})
            QCOMPARE(templateRows(cs, ids.at(terminal < 2 ? terminal : terminal + 1)), 10 + terminal);
        QCOMPARE(templateRows(cs, ids.at(4)), 0);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Machine WHERE NeverDownloaded=0")), 4);
        // Failed machines do not make a run incomplete: all six were dealt with, and the two
        // failures appear only in the error count.
        QVERIFY(run.completed());
        QCOMPARE(run.summary(), QStringLiteral("Done, Total: 6 , Errors: 2"));
    }

    void endStartsNoFurtherMachine()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const test::ScopedSystemDatabase scoped(ctx, cs);
        test::EmulatedMachines machines;
        QList<int> ids;
        // The delay per answer stretches each backup, so that the wish to end arrives while
        // machines are still waiting.
        for (int i = 0; i < 6; ++i)
            machines.addTerminal(QStringLiteral("HP2K"), 50).setLatencyMs(20);
        QVERIFY2(machines.start(&error), qPrintable(error));
        for (int i = 0; i < 6; ++i)
            ids << machines.addMachineRow(cs, i, QStringLiteral("T%1").arg(i));
        ParallelBatchRun run(ctx, test::BuiltRsiLibrary(), request(opBackupAllTemplates, ids), 2);
        run.timings = TerminalTimings{0, 0, 5};
        std::atomic<int> finished{0};
        run.machineFinished = [&](const MachineOutcome&) { ++finished; };
        // Turns true with the first finished machine and stays so, so the run is asked to end
        // early but never before some work was done.
        run.endWanted = [&] { return finished.load() > 0; };
        run.run();

        QVERIFY(!run.completed());
        // The total leaves out machines that were never started, so it has to stay below the six
        // requested.
        QVERIFY2(run.total() < 6, qPrintable(run.summary()));
        // The error count is left open, because it depends on how far the other machine had come
        // when the end was wanted.
        QVERIFY(run.summary().startsWith(
            QStringLiteral("Interrupted by the user!, Total: %1 , Errors: ").arg(run.total())));
        for (int i = 0; i < 6; ++i) {
            // Checked on all six terminals: neither a finished, an interrupted nor an unstarted
            // machine may be left idle.
            QVERIFY(!machines.terminal(i).idle());
            // A backup is stored whole or not at all.
            const int rows = templateRows(cs, ids.at(i));
            QVERIFY2(rows == 0 || rows == 50, qPrintable(QString::number(rows)));
        }
    }
};

QTEST_MAIN(ParallelBatchRunTest)
#include "ParallelBatchRunTest.moc"
