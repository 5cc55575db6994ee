// Storing a template backup of 3,000 users (TDM_Functions::StoreBackupLines)
// against a plain multi-row insert of the same rows, on SQLite and on a
// throwaway PostgreSQL server. Goal: the backup within 2x the plain insert,
// for a first backup (all rows new) and a repeated one (all rows edited);
// the run ends with one RESULT line per engine and figure.
// Usage: bench_backup_templates [users]   (default 3000)

#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "db/SystemSchema.h"
#include "operations/TDM_Functions.h"

#include "BenchFigures.h"
#include "PgTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

double timedMs(const std::function<bool()>& work, bool& ok)
{
    QElapsedTimer timer;
    timer.start();
    ok = work() && ok;
    return timer.nsecsElapsed() / 1e6;
}

QString templateOf(int user)
{
    return QStringLiteral("%1").arg(quint64(user) * 2654435761u % 0xFFFFFFFFFFull, 18, 16, QLatin1Char('0')).toUpper();
}

// One INSERT with every row, values bound, in one transaction.
bool plainInsert(const QString& cs, int users)
{
    QString sql = QStringLiteral("INSERT INTO Templates (UserID,MachineID,Template,Authority,Reject,TimeZone) VALUES ");
    QVariantList params;
    params.reserve(users * 6);
    for (int user = 1; user <= users; ++user) {
        sql += user == 1 ? QStringLiteral("(?,?,?,?,?,?)") : QStringLiteral(",(?,?,?,?,?,?)");
        params << user << kMachine << templateOf(user) << 1 << 0 << 0;
    }
    SqlSession db(cs);
    if (!db.begin())
        return false;
    SqlResult result = db.exec(sql, params);
    if (!result.ok()) {
        std::fprintf(stderr, "insert: %s\n", qPrintable(result.errorText()));
        return false;
    }
    result.release();
    return db.commit();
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

constexpr double kLimit = 2.0;

// Adds the engine's two figures (backup against the plain insert) to `figures`.
bool benchEngine(const char* engine, const QString& cs, int users, std::vector<Figure>& figures)
{
    QString error;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
        std::fprintf(stderr, "%s: cannot create the database: %s\n", engine, qPrintable(error));
        return false;
    }
    QStringList lines;
    for (int user = 1; user <= users; ++user)
        lines << QStringLiteral("%1,%2,1,0,0").arg(user, 10, 10, QLatin1Char('0')).arg(templateOf(user));

    bool ok = true;
    std::vector<double> plain, first, repeated;
    for (int round = 0; round < kRounds; ++round) {
        ok = clearRows(cs) && ok;
        plain.push_back(timedMs([&] { return plainInsert(cs, users); }, ok));
        ok = clearRows(cs) && ok;
        first.push_back(timedMs([&] { return store(cs, lines); }, ok));
        repeated.push_back(timedMs([&] { return store(cs, lines); }, ok));
    }
    const double p = median(plain), f = median(first), r = median(repeated);
    std::printf("%-10s users %d: plain multi-row insert %8.2f ms | backup, new rows %8.2f ms | "
                "backup, edited rows %8.2f ms\n",
                engine, users, p, f, r);
    const QString prefix = QString::fromLatin1(engine).toLower();
    figures.push_back({prefix + QStringLiteral("_backup_new_rows"), f / p});
    figures.push_back({prefix + QStringLiteral("_backup_edited_rows"), r / p});
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int users = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3000;
    QTemporaryDir folder;
    std::vector<Figure> figures;
    bool ok = benchEngine("SQLite",
                          QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("bench.db")),
                          users, figures);

    test::PgTestServer server;
    QString error;
    if (server.start(&error))
        ok = benchEngine("PostgreSQL", server.connectionString(), users, figures) && ok;
    else
        std::printf("PostgreSQL skipped: %s\n", qPrintable(error));
    return ReportFigures(figures, kLimit, ok);
}
