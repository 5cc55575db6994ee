// LookupEmployeeName on a names source of 50,000 employees (an SQLite system
// database) against the same look-ups in a plain QHash built from the same
// rows. The goal: the names source within 3 times the plain map's time; the
// last line is "RESULT names_lookup ratio <x> limit 3.00 ok|over".
// Usage: bench_names_lookup [names]   (default 50000)

#include "base/AppContext.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "db/SystemSchema.h"
#include "templates/EmployeeNamesSource.h"

#include "BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tv;

namespace {

constexpr int kRounds = 7;
constexpr double kGoal = 3.0;

// The best of several rounds, in milliseconds.
double bestOf(const std::function<qsizetype()>& loop, qsizetype* checksum)
{
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        *checksum = loop();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

bool fill(const QString& cs, int count)
{
    QString error;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
        std::fprintf(stderr, "Cannot create the database: %s\n", qPrintable(error));
        return false;
    }
    SqlSession session(cs);
    session.begin();
    for (int i = 0; i < count; ++i) {
        const SqlResult row =
            session.exec(QStringLiteral("INSERT INTO vEmployeeFullNames (UserID, FullName) VALUES (?, ?)"),
                         {100000 + i, QStringLiteral("Employee Number %1").arg(i)});
        if (!row.ok()) {
            std::fprintf(stderr, "Cannot add a name: %s\n", qPrintable(row.errorText()));
            return false;
        }
    }
    return session.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    QTemporaryDir dir;
    const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("bench.db"));
    if (!fill(cs, count))
        return 2;
    AppContext context;
    context.SystemConnectionString = cs;

    QElapsedTimer openTimer;
    openTimer.start();
    EmployeeNamesSource names(context);
    if (!names.OpenEmployeeNamesSource().ok || names.nameCount() != count) {
        std::fprintf(stderr, "The names source did not open with %d names.\n", count);
        return 2;
    }
    const double openMs = openTimer.nsecsElapsed() / 1e6;

    QHash<QString, QString> plain;
    {
        SqlSession session(cs);
        SqlResult rows = session.exec(QStringLiteral("SELECT UserID, FullName FROM vEmployeeFullNames"));
        while (rows.next())
            plain.insert(rows.value(0).toString(), rows.value(1).toString());
    }

    // Every ID once, in a shuffled order, one in ten of them unknown.
    QStringList ids;
    ids.reserve(count);
    for (int i = 0; i < count; ++i)
        ids << QString::number(i % 10 == 9 ? 900000 + i : 100000 + i);
    std::shuffle(ids.begin(), ids.end(), *QRandomGenerator::global());

    qsizetype sourceSum = 0, plainSum = 0;
    const double sourceMs = bestOf(
        [&] {
            qsizetype sum = 0;
            for (const QString& id : std::as_const(ids))
                sum += names.LookupEmployeeName(id).size();
            return sum;
        },
        &sourceSum);
    const double plainMs = bestOf(
        [&] {
            qsizetype sum = 0;
            for (const QString& id : std::as_const(ids))
                sum += plain.value(id).size();
            return sum;
        },
        &plainSum);
    if (sourceSum != plainSum) {
        std::fprintf(stderr, "The look-ups disagree (%lld against %lld characters).\n", qlonglong(sourceSum),
                     qlonglong(plainSum));
        return 2;
    }

    const double ratio = plainMs > 0 ? sourceMs / plainMs : 0;
    std::printf("names source opened with %d names in %.1f ms\n", count, openMs);
    std::printf("%d look-ups: LookupEmployeeName %.3f ms, plain QHash %.3f ms\n", int(ids.size()), sourceMs, plainMs);
    return tv::bench::ReportFigure(QStringLiteral("names_lookup"), ratio, kGoal) ? 0 : 1;
}
