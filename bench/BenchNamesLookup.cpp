// Opening the employee names source (OpenEmployeeNamesSource: the settings
// row, then every name of the system database's vEmployeeFullNames into the
// look-up) at 50,000 employees against a plain read of the same rows through
// the SQLite C API into a QHash. Goal: within 3x. (The figure compared look-ups
// in the source's QHash with look-ups in a QHash, which cannot fail; the
// look-ups are still timed and printed.)
// The last line is "RESULT names_lookup ratio <x> limit 3.00 ok|over".
// Usage: bench_names_lookup [names]   (default 50000)

#include "base/AppContext.h"
#include "db/SqlSession.h"
#include "db/SystemSchema.h"
#include "templates/EmployeeNamesSource.h"

#include "BenchFigures.h"
#include "PlainSql.h"

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tv;
using namespace tv::bench;

namespace {

constexpr int kRounds = 7;
constexpr double kGoal = 3.0;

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

QString columnText(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// The names as the plainest program would read them (UserID is the key of the table).
QHash<QString, QString> plainRead(const QString& file)
{
    QHash<QString, QString> names;
    PlainSqlite db(file);
    sqlite3_stmt* read = db.prepare("SELECT UserID, FullName FROM vEmployeeFullNames");
    while (read && sqlite3_step(read) == SQLITE_ROW)
        names.insert(columnText(read, 0), columnText(read, 1));
    sqlite3_finalize(read);
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.db"));
    const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + file;
    if (!fill(cs, count))
        return 2;
    AppContext context;
    context.SystemConnectionString = cs;

    Rounds open;
    bool ok = true;
    QHash<QString, QString> plain;
    for (int round = 0; round < kRounds; ++round) {
        EmployeeNamesSource names(context);
        open.ours.push_back(
            timedMs([&] { return names.OpenEmployeeNamesSource().ok && names.nameCount() == count; }, ok));
        open.base.push_back(timedMs(
            [&] {
                plain = plainRead(file);
                return plain.size() == count;
            },
            ok));
    }
    if (!ok) {
        std::fprintf(stderr, "The names source or the plain read did not give %d names.\n", count);
        return 2;
    }

    // The look-ups, for the record: every ID once, shuffled, one in ten unknown.
    EmployeeNamesSource names(context);
    names.OpenEmployeeNamesSource();
    QStringList ids;
    ids.reserve(count);
    for (int i = 0; i < count; ++i)
        ids << QString::number(i % 10 == 9 ? 900000 + i : 100000 + i);
    std::shuffle(ids.begin(), ids.end(), *QRandomGenerator::global());
    Rounds lookups;
    qsizetype sourceSum = 0, plainSum = 0;
    for (int round = 0; round < kRounds; ++round) {
        lookups.ours.push_back(timedMs(
            [&] {
                sourceSum = 0;
                for (const QString& id : std::as_const(ids))
                    sourceSum += names.LookupEmployeeName(id).size();
                return true;
            },
            ok));
        lookups.base.push_back(timedMs(
            [&] {
                plainSum = 0;
                for (const QString& id : std::as_const(ids))
                    plainSum += plain.value(id).size();
                return true;
            },
            ok));
    }
    if (sourceSum != plainSum) {
        std::fprintf(stderr, "The look-ups disagree (%lld against %lld characters).\n", qlonglong(sourceSum),
                     qlonglong(plainSum));
        return 2;
    }
    std::printf("%d names\n", count);
    open.print("names source opened", "plain read into a QHash");
    lookups.print("look-ups, every ID once", "plain QHash");
    return tv::bench::ReportFigure(QStringLiteral("names_lookup"), open.ratio(), kGoal) ? 0 : 1;
}
