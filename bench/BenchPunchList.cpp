// The Transactions tab's read (CountPunches + ReadPunches, as the tab reads
// them: the latest 1,000 newest first with their count up to 10,001) of one
// machine and of the whole network, at 200,000 stored punches of 20
// machines, against the plainest way to do the same: the newest 1,000 in the
// order of the table's newest-first indexes into a vector and one count of
// at most 10,001 of the same punches, through the SQLite C API and libpq.
// On SQLite, and on a throwaway PostgreSQL server when one can be started.
// Limit 3: the tab reads its page in index order and stops after it, however
// many punches are stored (the limit was 20, loose enough to hide a sort of
// every punch of the machine and a count that read every row). The baseline
// counts as the tab does: without its count it measured the tab's count of
// up to 10,000 rows, which on PostgreSQL costs up to ten times the read of
// 1,000 (heap pages of a table no VACUUM has marked visible), against nothing.
// Ends with "RESULT punch_list_{machine,network}_{sqlite,postgresql} ratio
// <x> limit 3.00 ok|over".
// Usage: bench_punch_list [punches]   (default 200000)

#include "db/SystemSchema.h"
#include "db/TransactionStore.h"

#include "BenchFigures.h"
#include "PlainSql.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tv;
using namespace tv::bench;

namespace {

constexpr int kRounds = 21;
constexpr int kMachines = 20;
constexpr int kMachine = 3;
constexpr int kCap = 1000;
constexpr double kLimit = 3.0;

// The columns the tab shows, newest first in index order.
// The tab's count: as many as there are, or one more than it shows.
constexpr int kCountAtMost = 10 * kCap;
const char* const kCount = "SELECT COUNT(*) FROM (SELECT t.ID FROM Transactions t %1 LIMIT %2) counted";
const char* const kRead = "SELECT t.MachineID, m.Name, t.Sequence, t.UserID, t.PunchTime, t.Kind, t.Flags, t.PolledAt "
                          "FROM Transactions t LEFT JOIN Machine m ON m.ID = t.MachineID %1 ORDER BY "
                          "COALESCE(t.PunchTime, t.PolledAt) DESC, t.ID DESC LIMIT %2";

// A row as a plain reader keeps it: numbers and Qt strings.
struct PlainRow {
    qint64 machineId = 0, sequence = 0, userId = 0;
    QString machineName, punchTime, polledAt;
    int kind = 0, flags = 0;
};

// Punch i of the table as COPY text: machine, serial, sequence, user, time,
// kind, flags, raw record, polled at.
QByteArray punchLine(int i)
{
    static const QDateTime start(QDate(2024, 1, 1), QTime(6, 0));
    const int machine = 1 + i % kMachines;
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t0\t%7\t2026-12-15 09:30:00\n")
        .arg(machine)
        .arg(100000 + machine)
        .arg(i / kMachines)
        .arg(1 + i % 300)
        .arg(start.addSecs(qint64(i) * 37).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(1 + i % 2)
        .arg(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper())
        .toLatin1();
}

const char* const kColumns = "MachineID, TerminalSerial, Sequence, UserID, PunchTime, Kind, Flags, RawRecord, PolledAt";

bool fillSqlite(const QString& file, int count)
{
    PlainSqlite db(file);
    sqlite3_stmt* insert = db.prepare(
        QByteArray(QByteArray("INSERT INTO Transactions (") + kColumns + ") VALUES (?,?,?,?,?,?,?,?,?)").constData());
    if (!insert || !db.exec("BEGIN"))
        return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const QList<QByteArray> fields = punchLine(i).chopped(1).split('\t');
        for (int f = 0; f < fields.size(); ++f)
            sqlite3_bind_text(insert, f + 1, fields.at(f).constData(), int(fields.at(f).size()), SQLITE_TRANSIENT);
        ok = db.step(insert);
    }
    sqlite3_finalize(insert);
    return db.exec("COMMIT") && db.exec("ANALYZE") && ok;
}

bool fillPostgres(const test::PgTestServer& server, int count)
{
    PlainPostgres db(server);
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += punchLine(i);
    // ANALYZE, as the store leaves the table after polls that grew it.
    return db.copyIn(QByteArray(QByteArray("COPY Transactions (") + kColumns + ") FROM STDIN").constData(), data)
           && db.exec("ANALYZE Transactions");
}

QString sqliteText(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

int plainSqliteRead(PlainSqlite& db, bool oneMachine)
{
    const QByteArray sql = QString::fromLatin1(kRead)
                               .arg(oneMachine ? QStringLiteral("WHERE t.MachineID = %1").arg(kMachine) : QString())
                               .arg(kCap)
                               .toLatin1();
    sqlite3_stmt* read = db.prepare(sql.constData());
    std::vector<PlainRow> rows;
    while (read && sqlite3_step(read) == SQLITE_ROW) {
        PlainRow row;
        row.machineId = sqlite3_column_int64(read, 0);
        row.machineName = sqliteText(read, 1);
        row.sequence = sqlite3_column_int64(read, 2);
        row.userId = sqlite3_column_int64(read, 3);
        row.punchTime = sqliteText(read, 4);
        row.kind = sqlite3_column_int(read, 5);
        row.flags = sqlite3_column_int(read, 6);
        row.polledAt = sqliteText(read, 7);
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(read);
    const QByteArray count = QString::fromLatin1(kCount)
                                 .arg(oneMachine ? QStringLiteral("WHERE t.MachineID = %1").arg(kMachine) : QString())
                                 .arg(kCountAtMost + 1)
                                 .toLatin1();
    sqlite3_stmt* counted = db.prepare(count.constData());
    const bool more = counted && sqlite3_step(counted) == SQLITE_ROW && sqlite3_column_int(counted, 0) > kCap;
    sqlite3_finalize(counted);
    return more ? int(rows.size()) : -1;
}

int plainPostgresRead(PlainPostgres& db, bool oneMachine)
{
    const QByteArray sql = QString::fromLatin1(kRead)
                               .arg(oneMachine ? QStringLiteral("WHERE t.MachineID = $1") : QString())
                               .arg(kCap)
                               .toLatin1();
    const QByteArray machine = QByteArray::number(kMachine);
    const char* values[] = {machine.constData()};
    PGresult* result =
        PQexecParams(db.conn(), sql.constData(), oneMachine ? 1 : 0, nullptr, values, nullptr, nullptr, 0);
    std::vector<PlainRow> rows;
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        const auto text = [result](int row, int column) {
            return QString::fromUtf8(PQgetvalue(result, row, column), PQgetlength(result, row, column));
        };
        for (int r = 0; r < PQntuples(result); ++r) {
            PlainRow row;
            row.machineId = std::atoll(PQgetvalue(result, r, 0));
            row.machineName = text(r, 1);
            row.sequence = std::atoll(PQgetvalue(result, r, 2));
            row.userId = std::atoll(PQgetvalue(result, r, 3));
            row.punchTime = text(r, 4);
            row.kind = std::atoi(PQgetvalue(result, r, 5));
            row.flags = std::atoi(PQgetvalue(result, r, 6));
            row.polledAt = text(r, 7);
            rows.push_back(std::move(row));
        }
    } else {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(db.conn()));
    }
    PQclear(result);
    const QByteArray count = QString::fromLatin1(kCount)
                                 .arg(oneMachine ? QStringLiteral("WHERE t.MachineID = $1") : QString())
                                 .arg(kCountAtMost + 1)
                                 .toLatin1();
    PGresult* counted =
        PQexecParams(db.conn(), count.constData(), oneMachine ? 1 : 0, nullptr, values, nullptr, nullptr, 0);
    const bool more = PQresultStatus(counted) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(counted, 0, 0)) > kCap;
    PQclear(counted);
    return more ? int(rows.size()) : -1;
}

// The engine's two figures.
bool benchEngine(const char* engine, const QString& cs, const std::function<int(bool)>& plainRead,
                 std::vector<Figure>& figures)
{
    bool ok = true;
    for (const bool oneMachine : {true, false}) {
        PunchQuery query;
        if (oneMachine)
            query.machineIds = {kMachine};
        query.newestFirst = true;
        query.limit = kCap;
        query.countAtMost = kCountAtMost; // as PunchListModel counts
        query.employeeNames = false;      // the names come from the names source
        Rounds rounds;
        QString error;
        for (int round = 0; round < kRounds; ++round) {
            rounds.ours.push_back(timedMs(
                [&] {
                    QList<PunchRow> rows;
                    int total = 0;
                    return CountPunches(cs, query, &total, &error) && ReadPunches(cs, query, &rows, &error)
                           && rows.size() == kCap && total > kCap;
                },
                ok));
            rounds.base.push_back(timedMs([&] { return plainRead(oneMachine) == kCap; }, ok));
        }
        if (!ok)
            std::fprintf(stderr, "%s: a read failed: %s\n", engine, qPrintable(error));
        const QString name =
            QStringLiteral("punch_list_%1_%2")
                .arg(oneMachine ? QStringLiteral("machine") : QStringLiteral("network"), QString::fromLatin1(engine));
        rounds.print(qPrintable(name), "plain read in index order and count");
        figures.push_back({name, rounds.ratio()});
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(2 * kCap * kMachines, std::atoi(argv[1])) : 200000;
    std::printf("%d punches of %d machines\n", count, kMachines);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("punches.db"));
    const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + file;
    QString error;
    std::vector<Figure> figures;
    bool ok = CreateSystemDatabase(cs, QStringLiteral("Bench"), &error) && fillSqlite(file, count);
    if (ok) {
        PlainSqlite plain(file);
        ok = benchEngine(
            "sqlite", cs, [&](bool oneMachine) { return plainSqliteRead(plain, oneMachine); }, figures);
    } else {
        std::fprintf(stderr, "sqlite: %s\n", qPrintable(error));
    }

    test::PgTestServer server;
    if (server.start(&error)) {
        const QString pg = server.connectionString();
        if (CreateSystemDatabase(pg, QStringLiteral("Bench"), &error) && fillPostgres(server, count)) {
            PlainPostgres plain(server);
            ok = benchEngine(
                     "postgresql", pg, [&](bool oneMachine) { return plainPostgresRead(plain, oneMachine); }, figures)
                 && ok;
        } else {
            std::fprintf(stderr, "postgresql: %s\n", qPrintable(error));
            ok = false;
        }
    } else {
        std::printf("PostgreSQL skipped: %s\n", qPrintable(error));
    }
    return ReportFigures(figures, kLimit, ok);
}
