// Polling punches from an emulated terminal into table Transactions: every
// entry stored exactly once, nothing freed on the terminal before the
// database has it, odd entries stored as read with a flag, and the stored
// punches read back by day.
#include "db/DatabaseHelpers.h"
#include "db/TransactionStore.h"
#include "operations/PunchPoll.h"

#include "EmulatedSession.h"
#include "TestDatabases.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

const QDateTime pollTime(QDate(2026, 12, 15), QTime(9, 30));

int storedRows(const QString& cs)
{
    return CountRows(cs, QStringLiteral("SELECT ID FROM Transactions"));
}

std::array<uint8_t, 6> clock(int year, int month, int day, int hour, int minute, int second)
{
    return {uint8_t(second), uint8_t(minute), uint8_t(hour), uint8_t(day), uint8_t(month), uint8_t(year % 100)};
}

} // namespace

class PunchPollTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;

private slots:
    void initTestCase()
    {
        ShortenTerminalTimeouts();
        dbs.start();
    }

    void everyEntryStoredOnce_data() { TestDatabases::addEngineRows(); }
    void everyEntryStoredOnce()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        EmulatedSession t(QStringLiteral("HP4K"), 50);
        t.terminal.seedPunches(600); // three banks
        QVERIFY(t.connect());

        PunchPollResult first = PollPunches(t.session, cs, 7, pollTime);
        QVERIFY2(first.ok, qPrintable(first.text));
        QCOMPARE(first.read, 600);
        QCOMPARE(first.inserted, 600);
        QCOMPARE(first.text, QStringLiteral("OK, Punches: 600 new"));
        QCOMPARE(t.terminal.punchCount(), 0); // freed after the commit
        QCOMPARE(storedRows(cs), 600);

        PunchPollResult again = PollPunches(t.session, cs, 7, pollTime);
        QVERIFY(again.ok);
        QCOMPARE(again.inserted, 0);
        QCOMPARE(again.text, QStringLiteral("OK, Punches: 0 new"));

        QVERIFY(t.terminal.punch(QStringLiteral("12"), RSI_PUNCH_IN, clock(2026, 12, 15, 8, 1, 2)));
        QVERIFY(t.terminal.punch(QStringLiteral("12"), RSI_PUNCH_FKEY + 3, clock(2026, 12, 15, 12, 0, 0)));
        PunchPollResult live = PollPunches(t.session, cs, 7, pollTime);
        QCOMPARE(live.inserted, 2);
        QList<PunchRow> rows;
        QString error;
        QVERIFY2(ReadPunches(cs, {QDate(2026, 12, 15), QDate(2026, 12, 15), {7}}, &rows, &error), qPrintable(error));
        const PunchRow last = rows.last();
        QCOMPARE(last.userId, std::optional<qint64>(12));
        QCOMPARE(last.punchTime, QStringLiteral("2026-12-15 12:00:00"));
        QCOMPARE(PunchKindName(last.kind), QStringLiteral("F3"));
        QCOMPARE(last.flags, 0);
    }

    // Two terminals that give the same serial number and the same punches
    // keep both: nothing is freed on a terminal that the database did not take.
    void sameSerialOnTwoMachinesKeepsBoth()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        for (int machine : {1, 2}) {
            EmulatedSession t(QStringLiteral("HP2K"), 5);
            t.terminal.setSerialNumber(4242);
            QVERIFY(t.terminal.punch(QStringLiteral("1"), RSI_PUNCH_IN, clock(2026, 12, 15, 8, 0, 0)));
            QVERIFY(t.connect());
            const PunchPollResult result = PollPunches(t.session, cs, machine, pollTime);
            QVERIFY2(result.ok, qPrintable(result.text));
            QCOMPARE(result.inserted, 1);
        }
        QCOMPARE(storedRows(cs), 2);
    }

    // The entries were stored but the terminal could not free them: the next
    // poll reads them again, stores none twice and frees them.
    void unfreedEntriesAreNotStoredTwice_data() { TestDatabases::addEngineRows(); }
    void unfreedEntriesAreNotStoredTwice()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        EmulatedSession t(QStringLiteral("HP2K"), 20);
        t.terminal.seedPunches(300);
        QVERIFY(t.connect());

        RsiLibrary withoutFreeing = BuiltRsiLibrary();
        withoutFreeing.rsiAcknowledgeLog = nullptr;
        TDM_HandPunch cannotFree(withoutFreeing);
        cannotFree.Connection() = t.session.Connection();
        QString error;
        bool typeValid = false;
        t.session.HandPunch_Disconnect();
        QVERIFY2(cannotFree.HandPunch_ConnectToMachine(error, typeValid), qPrintable(error));
        const PunchPollResult stuck = PollPunches(cannotFree, cs, 3, pollTime);
        QVERIFY(!stuck.ok);
        QVERIFY2(stuck.text.startsWith(QStringLiteral("Punches stored (300 new), but the terminal keeps them")),
                 qPrintable(stuck.text));
        QCOMPARE(t.terminal.punchCount(), 300);
        cannotFree.HandPunch_Disconnect();

        QVERIFY2(t.session.HandPunch_ConnectToMachine(error, typeValid), qPrintable(error));
        const PunchPollResult next = PollPunches(t.session, cs, 3, pollTime);
        QVERIFY2(next.ok, qPrintable(next.text));
        QCOMPARE(next.read, 300);
        QCOMPARE(next.inserted, 0);
        QCOMPARE(storedRows(cs), 300);
        QCOMPARE(t.terminal.punchCount(), 0);
    }

    // Failures before the commit free nothing; the next poll is complete.
    void failuresBeforeTheCommitFreeNothing()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        EmulatedSession t(QStringLiteral("HP3K"), 20);
        t.terminal.seedPunches(600);
        QVERIFY(t.connect());

        // The line drops in the middle of the download.
        emu::TerminalFaults drop;
        drop.dropAfterRequests = 3;
        t.terminal.setFaults(drop);
        const PunchPollResult dropped = PollPunches(t.session, cs, 1, pollTime);
        QVERIFY(!dropped.ok);
        QCOMPARE(t.terminal.punchCount(), 600);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Transactions")), 0);
        t.terminal.setFaults({});
        t.session.HandPunch_Disconnect();
        bool typeValid = false;
        QVERIFY2(t.session.HandPunch_ConnectToMachine(error, typeValid), qPrintable(error));

        // The database refuses to write.
        const PunchPollResult refused = PollPunches(t.session, cs + QStringLiteral(";Mode=Read"), 1, pollTime);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.text.startsWith(QStringLiteral("Punches not stored, the terminal keeps them: ")),
                 qPrintable(refused.text));
        QCOMPARE(t.terminal.punchCount(), 600);

        const PunchPollResult complete = PollPunches(t.session, cs, 1, pollTime);
        QVERIFY2(complete.ok, qPrintable(complete.text));
        QCOMPARE(complete.inserted, 600);
        QCOMPARE(storedRows(cs), 600);
    }

    // Entries with an impossible date or a clock years off are stored as read, flagged.
    void oddEntriesStoredWithAFlag()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        EmulatedSession t(QStringLiteral("HP4K"), 5);
        QVERIFY(t.connect());
        struct Case {
            std::array<uint8_t, 6> time;
            const char* stored;
            int flags;
        };
        const QList<Case> cases{
            {clock(2026, 12, 15, 7, 59, 0), "2026-12-15 07:59:00", 0},
            {clock(2026, 2, 30, 7, 0, 0), "", PunchTimeImpossible},
            {{99, 99, 99, 99, 99, 99}, "", PunchTimeImpossible},
            {clock(2019, 6, 1, 8, 0, 0), "2019-06-01 08:00:00", PunchClockSuspect},
            {clock(2027, 1, 1, 8, 0, 0), "2027-01-01 08:00:00", PunchClockSuspect},
        };
        for (const Case& c : cases)
            QVERIFY(t.terminal.punch(QStringLiteral("3"), RSI_PUNCH_OUT, c.time));
        const PunchPollResult result = PollPunches(t.session, cs, 2, pollTime);
        QVERIFY2(result.ok, qPrintable(result.text));
        QCOMPARE(result.inserted, int(cases.size()));
        QCOMPARE(result.flagged, 4);
        QList<PunchRow> rows;
        QVERIFY(ReadPunches(cs, {}, &rows, &error));
        QCOMPARE(rows.size(), cases.size());
        for (const Case& c : cases) {
            const auto found = std::find_if(rows.begin(), rows.end(), [&](const PunchRow& row) {
                return row.punchTime == QLatin1String(c.stored) && row.flags == c.flags;
            });
            QVERIFY2(found != rows.end(), c.stored);
        }
        QVERIFY(rows.last().punchTime.isEmpty()); // punches without a time come last
    }

    // A day runs from midnight to midnight; names come from EmployeeNames.
    void readByDay_data() { TestDatabases::addEngineRows(); }
    void readByDay()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QVERIFY(ExecuteSql(cs, QStringLiteral("INSERT INTO EmployeeNames (UserID, FullName) VALUES (?, ?)"),
                           {42, QStringLiteral("Ada Lovelace")}));
        QList<StoredPunch> punches;
        const QStringList times{"2026-03-01 23:59:59", "2026-03-02 00:00:00", "2026-03-02 23:59:59",
                                "2026-03-03 00:00:00"};
        for (int i = 0; i < times.size(); ++i) {
            StoredPunch p;
            p.machineId = 1 + i % 2;
            p.terminalSerial = 555;
            p.sequence = i;
            p.userId = 42;
            p.punchTime = times.at(i);
            p.kind = RSI_PUNCH_IN;
            p.rawRecord = QStringLiteral("R%1").arg(i);
            p.polledAt = QStringLiteral("2026-03-04 00:00:00");
            punches << p;
        }
        int inserted = 0;
        QString error;
        QVERIFY2(StorePunches(cs, punches, &inserted, &error), qPrintable(error));
        QCOMPARE(inserted, 4);
        QVERIFY(StorePunches(cs, punches, &inserted, &error));
        QCOMPARE(inserted, 0);

        QList<PunchRow> rows;
        QVERIFY2(ReadPunches(cs, {QDate(2026, 3, 2), QDate(2026, 3, 2), {}}, &rows, &error), qPrintable(error));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).punchTime, times.at(1));
        QCOMPARE(rows.at(1).punchTime, times.at(2));
        QCOMPARE(rows.at(0).fullName, QStringLiteral("Ada Lovelace"));
        QVERIFY(ReadPunches(cs, {std::nullopt, std::nullopt, {2}}, &rows, &error));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).machineId, 2);
    }
};

QTEST_GUILESS_MAIN(PunchPollTest)
#include "PunchPollTest.moc"
