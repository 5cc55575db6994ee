// Storing one terminal's 20,000 polled punches (StorePunches: one transaction,
// every row checked against the entries stored already) against the plainest
// bulk insert of the same rows into a table of the same shape: one prepared
// statement in one transaction through the SQLite driver. Goal: within 2x;
// the last line is "RESULT punch_store_sqlite ratio <x> limit 2.00 ok|over".
// Usage: bench_punch_store [punches]   (default 20000)

#include "db/SystemConnection.h"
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

constexpr int kRounds = 5;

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

bool plainInsert(const QString& file, const QList<StoredPunch>& punches)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery create(db);
            ok = create.exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS Plain (ID INTEGER PRIMARY KEY AUTOINCREMENT, MachineID INTEGER NOT NULL, "
                "TerminalSerial BIGINT NOT NULL, Sequence BIGINT NOT NULL, UserID BIGINT, PunchTime TEXT, Kind "
                "INTEGER NOT NULL, Flags INTEGER NOT NULL, RawRecord TEXT NOT NULL, PolledAt TEXT NOT NULL, "
                "UNIQUE (MachineID, TerminalSerial, Sequence, RawRecord))"));
            db.transaction();
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO Plain (MachineID, TerminalSerial, Sequence, UserID, PunchTime, "
                                          "Kind, Flags, RawRecord, PolledAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            for (const StoredPunch& p : punches) {
                insert.addBindValue(p.machineId);
                insert.addBindValue(p.terminalSerial);
                insert.addBindValue(p.sequence);
                insert.addBindValue(*p.userId);
                insert.addBindValue(p.punchTime);
                insert.addBindValue(p.kind);
                insert.addBindValue(p.flags);
                insert.addBindValue(p.rawRecord);
                insert.addBindValue(p.polledAt);
                ok = insert.exec() && ok;
            }
            ok = db.commit() && ok;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const QList<StoredPunch> punches = punchesOf(count);
    std::vector<double> ours, plain;
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir folder;
        const QString ourFile = folder.filePath(QStringLiteral("ours.db"));
        const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + ourFile;
        QString error;
        if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        int inserted = 0;
        ok = StorePunches(cs, punches, &inserted, &error) && inserted == count && ok;
        ours.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        ok = plainInsert(folder.filePath(QStringLiteral("plain.db")), punches) && ok;
        plain.push_back(timer.nsecsElapsed() / 1e6);
    }
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const double ratio = median(ours) / median(plain);
    std::printf("punch store: %d punches, ours %.1f ms, plain insert %.1f ms (medians of %d)\n", count, median(ours),
                median(plain), kRounds);
    return tv::bench::ReportFigure(QStringLiteral("punch_store_sqlite"), ratio, 2.0) ? 0 : 1;
}
