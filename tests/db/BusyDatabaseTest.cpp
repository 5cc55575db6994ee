// A database another program is writing, and a lost one, in plain words: an
// SQLite file held by a second process is reported busy with the holder (at
// connect and at a write), while the threads of one process writing the same
// file take turns and are never refused; and the drivers' own warnings go to
// the debug log instead of the program's output.
#include "db/ConnectionPool.h"
#include "db/DriverMessages.h"
#include "db/SqlSession.h"
#include "db/SqliteBusy.h"

#include "TestDatabases.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace tv;

namespace {

// A Qt message handler is a plain function and cannot carry state, so what it receives is
// collected here. The test clears the list before use.
QStringList g_passedOn;

void capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_passedOn << text;
}

} // namespace

class BusyDatabaseTest : public QObject {
    Q_OBJECT
    test::TestDatabases dbs;
    QTemporaryDir folder;

private slots:
    void busySqliteFileNamesItsHolder()
    {
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite3.isEmpty())
            QSKIP("sqlite3 is not installed (scripts/packages.txt)");
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        // Takes the text after "Data Source=" up to the next semicolon, which is the bare file
        // path that SqliteLockHolder expects.
        const QString file = cs.section(QStringLiteral("Data Source="), 1).section(QLatin1Char(';'), 0, 0);
        // A short wait lets each refused call below return quickly instead of holding up the test.
        const QString shortWait = cs + QStringLiteral(";Busy Timeout=50");
        SqlSession before(shortWait); // open before the other program writes
        QVERIFY(before.isOpen());
        QVERIFY(SqliteLockHolder(file).isEmpty());

        QProcess holder;
        holder.start(sqlite3, {file});
        QVERIFY(holder.waitForStarted());
        // EXCLUSIVE takes the lock at once, without any write. The shell then waits for more
        // input, so the lock stays until the test ends it.
        holder.write("BEGIN EXCLUSIVE;\n");
        // The command reaches the other process some time after write() returns, so the holder is
        // polled for. Going on at once could find the file still free.
        QTRY_VERIFY(!SqliteLockHolder(file).isEmpty());
        const QString who = QStringLiteral("process %1 sqlite3").arg(holder.processId());
        QCOMPARE(SqliteLockHolder(file), who);
        const QString busy =
            QStringLiteral("The database file %1 is busy: %2 is writing to it. Try again when it has finished.")
                .arg(file, who);

        SqlResult write = before.exec(QStringLiteral("UPDATE SystemSettings SET OrganizationName=?"), {"Other"});
        QVERIFY(!write.ok());
        QCOMPARE(write.errorText(), busy);
        // A plain deferred BEGIN takes no lock in SQLite and would succeed here. The expected
        // refusal means begin() has to ask for the write lock itself, so that a busy file shows up
        // before any work is done.
        QVERIFY(!before.begin());
        QCOMPARE(before.errorText(), busy);
        // A connection opened while the file is held must give null and put the same sentence in
        // error, so connecting and writing report alike.
        QCOMPARE(ConnectionPool::openUnpooled(shortWait, &error), nullptr);
        QCOMPARE(error, busy);

        // Leaving the shell closes its connection, which rolls back the open transaction and frees
        // the lock.
        holder.write(".quit\n");
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
        QVERIFY(SqliteLockHolder(file).isEmpty());
        // The session that was refused before is used again without reopening: a busy answer must
        // not spoil the connection.
        QVERIFY(before.exec(QStringLiteral("UPDATE SystemSettings SET OrganizationName=?"), {"Other"}).ok());
    }

    // The threads of a parallel run, each with its own connection, writing
    // one SQLite file (in write-ahead-log mode, as a parallel run sets it):
    // each holds its transaction far longer than the busy wait, yet every
    // writer gets its turn, in transactions and single statements alike, and
    // nothing is lost.
    void threadsOfOneProgramTakeTurns()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const QString shortWait = cs + QStringLiteral(";Busy Timeout=50");
        // Write-ahead-log mode is stored in the database file, so setting it once here also holds
        // for the connections the workers open later. It still allows just one writer at a time.
        QVERIFY(SqlSession(shortWait).execDefinition(QStringLiteral("PRAGMA journal_mode=WAL")));
        QVERIFY(
            SqlSession(shortWait).execDefinition(QStringLiteral("CREATE TABLE Turns (Worker INTEGER, Step INTEGER)")));
        constexpr int kWorkers = 8, kSteps = 6;
        // The workers only note what went wrong, under the mutex, and the test's own thread judges
        // it after they have ended. A return inside a worker ends that worker's lambda, not the
        // test.
        QStringList failures;
        QMutex failuresGuard;
        QList<QThread*> workers;
        for (int w = 0; w < kWorkers; ++w) {
            // The number w is copied because the loop goes on changing it while the threads run;
            // everything else is shared by reference.
            workers << QThread::create([&, w] {
                const auto failed = [&](const QString& what, const SqlSession& session) {
                    const QMutexLocker locker(&failuresGuard);
                    failures << what + QStringLiteral(": ") + session.errorText();
                };
                const QString insert = QStringLiteral("INSERT INTO Turns (Worker, Step) VALUES (?, ?)");
                for (int step = 0; step < kSteps; ++step) {
                    // Opened inside the worker because a Qt SQL connection may be used only in the
                    // thread that created it. A new one for each step also puts opening under
                    // contention.
                    SqlSession session(shortWait);
                    if (!session.isOpen())
                        return failed(QStringLiteral("open"), session);
                    // Steps 0, 2 and 4 write a single statement, steps 1, 3 and 5 a transaction,
                    // so both kinds compete with each other.
                    if (step % 2 == 0) {
                        if (!session.exec(insert, {w, step}).ok())
                            return failed(QStringLiteral("single statement"), session);
                        continue;
                    }
                    if (!session.begin())
                        return failed(QStringLiteral("begin"), session);
                    if (!session.exec(insert, {w, step}).ok())
                        return failed(QStringLiteral("in the transaction"), session);
                    // Holds the write lock for 30 ms after the insert. With eight workers, seven
                    // others may be ahead in line, up to 210 ms of holding, so the short busy wait
                    // alone would not carry every writer through.
                    QThread::msleep(30);
                    if (!session.commit())
                        return failed(QStringLiteral("commit"), session);
                }
            });
            workers.last()->start();
        }
        for (QThread* worker : std::as_const(workers)) {
            QVERIFY(worker->wait(120000));
            delete worker;
        }
        // No lock is needed here, since every worker has been waited for.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        SqlResult rows = SqlSession(cs).exec(QStringLiteral("SELECT COUNT(*) FROM Turns"));
        QVERIFY(rows.next());
        // 8 workers with 6 steps each must leave 48 rows; fewer would mean a write was reported as
        // done but lost.
        QCOMPARE(rows.value(0).toInt(), kWorkers * kSteps);
    }

    void driverWarningsGoToTheDebugLog()
    {
        g_passedOn.clear();
        // Installed before the routing starts, so that messages the routing passes on arrive in
        // capture() and can be counted.
        const QtMessageHandler testHandler = qInstallMessageHandler(capture);
        const QString log = folder.filePath(QStringLiteral("debug.log"));
        RouteDriverMessages(log);
        qWarning("QSqlQuery::prepare: database not open");
        qWarning("QPSQLDriver::rollbackTransaction: could not rollback transaction: no connection");
        qWarning("Unable to free statement: server closed the connection unexpectedly");
        qWarning("The program's own warning");
        // Puts the test framework's handler back before the checks, so that later messages reach
        // it again.
        qInstallMessageHandler(testHandler);

        QCOMPARE(g_passedOn, QStringList{QStringLiteral("The program's own warning")});
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray kept = file.readAll();
        // Three driver warnings, one line each; the program's own warning must not add a fourth.
        QCOMPARE(kept.count('\n'), 3);
        QVERIFY(kept.contains("QSqlQuery::prepare: database not open"));
        QVERIFY(kept.contains("Unable to free statement"));
        QVERIFY(!kept.contains("own warning"));
        // Under a Qt SQL category any text counts as a driver message. In the default category the
        // text decides, and QSql somewhere inside it is not enough.
        QVERIFY(IsDriverMessage("qt.sql.postgresql", QStringLiteral("anything")));
        QVERIFY(!IsDriverMessage("default", QStringLiteral("Machine QSql")));
    }
};

QTEST_MAIN(BusyDatabaseTest)
#include "BusyDatabaseTest.moc"
