// Storing a template backup of 3,000 users (TDM_Functions::StoreBackupLines)
// against the plainest way to make the same changes to the same rows, on
// SQLite and on a throwaway PostgreSQL server:
//   a first backup (every row new): SQLite, prepared INSERTs through the C
//     API in one transaction; PostgreSQL, COPY of the rows (libpq);
//   a repeated backup (every row edited): SQLite, prepared UPDATEs by
//     UserID and MachineID in one transaction; PostgreSQL, COPY into a
//     temporary table and one UPDATE ... FROM.
// Goal: the backup within 2x for both. (The baselines were one INSERT of
// every row's bound values, slower than the measured path, and the "edited"
// baseline inserted instead of updating; the limit stays 2.)
// The run ends with one RESULT line per engine and figure.
// Usage: bench_backup_templates [users]   (default 3000)

#include "db/DatabaseHelpers.h"
#include "db/SystemSchema.h"
#include "operations/TDM_Functions.h"

#include "BenchFigures.h"
#include "PgTestServer.h"
#include "PlainSql.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tv;
using namespace tv::bench;

namespace {

constexpr int kRounds = 7;
constexpr int kMachine = 5;
constexpr double kLimit = 2.0;

QString templateOf(int user, int generation)
{
    return QStringLiteral("%1")
        .arg((quint64(user) * 2654435761u + quint64(generation)) % 0xFFFFFFFFFFull, 18, 16, QLatin1Char('0'))
        .toUpper();
}

QStringList backupLines(int users, int generation)
{
    QStringList lines;
    for (int user = 1; user <= users; ++user)
        lines << QStringLiteral("%1,%2,1,0,0").arg(user, 10, 10, QLatin1Char('0')).arg(templateOf(user, generation));
    return lines;
}

bool clearRows(const QString& cs)
{
    return ExecuteSql(cs, QStringLiteral("DELETE FROM Templates"));
}

bool store(const QString& cs, const QStringList& lines)
{
    QString error;
    if (TDM_Functions::StoreBackupLines(cs, kMachine, lines, error))
        return true;
    std::fprintf(stderr, "store: %s\n", qPrintable(error));
    return false;
}

bool sqliteInsert(const QString& file, int users, int generation)
{
    PlainSqlite db(file);
    sqlite3_stmt* insert = db.prepare(
        "INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) VALUES (?,?,?,1,0,0)");
    bool ok = insert && db.exec("BEGIN IMMEDIATE");
    for (int user = 1; user <= users && ok; ++user) {
        const QByteArray text = templateOf(user, generation).toLatin1();
        sqlite3_bind_int(insert, 1, user);
        sqlite3_bind_int(insert, 2, kMachine);
        sqlite3_bind_text(insert, 3, text.constData(), int(text.size()), SQLITE_STATIC);
        ok = db.step(insert);
    }
    sqlite3_finalize(insert);
    return db.exec("COMMIT") && ok;
}

bool sqliteUpdate(const QString& file, int users, int generation)
{
    PlainSqlite db(file);
    sqlite3_stmt* update =
        db.prepare("UPDATE Templates SET Template=?, Authority=1, Reject=0, TimeZone=0 WHERE UserID=? AND MachineID=?");
    bool ok = update && db.exec("BEGIN IMMEDIATE");
    for (int user = 1; user <= users && ok; ++user) {
        const QByteArray text = templateOf(user, generation).toLatin1();
        sqlite3_bind_text(update, 1, text.constData(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_int(update, 2, user);
        sqlite3_bind_int(update, 3, kMachine);
        ok = db.step(update) && sqlite3_changes(db.db()) == 1;
    }
    sqlite3_finalize(update);
    return db.exec("COMMIT") && ok;
}

QByteArray copyData(int users, int generation)
{
    QByteArray data;
    for (int user = 1; user <= users; ++user)
        data += QByteArray::number(user) + '\t' + QByteArray::number(kMachine) + '\t'
                + templateOf(user, generation).toLatin1() + "\t1\t0\t0\n";
    return data;
}

bool postgresInsert(PlainPostgres& db, int users, int generation)
{
    return db.exec("BEGIN")
           && db.copyIn("COPY Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) FROM STDIN",
                        copyData(users, generation))
           && db.exec("COMMIT");
}

bool postgresUpdate(PlainPostgres& db, int users, int generation)
{
    return db.exec("BEGIN")
           && db.exec("CREATE TEMPORARY TABLE BackupRows (UserID INTEGER, MachineID INTEGER, Template TEXT, "
                      "Authority INTEGER, Reject INTEGER, TimeZone INTEGER) ON COMMIT DROP")
           && db.copyIn("COPY BackupRows FROM STDIN", copyData(users, generation))
           && db.exec("UPDATE Templates t SET Template = b.Template, Authority = b.Authority, Reject = b.Reject, "
                      "TimeZone = b.TimeZone FROM BackupRows b WHERE t.UserID = b.UserID AND t.MachineID = "
                      "b.MachineID")
           && db.exec("COMMIT");
}

// Adds the engine's two figures to `figures`. Each round: the plain insert
// and our first backup from an empty table, then the plain update and our
// repeated backup of new templates over those rows.
bool benchEngine(const char* engine, const QString& cs, const std::function<bool(int)>& plainInsert,
                 const std::function<bool(int)>& plainUpdate, int users, std::vector<Figure>& figures)
{
    QString error;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
        std::fprintf(stderr, "%s: cannot create the database: %s\n", engine, qPrintable(error));
        return false;
    }
    bool ok = true;
    Rounds first, repeated;
    int generation = 0;
    for (int round = 0; round < kRounds; ++round) {
        ok = clearRows(cs) && ok;
        first.base.push_back(timedMs([&] { return plainInsert(++generation); }, ok));
        repeated.base.push_back(timedMs([&] { return plainUpdate(++generation); }, ok));
        ok = clearRows(cs) && ok;
        const QStringList firstLines = backupLines(users, ++generation);
        first.ours.push_back(timedMs([&] { return store(cs, firstLines); }, ok));
        const QStringList editedLines = backupLines(users, ++generation);
        repeated.ours.push_back(timedMs([&] { return store(cs, editedLines); }, ok));
    }
    const QString prefix = QString::fromLatin1(engine).toLower();
    const QString newRows = prefix + QStringLiteral("_backup_new_rows");
    const QString editedRows = prefix + QStringLiteral("_backup_edited_rows");
    first.print(qPrintable(newRows), "plain insert");
    repeated.print(qPrintable(editedRows), "plain update");
    figures.push_back({newRows, first.ratio()});
    figures.push_back({editedRows, repeated.ratio()});
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int users = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3000;
    std::printf("%d users\n", users);
    QTemporaryDir folder;
    std::vector<Figure> figures;
    const QString file = folder.filePath(QStringLiteral("bench.db"));
    bool ok = benchEngine(
        "SQLite", QStringLiteral("Provider=SQLite;Data Source=") + file,
        [&](int generation) { return sqliteInsert(file, users, generation); },
        [&](int generation) { return sqliteUpdate(file, users, generation); }, users, figures);

    test::PgTestServer server;
    QString error;
    if (server.start(&error)) {
        PlainPostgres plain(server);
        ok = benchEngine(
                 "PostgreSQL", server.connectionString(),
                 [&](int generation) { return postgresInsert(plain, users, generation); },
                 [&](int generation) { return postgresUpdate(plain, users, generation); }, users, figures)
             && ok;
    } else {
        std::printf("PostgreSQL skipped: %s\n", qPrintable(error));
    }
    return ReportFigures(figures, kLimit, ok);
}
