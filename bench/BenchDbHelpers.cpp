// CountRows through the pooled helpers against the same query run on one open
// connection directly (prepared once), on SQLite and on a throwaway PostgreSQL
// server. The goal: the helpers within 2 times the direct loop; the last
// lines are "RESULT db_helpers_<engine> ratio <x> limit <y> ok|over".
// Usage: bench_db_helpers [calls]   (default 10000)

#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "db/SystemConnection.h"
#include "db/SystemSchema.h"

#include "BenchFigures.h"
#include "PgTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace tv;

namespace {

// Fills a fresh database, then runs three loops over it in turn: CountRows by connection string,
// one prepared query on a direct connection, and a new query per call on that same connection. The
// first two each leave a total of the rows they saw, and a result counts as good only when the
// totals agree. The fill has to come before the direct connection, which opens an existing
// database only. SQLite and PostgreSQL go through the same steps one after the other, so the
// direct connection's fixed name must be free again when the first is done.
const QString kQuery = QStringLiteral("SELECT * FROM Machine WHERE ParentID=?");
// Both the fill and the loops depend on this count: i % kGroups + 1 turns calls 0, 9 and 10 into
// groups 1, 10 and 1, so each query finds a group that exists and has twenty machines.
constexpr int kGroups = 10;

constexpr int kRounds = 5;
constexpr double kLimit = 2.0;

// The defaults stand for a failed run, which is what measure returns when the fill fails.
struct Measured {
    bool ok = false;
    double ratio = 0;
};

double timed(const std::function<void()>& loop)
{
    QElapsedTimer timer;
    timer.start();
    loop();
    return timer.nsecsElapsed() / 1e6;
}

bool fill(const QString& cs)
{
    QString error;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
        std::fprintf(stderr, "Cannot create the database: %s\n", qPrintable(error));
        return false;
    }
    // Ten groups with twenty machines each.
    for (int g = 1; g <= kGroups; ++g) {
        ExecuteSql(cs, QStringLiteral("INSERT INTO Machine (ID, ParentID, AType, Name) VALUES (?, 0, -1, ?)"),
                   {g, QStringLiteral("Group %1").arg(g)});
        // Machine IDs step by 100 per group: group 3 gets 1300 to 1319. Twenty machines fit
        // without touching the next group or the group IDs 1 to 10.
        for (int m = 0; m < 20; ++m)
            ExecuteSql(cs, QStringLiteral("INSERT INTO Machine (ID, ParentID, AType, Name) VALUES (?, ?, -2, ?)"),
                       {1000 + g * 100 + m, g, QStringLiteral("Machine %1").arg(m)});
    }
    return true;
}

// Opens a connection to the same database the way the pool does, outside it.
QSqlDatabase openDirect(const QString& cs)
{
    // The string has to resolve, as target is dereferenced directly. measure gets here only after
    // fill has created a database from the same string.
    const auto target = ResolveConnectionString(cs);
    QSqlDatabase db;
    if (target->provider == DatabaseProvider::SQLite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_direct"));
        // mode=rw opens an existing file and never creates one, so a wrong path fails at open
        // instead of giving an empty database. SQLite reads the mode only with the
        // QSQLITE_OPEN_URI option set below.
        db.setDatabaseName(QStringLiteral("file:") + target->fileName + QStringLiteral("?mode=rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_direct"));
        db.setHostName(target->host);
        db.setPort(target->port);
        db.setDatabaseName(target->database);
        db.setUserName(target->userName);
        db.setPassword(target->password);
    }
    if (!db.open())
        std::fprintf(stderr, "Direct connection failed: %s\n", qPrintable(db.lastError().text()));
    // The handle is returned even when open failed. Its queries then give no rows and expected
    // stays 0, which disagrees with any rows the helpers count.
    return db;
}

Measured measure(const char* engine, const QString& cs, int calls)
{
    if (!fill(cs))
        return {};
    const bool sqlite = ResolveConnectionString(cs)->provider == DatabaseProvider::SQLite;
    // Each loop resets its own total, so after the rounds these hold the last round's sums. With
    // 10,000 calls of twenty rows both should be 200,000.
    long long checksum = 0, expected = 0;

    auto helpersLoop = [&] {
        checksum = 0;
        for (int i = 0; i < calls; ++i)
            checksum += CountRows(cs, kQuery, {i % kGroups + 1});
    };
    QSqlDatabase db = openDirect(cs);
    auto directLoop = [&] {
        expected = 0;
        // The query lives inside the loop function, so its preparation is paid once per round and
        // spread over all calls.
        QSqlQuery query(db);
        // Forward-only spares Qt its cache of fetched rows on SQLite. For PostgreSQL the flag
        // stays off, as there it would change how the driver fetches the result.
        query.setForwardOnly(sqlite);
        query.prepare(kQuery);
        for (int i = 0; i < calls; ++i) {
            query.bindValue(0, i % kGroups + 1);
            query.exec();
            int rows = 0;
            while (query.next())
                ++rows;
            expected += rows;
        }
    };
    // Printed for comparison only; it enters neither the ratio nor the row check. It shows what
    // preparing the statement anew costs on a connection that is already open.
    auto directPerCallLoop = [&] {
        for (int i = 0; i < calls; ++i) {
            QSqlQuery query(db);
            query.setForwardOnly(sqlite);
            query.prepare(kQuery);
            query.bindValue(0, i % kGroups + 1);
            query.exec();
            while (query.next()) {
            }
        }
    };
    // Rounds alternate so that load from other processes hits both alike;
    // the median round of each counts.
    std::vector<double> helperRounds, directRounds, perCallRounds;
    for (int round = 0; round < kRounds; ++round) {
        helperRounds.push_back(timed(helpersLoop));
        directRounds.push_back(timed(directLoop));
        perCallRounds.push_back(timed(directPerCallLoop));
    }
    const double helpers = tv::bench::median(helperRounds), direct = tv::bench::median(directRounds),
                 directPerCall = tv::bench::median(perCallRounds);
    db.close();
    // Qt wants no handle left on a connection when it is removed, so the local one is emptied
    // first; the queries ended with their loops. Removing the name lets the next engine use it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_direct"));
    ClosePooledConnections();

    std::printf("%-10s %6d calls: helpers %8.1f ms, direct %8.1f ms (prepared once), ratio %.2f; "
                "direct with a new query per call %8.1f ms (medians of %d rounds)%s\n",
                engine, calls, helpers, direct, helpers / direct, directPerCall, kRounds,
                checksum == expected ? "" : "  [ROW COUNTS DIFFER]");
    return {checksum == expected, helpers / direct};
}

bool result(const char* name, const Measured& measured)
{
    return tv::bench::ReportFigure(QString::fromLatin1(name), measured.ratio, kLimit, measured.ok);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTemporaryDir folder;
    const Measured sqlite = measure(
        "SQLite", QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("bench.db")), calls);
    test::PgTestServer server;
    QString error;
    // Stays empty when no server starts; then no PostgreSQL figure is reported and SQLite alone
    // decides the exit status.
    std::optional<Measured> postgresql;
    if (server.start(&error))
        postgresql = measure("PostgreSQL", server.connectionString(), calls);
    else
        std::printf("PostgreSQL skipped: %s\n", qPrintable(error));
    bool ok = result("db_helpers_sqlite", sqlite);
    if (postgresql)
        ok = result("db_helpers_postgresql", *postgresql) && ok;
    return ok ? 0 : 1;
}
