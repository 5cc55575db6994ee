// Importing a 100,000-line template file into the whole backup
// (TemplateFileImport: half the employees new, half existing on three
// machines, so 50,000 rows are added and 150,000 updated) against the
// plainest way to make the same changes to the same rows:
//   SQLite: one transaction of prepared statements through the C API, per
//     line an UPDATE by UserID and, when it changed nothing, an INSERT;
//   PostgreSQL (libpq): COPY of the lines into a temporary table, one
//     UPDATE ... FROM and one INSERT ... SELECT of the new employees, in one
//     transaction.
// Both start from the same backup, written before the clock starts. On
// PostgreSQL twice: with the backup's statistics analysed, and on a fresh
// database whose Templates table no ANALYZE has seen (autovacuum off), where
// a plan that needs statistics goes wrong.
// Limit 2 (it was 3 against a plain insert into an emptied table, which is
// not the same work).
// Ends with "RESULT sqlite_template_import ...", "RESULT
// postgresql_template_import ..." and "RESULT
// postgresql_template_import_unanalysed ratio <x> limit 2.00 ok|over".
// Usage: bench_template_import [lines]   (default 100000)

#include "db/SqlSession.h"
#include "db/SystemSchema.h"
#include "templates/TemplateFileImport.h"

#include "BenchFigures.h"
#include "PgTestServer.h"
#include "PlainSql.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tv;
using namespace tv::bench;

namespace {

constexpr int kRounds = 3;
constexpr double kLimit = 2.0;

QString templateOf(int user)
{
    return QStringLiteral("%1").arg(quint64(user) * 2654435761u % 0xFFFFFFFFFFull, 18, 16, QLatin1Char('0')).toUpper();
}

// Line i names employee i + 1; the odd employees exist already.
QByteArray fileText(int lines)
{
    QByteArray text;
    for (int user = 1; user <= lines; ++user)
        text += QByteArray::number(user) + ',' + templateOf(user + 7).toLatin1() + ",1,0,0\r\n";
    return text;
}

// The odd employees on machines 1, 2 and 3, nothing else.
bool seed(const QString& cs, int lines)
{
    SqlSession db(cs);
    if (!db.begin() || !db.exec(QStringLiteral("DELETE FROM Templates")).ok())
        return false;
    QString sql;
    QVariantList params;
    const auto flush = [&] {
        if (params.isEmpty())
            return true;
        sql.chop(1);
        const bool ok = db.exec(sql, params).ok();
        params.clear();
        return ok;
    };
    for (int user = 1; user <= lines; user += 2) {
        for (int machine = 1; machine <= 3; ++machine) {
            if (params.isEmpty())
                sql = QStringLiteral(
                    "INSERT INTO Templates (UserID,MachineID,Template,Authority,Reject,TimeZone) VALUES ");
            sql += QStringLiteral("(?,?,?,?,?,?),");
            params << user << machine << templateOf(user) << 1 << 0 << 0;
            if (params.size() >= 600 && !flush())
                return false;
        }
    }
    return flush() && db.commit();
}

bool plainSqlite(const QString& file, int lines)
{
    PlainSqlite db(file);
    sqlite3_stmt* update =
        db.prepare("UPDATE Templates SET Template=?, Authority=?, Reject=?, TimeZone=? WHERE UserID=?");
    sqlite3_stmt* insert = db.prepare(
        "INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) VALUES (?,0,?,?,?,?)");
    bool ok = update && insert && db.exec("BEGIN IMMEDIATE");
    int added = 0, updated = 0;
    for (int user = 1; user <= lines && ok; ++user) {
        const QByteArray text = templateOf(user + 7).toLatin1();
        sqlite3_bind_text(update, 1, text.constData(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_int(update, 2, 1);
        sqlite3_bind_int(update, 3, 0);
        sqlite3_bind_int(update, 4, 0);
        sqlite3_bind_int(update, 5, user);
        ok = db.step(update);
        const int changed = sqlite3_changes(db.db());
        updated += changed;
        if (ok && changed == 0) {
            sqlite3_bind_int(insert, 1, user);
            sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 3, 1);
            sqlite3_bind_int(insert, 4, 0);
            sqlite3_bind_int(insert, 5, 0);
            ok = db.step(insert);
            ++added;
        }
    }
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    const int existing = (lines + 1) / 2;
    return db.exec("COMMIT") && ok && added == lines - existing && updated == 3 * existing;
}

bool plainPostgres(const test::PgTestServer& server, const QString& database, int lines)
{
    PlainPostgres db(server, database);
    QByteArray data;
    for (int user = 1; user <= lines; ++user)
        data += QByteArray::number(user) + '\t' + templateOf(user + 7).toLatin1() + "\t1\t0\t0\n";
    return db.exec("BEGIN")
           && db.exec("CREATE TEMPORARY TABLE ImportLines (UserID INTEGER, Template TEXT, Authority INTEGER, "
                      "Reject INTEGER, TimeZone INTEGER) ON COMMIT DROP")
           && db.copyIn("COPY ImportLines FROM STDIN", data)
           && db.exec("UPDATE Templates t SET Template = i.Template, Authority = i.Authority, Reject = i.Reject, "
                      "TimeZone = i.TimeZone FROM ImportLines i WHERE t.UserID = i.UserID")
           && db.exec("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) SELECT "
                      "i.UserID, 0, i.Template, i.Authority, i.Reject, i.TimeZone FROM ImportLines i WHERE NOT "
                      "EXISTS (SELECT 1 FROM Templates t WHERE t.UserID = i.UserID)")
           && db.exec("COMMIT");
}

bool import(const QString& cs, const QString& path, int lines)
{
    TemplateFileImport import(cs, 0);
    const bool ok = import.runFile(path);
    const TemplateImportCounters& c = import.counters();
    const int existing = (lines + 1) / 2;
    if (c.imported != lines || c.added != lines - existing || c.updated != 3 * existing || c.errors != 0) {
        std::fprintf(stderr, "counters %d %d %d %d: %s\n", c.imported, c.added, c.updated, c.errors,
                     qPrintable(import.errorText()));
        return false;
    }
    return ok;
}

// Each round: `prepare` (untimed) before each side, then the baseline and ours.
bool measure(const char* name, const std::function<bool(bool ours)>& prepare, const std::function<bool()>& plain,
             const std::function<bool()>& ours, std::vector<Figure>& figures)
{
    bool ok = true;
    Rounds rounds;
    for (int round = 0; round < kRounds && ok; ++round) {
        ok = prepare(false);
        rounds.base.push_back(timedMs(plain, ok));
        ok = prepare(true) && ok;
        rounds.ours.push_back(timedMs(ours, ok));
    }
    if (!ok) {
        std::fprintf(stderr, "%s: a run failed\n", name);
        return false;
    }
    rounds.print(name, "same changes, plain");
    figures.push_back({QString::fromLatin1(name), rounds.ratio()});
    return true;
}

// A fresh database with the schema, Templates seeded and never analysed.
bool freshUnanalysed(test::PgTestServer& server, const QString& name, int lines)
{
    QString error;
    const QString cs = server.connectionString(name);
    if (!server.createDatabase(name, &error) || !CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error));
        return false;
    }
    PlainPostgres db(server, name);
    return db.exec("ALTER TABLE Templates SET (autovacuum_enabled = off)") && seed(cs, lines);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("templates.txt"));
    QFile file(path);
    const QByteArray text = fileText(lines);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    file.close();
    std::printf("%d lines: %d employees added, %d rows updated\n", lines, lines / 2, 3 * ((lines + 1) / 2));
    std::vector<Figure> figures;
    QString error;

    const QString dbFile = folder.filePath(QStringLiteral("bench.db"));
    const QString sqlite = QStringLiteral("Provider=SQLite;Data Source=") + dbFile;
    bool ok = CreateSystemDatabase(sqlite, QStringLiteral("Bench"), &error)
              && measure(
                  "sqlite_template_import", [&](bool) { return seed(sqlite, lines); },
                  [&] { return plainSqlite(dbFile, lines); }, [&] { return import(sqlite, path, lines); }, figures);

    test::PgTestServer server;
    if (server.start(&error)) {
        const QString pg = server.connectionString();
        ok = CreateSystemDatabase(pg, QStringLiteral("Bench"), &error)
             && measure(
                 "postgresql_template_import",
                 [&](bool) { return seed(pg, lines) && PlainPostgres(server).exec("ANALYZE Templates"); },
                 [&] { return plainPostgres(server, QString(), lines); }, [&] { return import(pg, path, lines); },
                 figures)
             && ok;
        int fresh = 0;
        QString database;
        ok = measure(
                 "postgresql_template_import_unanalysed",
                 [&](bool) {
                     database = QStringLiteral("fresh%1").arg(++fresh);
                     return freshUnanalysed(server, database, lines);
                 },
                 [&] { return plainPostgres(server, database, lines); },
                 [&] { return import(server.connectionString(database), path, lines); }, figures)
             && ok;
    } else {
        std::printf("PostgreSQL skipped: %s\n", qPrintable(error));
    }
    return ReportFigures(figures, kLimit, ok);
}
