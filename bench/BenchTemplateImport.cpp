// Importing a 100,000-line template file into the whole backup
// (TemplateFileImport: half the employees new, half existing on three
// machines) against a plain bulk insert of the same 100,000 rows in one
// transaction (one prepared INSERT per row), on SQLite and on a throwaway
// PostgreSQL server. Goal: the import within 3x the plain insert.
// Ends with "RESULT sqlite_template_import ..." and "RESULT
// postgresql_template_import ratio <x> limit 3.00 ok|over".
// Usage: bench_template_import [lines]   (default 100000)

#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemSchema.h"
#include "templates/TemplateFileImport.h"

#include "BenchFigures.h"
#include "PgTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tv;
using namespace tv::bench;

namespace {

constexpr int kRounds = 3;
constexpr double kLimit = 3.0;

QString templateOf(int user)
{
    return QStringLiteral("%1").arg(quint64(user) * 2654435761u % 0xFFFFFFFFFFull, 18, 16, QLatin1Char('0')).toUpper();
}

// Line i names employee i + 1; the odd employees exist already.
bool writeFile(const QString& path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    for (int user = 1; user <= lines; ++user)
        text += QByteArray::number(user) + ',' + templateOf(user + 7).toLatin1() + ",1,0,0\r\n";
    return file.write(text) == text.size();
}

// The odd employees on machines 1, 2 and 3.
bool seed(const QString& cs, int lines)
{
    if (!ExecuteSql(cs, QStringLiteral("DELETE FROM Templates")))
        return false;
    SqlSession db(cs);
    if (!db.begin())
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

bool plainInsert(const QString& cs, int lines)
{
    if (!ExecuteSql(cs, QStringLiteral("DELETE FROM Templates")))
        return false;
    SqlSession db(cs);
    if (!db.begin())
        return false;
    const QString sql = QStringLiteral(
        "INSERT INTO Templates (UserID,MachineID,Template,Authority,Reject,TimeZone) VALUES (?,?,?,?,?,?)");
    for (int user = 1; user <= lines; ++user)
        if (!db.exec(sql, {user, 0, templateOf(user + 7), 1, 0, 0}).ok())
            return false;
    return db.commit();
}

bool benchEngine(const char* engine, const QString& cs, const QString& path, int lines, double& ratio)
{
    QString error;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
        std::fprintf(stderr, "%s: cannot create the database: %s\n", engine, qPrintable(error));
        return false;
    }
    bool ok = true;
    std::vector<double> plain, ours;
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        timer.start();
        ok = plainInsert(cs, lines) && ok;
        plain.push_back(timer.nsecsElapsed() / 1e6);

        ok = seed(cs, lines) && ok;
        TemplateFileImport import(cs, 0);
        timer.start();
        ok = import.runFile(path) && ok;
        ours.push_back(timer.nsecsElapsed() / 1e6);
        const TemplateImportCounters& c = import.counters();
        const int existing = (lines + 1) / 2;
        if (c.imported != lines || c.added != lines - existing || c.updated != 3 * existing || c.errors != 0) {
            std::fprintf(stderr, "%s: counters %d %d %d %d\n", engine, c.imported, c.added, c.updated, c.errors);
            ok = false;
        }
    }
    const double p = median(plain), o = median(ours);
    std::printf("%-10s lines %d: plain insert %9.2f ms | import into the whole backup %9.2f ms\n", engine, lines, p, o);
    ratio = o / p;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("templates.txt"));
    if (!writeFile(path, lines)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::vector<Figure> figures;
    double ratio = 0;
    bool ok = benchEngine("SQLite",
                          QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("bench.db")),
                          path, lines, ratio);
    figures.push_back({QStringLiteral("sqlite_template_import"), ratio});

    test::PgTestServer server;
    QString error;
    if (server.start(&error)) {
        ok = benchEngine("PostgreSQL", server.connectionString(), path, lines, ratio) && ok;
        figures.push_back({QStringLiteral("postgresql_template_import"), ratio});
    } else {
        std::printf("PostgreSQL skipped: %s\n", qPrintable(error));
    }
    return ReportFigures(figures, kLimit, ok);
}
