// The Transactions tab's read at 200,000 stored punches of 20 machines: the
// latest 1,000 of one machine and of the whole network, newest first with
// their count (CountPunches + ReadPunches, as the tab reads them), against
// the cheapest read of as many rows through the SQLite driver: the newest
// rows by their row number, no sort, no count. Goal: within 20x, so the tab
// stays quick with years of punches.
// Ends with "RESULT punch_list_machine_sqlite ..." and "RESULT
// punch_list_network_sqlite ratio <x> limit 20.00 ok|over".
// Usage: bench_punch_list [punches]   (default 200000)

#include "db/SystemSchema.h"
#include "db/TransactionStore.h"

#include "BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tv;
using namespace tv::bench;

namespace {

constexpr int kRounds = 7;
constexpr int kMachines = 20;
constexpr int kCap = 1000;

QList<StoredPunch> punchesOf(int count)
{
    QList<StoredPunch> punches;
    punches.reserve(count);
    const QDateTime start(QDate(2024, 1, 1), QTime(6, 0));
    for (int i = 0; i < count; ++i) {
        StoredPunch p;
        p.machineId = 1 + i % kMachines;
        p.terminalSerial = 100000 + p.machineId;
        p.sequence = i / kMachines;
        p.userId = 1 + i % 300;
        p.punchTime = start.addSecs(qint64(i) * 37).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        p.kind = 1 + i % 2;
        p.rawRecord = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper();
        p.polledAt = QStringLiteral("2026-12-15 09:30:00");
        punches << p;
    }
    return punches;
}

// The newest rows by row number, machine 3 only or all.
int plainRead(const QString& file, bool oneMachine)
{
    int rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(oneMachine ? QStringLiteral("SELECT * FROM Transactions WHERE MachineID = ? ORDER BY ID DESC "
                                                      "LIMIT ?")
                                     : QStringLiteral("SELECT * FROM Transactions ORDER BY ID DESC LIMIT ?"));
            if (oneMachine)
                query.addBindValue(3);
            query.addBindValue(kCap);
            if (query.exec())
                while (query.next())
                    ++rows;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(kCap * kMachines, std::atoi(argv[1])) : 200000;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("punches.db"));
    const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + file;
    QString error;
    int inserted = 0;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)
        || !StorePunches(cs, punchesOf(count), &inserted, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    bool allWithin = true;
    for (const bool oneMachine : {true, false}) {
        PunchQuery query;
        if (oneMachine)
            query.machineIds = {3};
        query.newestFirst = true;
        query.limit = kCap;
        std::vector<double> ours, plain;
        bool ok = true;
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            QList<PunchRow> rows;
            int total = 0;
            ok = CountPunches(cs, query, &total, &error) && ReadPunches(cs, query, &rows, &error) && rows.size() == kCap
                 && ok;
            ours.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            ok = plainRead(file, oneMachine) == kCap && ok;
            plain.push_back(timer.nsecsElapsed() / 1e6);
        }
        if (!ok) {
            std::fprintf(stderr, "a read failed: %s\n", qPrintable(error));
            return 1;
        }
        const char* name = oneMachine ? "punch_list_machine_sqlite" : "punch_list_network_sqlite";
        const double ratio = median(ours) / median(plain);
        std::printf("%s: latest %d of %d punches, ours %.1f ms, plain read %.1f ms (medians of %d)\n", name, kCap,
                    count, median(ours), median(plain), kRounds);
        allWithin = tv::bench::ReportFigure(QString::fromLatin1(name), ratio, 20.0) && allWithin;
    }
    return allWithin ? 0 : 1;
}
