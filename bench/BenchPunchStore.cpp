// Storing one terminal's 20,000 polled punches (StorePunches: one
// transaction, every row checked against the entries stored already) against
// the plainest way to do the same into a table of the same shape and indexes,
// on SQLite and on a throwaway PostgreSQL server:
//   SQLite: one prepared INSERT ... ON CONFLICT DO NOTHING per row through
//     the C API, in one transaction;
//   PostgreSQL: COPY of the rows into a temporary table and one INSERT ...
//     SELECT ... ON CONFLICT DO NOTHING, in one transaction (libpq).
// Each round stores the poll into an empty table and then the same poll
// again (nothing new). Goal: within 2x; the last lines are "RESULT
// punch_store_<engine> ..." and "RESULT punch_store_<engine>_again ratio <x>
// limit 2.00 ok|over" for sqlite and postgresql. (The SQLite baseline was a
// prepared insert through Qt's driver, which is not the plainest way, and its
// table lacked the newest-first indexes every stored punch also goes into.)
// The table's once-per-process check that it exists runs before the clock.
// Usage: bench_punch_store [punches]   (default 20000)

#include "db/DatabaseHelpers.h"
#include "db/SystemSchema.h"
#include "db/TransactionStore.h"

#include "BenchFigures.h"
#include "PgTestServer.h"
#include "PlainSql.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tv;
using namespace tv::bench;

namespace {

constexpr int kRounds = 5;
constexpr double kLimit = 2.0;

// The baseline's table: Transactions as the system creates it, with the same
// indexes, named Plain.
QStringList plainTable(DatabaseProvider provider)
{
    QStringList statements;
    for (QString statement : TransactionsTableStatements(provider))
        if (statement.contains(QLatin1String("Transactions")) && !statement.startsWith(QLatin1String("DROP")))
            statements << statement.replace(QLatin1String("Transactions"), QLatin1String("Plain"));
    return statements;
}

const char* const kColumns = "MachineID, TerminalSerial, Sequence, UserID, PunchTime, Kind, Flags, RawRecord, PolledAt";

QList<StoredPunch> punchesOf(int count)
{
    QList<StoredPunch> punches;
    punches.reserve(count);
    const QDateTime start(QDate(2026, 12, 1), QTime(6, 0));
    for (int i = 0; i < count; ++i) {
        StoredPunch p;
        p.machineId = 1;
        p.terminalSerial = 100001;
        p.sequence = i;
        p.userId = 1 + i % 300;
        p.punchTime = start.addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        p.kind = 1 + i % 2;
        p.rawRecord = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper();
        p.polledAt = QStringLiteral("2026-12-15 09:30:00");
        punches << p;
    }
    return punches;
}

bool plainSqlite(const QString& file, const QList<StoredPunch>& punches)
{
    PlainSqlite db(file);
    if (!db.exec("BEGIN IMMEDIATE"))
        return false;
    const QByteArray sql =
        QByteArray("INSERT INTO Plain (") + kColumns + ") VALUES (?,?,?,?,?,?,?,?,?) ON CONFLICT DO NOTHING";
    sqlite3_stmt* insert = db.prepare(sql.constData());
    bool ok = insert != nullptr;
    for (const StoredPunch& p : punches) {
        if (!ok)
            break;
        const QByteArray time = p.punchTime.toLatin1(), raw = p.rawRecord.toLatin1(), polled = p.polledAt.toLatin1();
        sqlite3_bind_int(insert, 1, p.machineId);
        sqlite3_bind_int64(insert, 2, p.terminalSerial);
        sqlite3_bind_int64(insert, 3, p.sequence);
        sqlite3_bind_int64(insert, 4, *p.userId);
        sqlite3_bind_text(insert, 5, time.constData(), int(time.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 6, p.kind);
        sqlite3_bind_int(insert, 7, p.flags);
        sqlite3_bind_text(insert, 8, raw.constData(), int(raw.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 9, polled.constData(), int(polled.size()), SQLITE_STATIC);
        ok = db.step(insert);
    }
    sqlite3_finalize(insert);
    return db.exec("COMMIT") && ok;
}

bool plainPostgres(PlainPostgres& db, const QList<StoredPunch>& punches)
{
    QByteArray data;
    for (const StoredPunch& p : punches)
        data += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9\n")
                    .arg(p.machineId)
                    .arg(p.terminalSerial)
                    .arg(p.sequence)
                    .arg(*p.userId)
                    .arg(p.punchTime)
                    .arg(p.kind)
                    .arg(p.flags)
                    .arg(p.rawRecord, p.polledAt)
                    .toLatin1();
    const QByteArray copy = QByteArray("COPY Polled (") + kColumns + ") FROM STDIN";
    const QByteArray insert =
        QByteArray("INSERT INTO Plain (") + kColumns + ") SELECT " + kColumns + " FROM Polled ON CONFLICT DO NOTHING";
    return db.exec("BEGIN")
           && db.exec("CREATE TEMPORARY TABLE Polled (MachineID INTEGER, TerminalSerial BIGINT, Sequence BIGINT, "
                      "UserID BIGINT, PunchTime VARCHAR(40), Kind INTEGER, Flags INTEGER, RawRecord VARCHAR(40), "
                      "PolledAt VARCHAR(40)) ON COMMIT DROP")
           && db.copyIn(copy.constData(), data) && db.exec(insert.constData()) && db.exec("COMMIT");
}

// The engine's figures: a poll into an empty table and the same poll again.
bool benchEngine(const char* engine, const std::function<QString()>& newDatabase,
                 const std::function<bool()>& clearPlain, const std::function<bool()>& plainStore,
                 const QList<StoredPunch>& punches, std::vector<Figure>& figures)
{
    bool ok = true;
    Rounds first, second;
    QString error;
    for (int round = 0; round < kRounds; ++round) {
        const QString cs = newDatabase();
        if (cs.isEmpty() || !CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
            std::fprintf(stderr, "%s: %s\n", engine, qPrintable(error));
            return false;
        }
        // The table's one-off check of a process, before the clock.
        int stored = -1;
        ok = CountPunches(cs, PunchQuery(), &stored, &error) && stored == 0 && ok;
        ok = clearPlain() && ok;
        first.base.push_back(timedMs(plainStore, ok));
        second.base.push_back(timedMs(plainStore, ok));
        int inserted = -1;
        first.ours.push_back(
            timedMs([&] { return StorePunches(cs, punches, &inserted, &error) && inserted == punches.size(); }, ok));
        second.ours.push_back(
            timedMs([&] { return StorePunches(cs, punches, &inserted, &error) && inserted == 0; }, ok));
    }
    if (!ok) {
        std::fprintf(stderr, "%s: a run failed: %s\n", engine, qPrintable(error));
        return false;
    }
    const QString name = QStringLiteral("punch_store_") + QString::fromLatin1(engine);
    first.print(qPrintable(name), "plain store");
    figures.push_back({name, first.ratio()});
    second.print(qPrintable(name + QStringLiteral("_again")), "plain store");
    figures.push_back({name + QStringLiteral("_again"), second.ratio()});
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const QList<StoredPunch> punches = punchesOf(count);
    std::printf("%d punches of one terminal\n", count);
    std::vector<Figure> figures;
    QTemporaryDir folder;
    int n = 0;
    const QString plainFile = folder.filePath(QStringLiteral("plain.db"));
    bool ok = benchEngine(
        "sqlite",
        [&]() -> QString {
            return QStringLiteral("Provider=SQLite;Data Source=")
                   + folder.filePath(QStringLiteral("ours%1.db").arg(++n));
        },
        [&] {
            if (!QFile::remove(plainFile) && QFile::exists(plainFile))
                return false;
            PlainSqlite db(plainFile);
            for (const QString& statement : plainTable(DatabaseProvider::SQLite))
                if (!db.exec(statement.toLatin1().constData()))
                    return false;
            return true;
        },
        [&] { return plainSqlite(plainFile, punches); }, punches, figures);

    test::PgTestServer server;
    QString error;
    if (server.start(&error)) {
        PlainPostgres plain(server);
        bool created = true;
        for (const QString& statement : plainTable(DatabaseProvider::PostgreSQL))
            created = plain.exec(statement.toLatin1().constData()) && created;
        ok = created
             && benchEngine(
                 "postgresql",
                 [&]() -> QString {
                     const QString name = QStringLiteral("store%1").arg(++n);
                     QString createError;
                     if (!server.createDatabase(name, &createError)) {
                         std::fprintf(stderr, "%s\n", qPrintable(createError));
                         return QString();
                     }
                     return server.connectionString(name);
                 },
                 [&] { return plain.exec("TRUNCATE Plain"); }, [&] { return plainPostgres(plain, punches); }, punches,
                 figures)
             && ok;
    } else {
        std::printf("PostgreSQL skipped: %s\n", qPrintable(error));
    }
    return ReportFigures(figures, kLimit, ok);
}
