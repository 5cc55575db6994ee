// The busy rule's lock: one holder per machine, the holder named to the
// second one, given back on release; and on SQLite a lock folder or file that
// is a link (or a second name of another file) is refused without touching
// what it points at, while a record left by a holder that has gone is not.
#include "db/ConnectionPool.h"
#include "db/SqlSession.h"
#include "operations/MachineLock.h"

#include "TestDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QtTest>

#include <optional>
#include <unistd.h>

using namespace tv;

namespace {

// Cuts out the text between "Data Source=" and the next semicolon: "Provider=SQLite;Data
// Source=/tmp/a.db;X=1" gives "/tmp/a.db". A string without that key gives an empty path.
QString databaseFile(const QString& cs)
{
    return cs.section(QStringLiteral("Data Source="), 1).section(QLatin1Char(';'), 0, 0);
}

// Replaces whatever the file held, since WriteOnly truncates, and counts a short write as a
// failure. The file is closed on return, so the bytes are there for the step that follows.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so comparing the result with "keep" also fails when
// the file has gone.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class MachineLockTest : public QObject {
    Q_OBJECT
    test::TestDatabases dbs;
    // One folder for the whole class, so file names in it must differ between tests and between
    // data rows.
    QTemporaryDir elsewhere;

private slots:
    void initTestCase() { dbs.start(); }

    void oneHolderAtATime_data() { test::TestDatabases::addEngineRows(); }
    // The IDs 7 and 8 have no row in Machine here, so a lock must also work for an ID it can find
    // no address for. All locks belong to this one process, which shows that a second request
    // conflicts even within the same process.
    void oneHolderAtATime()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        {
            // The inner scope sets the release: its end destroys the three locks before machine 7
            // is asked for again.
            const MachineLock first(cs, 7);
            QVERIFY2(first.held(), qPrintable(first.failureText()));
            const MachineLock second(cs, 7);
            QVERIFY(!second.held());
            // The holder is this very process, so its host, process ID and program file name are
            // the ones the refusal has to give.
            QCOMPARE(second.failureText(),
                     QStringLiteral("Machine is busy: another run is working on it (%1, process %2 %3)")
                         .arg(QSysInfo::machineHostName())
                         .arg(QCoreApplication::applicationPid())
                         .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
            const MachineLock other(cs, 8);
            QVERIFY(other.held());
        }
        const MachineLock again(cs, 7);
        QVERIFY2(again.held(), qPrintable(again.failureText()));
    }

    // Two rows with one address are one terminal: while one is worked the
    // other is busy; another reader or port is another terminal.
    void oneTerminalUnderTwoRows_data() { test::TestDatabases::addEngineRows(); }
    void oneTerminalUnderTwoRows()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        // Returns the new row's ID. The values are bound in the order of the question marks:
        // reader, host, port. Everything else is equal in all rows, so only these three can tell
        // terminals apart.
        const auto row = [&](const char* host, int port, int reader) {
            return int(SqlSession(cs).insert(
                QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active, ReaderID, ConnectionType, Host, "
                               "Port, NeverUpdated) VALUES (0, -2, 'M', 1, ?, 3, ?, ?, 1)"),
                {reader, QString::fromLatin1(host), port}));
        };
        const int gate = row("10.0.0.7", 3001, 1);
        // Differs from the first row only by two leading spaces in the host, so it passes for the
        // same terminal only if the lock ignores them.
        const int twin = row("  10.0.0.7", 3001, 1);
        const int otherReader = row("10.0.0.7", 3001, 2);
        const int otherPort = row("10.0.0.7", 3002, 1);
        {
            const MachineLock held(cs, gate);
            QVERIFY2(held.held(), qPrintable(held.failureText()));
            const MachineLock second(cs, twin);
            QVERIFY(!second.held());
            QVERIFY2(second.failureText().startsWith(QStringLiteral("Machine is busy: another run is working on it")),
                     qPrintable(second.failureText()));
            // Each of these locks is a temporary that is released at the end of its own statement,
            // while the lock on the first row stays held throughout.
            QVERIFY(MachineLock(cs, otherReader).held());
            QVERIFY(MachineLock(cs, otherPort).held());
        }
        const MachineLock free(cs, twin);
        QVERIFY2(free.held(), qPrintable(free.failureText()));
    }

    // The lock folder sits beside the database file's real path whatever
    // name reached it; a file with a second name is refused.
    void databaseReachedThroughALink()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const QString real = databaseFile(cs);
        const QString linked = elsewhere.filePath(QStringLiteral("linked.db"));
        // Makes a symbolic link: the second path is the new name, the first is what it points at.
        QVERIFY(QFile::link(real, linked));
        const QString throughLink = QStringLiteral("Provider=SQLite;Data Source=") + linked;
        {
            const MachineLock byLink(throughLink, 7);
            QVERIFY2(byLink.held(), qPrintable(byLink.failureText()));
            QVERIFY(QFile::exists(real + QStringLiteral(".locks/machine-7.lock")));
            // With a folder beside each name, the two names would lead to two lock files, and two
            // runs could both hold machine 7.
            QVERIFY(!QFile::exists(linked + QStringLiteral(".locks")));
            const MachineLock byName(cs, 7);
            QVERIFY(!byName.held());
        }
        const QString second = elsewhere.filePath(QStringLiteral("second-name.db"));
        // A hard link, made with the system call on the encoded path bytes. It can only be made
        // within one file system, so both temporary folders have to be on the same one.
        QCOMPARE(::link(QFile::encodeName(real).constData(), QFile::encodeName(second).constData()), 0);
        // The original name is used here, so the refusal comes from the file having two names and
        // not from the path taken. A symbolic link can be followed to one real path, but two hard
        // links are equal names.
        const MachineLock hardLinked(cs, 7);
        QVERIFY(!hardLinked.held());
        QVERIFY2(hardLinked.failureText().contains(QStringLiteral("is not a plain file with one name")),
                 qPrintable(hardLinked.failureText()));
        QVERIFY(QFile::remove(second));
    }

    // The setup text does two jobs: it selects what the test plants before locking, and it names
    // the row's own victim file.
    void lockFilesThatAreNotOurs_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("held");
        QTest::newRow("folder is a link") << "folder link" << false;
        QTest::newRow("file is a link") << "file link" << false;
        QTest::newRow("file has a second name") << "hard link" << false;
        QTest::newRow("record of a holder that has gone") << "stale record" << true;
    }
    void lockFilesThatAreNotOurs()
    {
        QFETCH(QString, setup);
        QFETCH(bool, held);
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const QString folder = databaseFile(cs) + QStringLiteral(".locks");
        // The file a planted link leads to. Its content is compared after the lock attempt, which
        // would reveal a truncation or a record written through the link.
        const QString victim = elsewhere.filePath(setup + QStringLiteral(".txt"));
        QVERIFY(writeFile(victim, "keep"));
        const QString lockFile = folder + QStringLiteral("/machine-7.lock");
        if (setup == QLatin1String("folder link")) {
            // The folder itself leads elsewhere, so a lock that followed it would create
            // machine-7.lock there; the last check of this test looks for that file.
            QVERIFY(QFile::link(elsewhere.path(), folder));
        } else {
            QVERIFY(QDir().mkpath(folder));
            if (setup == QLatin1String("file link"))
                QVERIFY(QFile::link(victim, lockFile));
            else if (setup == QLatin1String("hard link"))
                QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(lockFile).constData()), 0);
            else // our own process ID, as after its reuse, but no lock on the file
                QVERIFY(writeFile(
                    lockFile,
                    QStringLiteral("tallyvane|host|%1|vaneadmin\n").arg(QCoreApplication::applicationPid()).toUtf8()));
        }
        const MachineLock lock(cs, 7);
        // In the stale row the recorded process is alive, as it is this one. A lock that judged by
        // the process ID would refuse, so being held shows that a record without a lock on the
        // file does not count.
        QCOMPARE(lock.held(), held);
        // This wording keeps a refused file apart from a busy machine, whose text starts with
        // "Machine is busy".
        if (!held)
            QVERIFY2(lock.failureText().startsWith(QStringLiteral("The machine lock")), qPrintable(lock.failureText()));
        QCOMPARE(readFile(victim), QByteArray("keep"));
        QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("machine-7.lock"))));
    }

    // On PostgreSQL, while a run works machine after machine, a released
    // lock's connection serves the thread's next machine, holding nothing
    // meanwhile; a lost lock's connection is never reused, nor a spare the
    // server dropped while it waited; after the run none is left open.
    void lockConnectionsServeTheNextMachine()
    {
        if (!dbs.postgresAvailable())
            QSKIP(qPrintable(dbs.postgresSkipReason()));
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("postgresql"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        // A session of its own, so that looking at the server does not use or disturb the lock
        // connections under test.
        SqlSession observer(cs);
        // Gives the server process that holds the machine's advisory lock, or 0 when there is none
        // or the query fails.
        const auto holderOf = [&](int machineId) {
            SqlResult found = observer.exec(QStringLiteral("SELECT pid FROM pg_locks WHERE locktype = 'advisory' "
                                                           "AND granted AND CAST(objid AS bigint) = ?"),
                                            {machineId});
            return found.ok() && found.next() ? found.value(0).toInt() : 0;
        };
        // Counts over the whole server, so nothing else may take advisory locks meanwhile. A
        // failed query gives -1, which cannot pass for "no locks".
        const auto advisoryLocks = [&] {
            SqlResult found = observer.exec(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'"));
            return found.ok() && found.next() ? found.value(0).toInt() : -1;
        };
        // pg_terminate_backend only sends a signal, so this waits up to 100 times 10 ms for the
        // process to vanish. A failed check in here returns from the lambda alone: the failure is
        // recorded, but the test goes on.
        const auto terminate = [&](int pid) {
            SqlResult done = observer.exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
            QVERIFY(done.ok() && done.next() && done.value(0).toBool());
            for (int i = 0; i < 100; ++i) { // the backend leaves pg_stat_activity when it is gone
                SqlResult left = observer.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid});
                if (left.ok() && left.next() && left.value(0).toInt() == 0)
                    return;
                QTest::qWait(10);
            }
            QFAIL("the backend did not end");
        };

        // Lock connections are recognised by the start of their application name; the observer's
        // own process is left out.
        const auto lockConnections = [&] {
            SqlResult found = observer.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                                                           "AND application_name LIKE 'tallyvane|%'"));
            QList<int> pids;
            while (found.next())
                pids << found.value(0).toInt();
            return pids;
        };
        {
            const MachineLock alone(cs, 6);
            QVERIFY(alone.held());
        }
        QTRY_VERIFY(lockConnections().isEmpty()); // outside a run nothing is kept

        // Held in an optional so that reset() can end the reuse before the test does, leaving room
        // to check what remains open afterwards.
        std::optional<OwnConnectionReuse> run(std::in_place);
        int first = 0;
        {
            const MachineLock lock(cs, 7);
            QVERIFY2(lock.held(), qPrintable(lock.failureText()));
            first = holderOf(7);
            QVERIFY(first != 0);
        }
        QCOMPARE(advisoryLocks(), 0);
        {
            const MachineLock busy(cs, 8);
            QVERIFY2(busy.held(), qPrintable(busy.failureText()));
            // The same server process as for machine 7 means that the connection was reused and
            // not opened again.
            QCOMPARE(holderOf(8), first);
        }

        int lostPid = 0;
        {
            MachineLock lost(cs, 9);
            QVERIFY(lost.held());
            lostPid = holderOf(9);
            terminate(lostPid);
            QVERIFY(!lost.stillHeld());
        }
        {
            const MachineLock next(cs, 10);
            QVERIFY2(next.held(), qPrintable(next.failureText()));
            QVERIFY(holderOf(10) != lostPid);
            // Needed beside the check before it: holderOf gives 0 when nobody holds the lock, and
            // 0 also differs from lostPid.
            QVERIFY(holderOf(10) != 0);
        }

        // Every spare of this thread dropped by the server: the next lock opens anew.
        const QList<int> sparePids = lockConnections();
        // Without a spare the loop below would end nothing and the test would prove nothing.
        QVERIFY(!sparePids.isEmpty());
        for (int pid : sparePids)
            terminate(pid);
        {
            const MachineLock afterDrop(cs, 11);
            QVERIFY2(afterDrop.held(), qPrintable(afterDrop.failureText()));
            QVERIFY(!sparePids.contains(holderOf(11)));
        }
        QVERIFY(!lockConnections().isEmpty());
        run.reset();
        // Retried because a server process may stay listed for a moment after its client has
        // closed the connection.
        QTRY_VERIFY(lockConnections().isEmpty());
    }
};

// An application object has to exist, because the expected holder text asks it for the program's
// file path.
QTEST_MAIN(MachineLockTest)
#include "MachineLockTest.moc"
