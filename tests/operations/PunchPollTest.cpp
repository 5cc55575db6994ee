// Polling punches from an emulated terminal into table Transactions: every
// entry stored exactly once, nothing freed on the terminal before the
// database has it, odd entries stored as read with a flag, and the stored
// punches read back by day.
#include "base/TextDateHelpers.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "db/TransactionStore.h"
#include "operations/PunchPoll.h"

#include "EmulatedSession.h"
#include "TestDatabases.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

const QDateTime pollTime(QDate(2026, 12, 15), QTime(9, 30));
// Seeded punches run up to the terminal's clock: polled now, none is flagged.
const QDateTime seededPollTime = QDateTime::currentDateTime();

int storedRows(const QString& cs)
{
    return CountRows(cs, QStringLiteral("SELECT ID FROM Transactions"));
}

std::array<uint8_t, 6> clock(int year, int month, int day, int hour, int minute, int second)
{
    return {uint8_t(second), uint8_t(minute), uint8_t(hour), uint8_t(day), uint8_t(month), uint8_t(year % 100)};
}

int insertMachine(const QString& cs)
{
    return int(SqlSession(cs).insert(QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active, NeverUpdated, "
                                                    "dlogCap, dlogsPresent) VALUES (0, -2, ?, 1, 1, 0, 0)"),
                                     {QStringLiteral("Gate")}));
}

QVariantMap machineRow(const QString& cs, int id)
{
    QVariantMap row;
    SqlSession db(cs);
    SqlResult r = db.exec(QStringLiteral("SELECT NeverUpdated, dlogCap, dlogsPresent, sn, LastInfoUpdateDate, "
                                         "LastInfoUpdateTime FROM Machine WHERE ID=?"),
                          {id});
    if (r.next())
        for (const char* column :
             {"NeverUpdated", "dlogCap", "dlogsPresent", "sn", "LastInfoUpdateDate", "LastInfoUpdateTime"})
            row.insert(QString::fromLatin1(column), r.value(QString::fromLatin1(column)));
    return row;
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

        PunchPollResult first = PollPunches(t.session, cs, 7, seededPollTime);
        QVERIFY2(first.ok, qPrintable(first.text));
        QCOMPARE(first.read, 600);
        QCOMPARE(first.inserted, 600);
        QCOMPARE(first.text, QStringLiteral("OK, Punches: 600 new"));
        QCOMPARE(t.terminal.punchCount(), 0); // freed after the commit
        QCOMPARE(storedRows(cs), 600);

        PunchPollResult again = PollPunches(t.session, cs, 7, seededPollTime);
        QVERIFY(again.ok);
        QCOMPARE(again.inserted, 0);
        QCOMPARE(again.text, QStringLiteral("OK, Punches: 0 new"));

        // Live punches of an employee the seeded log does not hold.
        QVERIFY(t.terminal.punch(QStringLiteral("4711"), RSI_PUNCH_IN, clock(2026, 12, 15, 8, 1, 2)));
        QVERIFY(t.terminal.punch(QStringLiteral("4711"), RSI_PUNCH_FKEY + 3, clock(2026, 12, 15, 12, 0, 0)));
        PunchPollResult live = PollPunches(t.session, cs, 7, pollTime);
        QCOMPARE(live.inserted, 2);
        QList<PunchRow> rows;
        QString error;
        QVERIFY2(ReadPunches(cs, {QDate(2026, 12, 15), QDate(2026, 12, 15), {7}}, &rows, &error), qPrintable(error));
        QList<PunchRow> hers;
        for (const PunchRow& row : rows)
            if (row.userId == std::optional<qint64>(4711))
                hers << row;
        QCOMPARE(hers.size(), 2);
        const PunchRow last = hers.last();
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
        QVERIFY2(stuck.text.startsWith(QStringLiteral("Punches stored (300 new), but the terminal may keep them")),
                 qPrintable(stuck.text));
        QCOMPARE(t.terminal.punchCount(), 300);
        cannotFree.HandPunch_Disconnect();

        QVERIFY2(t.session.HandPunch_ConnectToMachine(error, typeValid), qPrintable(error));
        const PunchPollResult next = PollPunches(t.session, cs, 3, pollTime);
        QVERIFY2(next.ok, qPrintable(next.text));
        QCOMPARE(next.read, 0); // stored already: freed without being read again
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

    // A log information that claims more entries than a log can hold is
    // refused before any bank is read; a terminal that answers more entries
    // than it claimed is read only as far as its claim.
    void hostileLogCountsAreBounded_data()
    {
        QTest::addColumn<uint>("claimed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("4,294,967,295") << 0xFFFFFFFFu << 0
                                       << "The terminal claims 4,294,967,295 entries in its transaction log, more "
                                          "than a log can hold (65,535); nothing was read.";
        QTest::newRow("one above a log") << 65536u << 0 << "The terminal claims 65,536 entries";
        QTest::newRow("700, banks without end") << 700u << 700 << "Punches stored (700 new), but the terminal may keep";
    }
    void hostileLogCountsAreBounded()
    {
        QFETCH(uint, claimed);
        QFETCH(int, stored);
        QFETCH(QString, text);
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        EmulatedSession t(QStringLiteral("HP4K"), 5);
        emu::TerminalFaults hostile;
        hostile.claimLogEntries = claimed;
        t.terminal.setFaults(hostile);
        QVERIFY(t.connect());
        const PunchPollResult result = PollPunches(t.session, cs, 1, pollTime);
        QVERIFY(!result.ok);
        QVERIFY2(result.text.startsWith(text), qPrintable(result.text));
        QCOMPARE(storedRows(cs), stored);
        QCOMPARE(int(t.terminal.requestLog().count(QStringLiteral("rsiGetLogBank"))), (stored + 255) / 256);
    }

    // A line that drops every few requests still brings every punch in:
    // each attempt keeps the steps it read, frees them on the terminal, and
    // nothing is stored twice.
    void droppingLineMakesProgress_data() { TestDatabases::addEngineRows(); }
    void droppingLineMakesProgress()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        EmulatedSession t(QStringLiteral("HP4K"), 5);
        t.terminal.setLogCapacity(8000);
        t.terminal.seedPunches(5000);
        emu::TerminalFaults drop;
        drop.dropAfterRequests = 14;
        t.terminal.setFaults(drop);
        QVERIFY(t.connect());
        int attempts = 0;
        for (PunchPollResult result; !result.ok; ++attempts) {
            QVERIFY2(attempts < 10, qPrintable(result.text));
            const int before = storedRows(cs);
            if (attempts > 0) {
                t.session.HandPunch_Disconnect();
                QString error;
                bool typeValid = false;
                QVERIFY2(t.session.HandPunch_ConnectToMachine(error, typeValid), qPrintable(error));
            }
            result = PollPunches(t.session, cs, 1, pollTime);
            QVERIFY2(result.ok || storedRows(cs) > before, qPrintable(result.text));
            QCOMPARE(storedRows(cs), before + result.inserted);
        }
        QVERIFY(attempts > 1);
        QCOMPARE(storedRows(cs), 5000);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT DISTINCT Sequence FROM Transactions")), 5000);
        QCOMPARE(t.terminal.punchCount(), 0);
    }

    // A stop ends the poll before its next bank: what was read is stored and
    // freed, the rest stays on the terminal for the next poll.
    void stopEndsThePollAtItsNextBank()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        EmulatedSession t(QStringLiteral("HP4K"), 5);
        t.terminal.seedPunches(3000);
        QVERIFY(t.connect());
        int asked = 0;
        const PunchPollResult stopped = PollPunches(t.session, cs, 1, pollTime, [&] { return ++asked > 6; });
        QVERIFY(!stopped.ok);
        QCOMPARE(stopped.text, QStringLiteral("Interrupted by the user! Kept: 1536 new."));
        QCOMPARE(storedRows(cs), 1536);
        QCOMPARE(t.terminal.punchCount(), 3000 - 1536);

        const PunchPollResult rest = PollPunches(t.session, cs, 1, pollTime);
        QVERIFY2(rest.ok, qPrintable(rest.text));
        QCOMPARE(rest.inserted, 3000 - 1536);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT DISTINCT Sequence FROM Transactions")), 3000);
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
        QCOMPARE(result.text, QStringLiteral("OK, Punches: 5 new, 4 flagged"));
        // The poll's day holds its one punch, and with the flagged ones polled
        // that day all five: none is left out of a day's export unseen.
        PunchQuery day{pollTime.date(), pollTime.date(), {}};
        QList<PunchRow> ofTheDay;
        QVERIFY(ReadPunches(cs, day, &ofTheDay, &error));
        QCOMPARE(ofTheDay.size(), 1);
        day.flaggedByPollDay = true;
        QVERIFY(ReadPunches(cs, day, &ofTheDay, &error));
        QCOMPARE(ofTheDay.size(), cases.size());
        day.from = day.to = pollTime.date().addDays(1);
        QVERIFY(ReadPunches(cs, day, &ofTheDay, &error));
        QCOMPARE(ofTheDay.size(), 0);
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

    // After a poll the machine's row holds what the terminal reported, as
    // after the other operations: with the entries freed, the log as it is
    // now; when the line dropped, what was read before anything was freed.
    void machineInformationStored_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("dropLine");
        QTest::addColumn<bool>("polled");
        QTest::addColumn<int>("logsPresent");
        for (const char* engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, freed", engine) << QString::fromLatin1(engine) << false << true << 0;
            QTest::addRow("%s, line dropped", engine) << QString::fromLatin1(engine) << true << false << 600;
        }
    }
    void machineInformationStored()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        QFETCH(bool, dropLine);
        QFETCH(bool, polled);
        QFETCH(int, logsPresent);
        const int machine = insertMachine(cs);
        QVERIFY(machine > 0);
        EmulatedSession t(QStringLiteral("HP4K"), 5);
        t.terminal.setSerialNumber(771234);
        t.terminal.setLogCapacity(5000);
        t.terminal.seedPunches(600);
        QVERIFY(t.connect());
        if (dropLine) {
            emu::TerminalFaults drop;
            drop.dropAfterRequests = 3;
            t.terminal.setFaults(drop);
        }
        const QDateTime at(QDate(2026, 12, 15), QTime(9, 31, 7));
        const PunchPollResult result = PollPunches(t.session, cs, machine, at);
        QCOMPARE(result.ok, polled);
        const QVariantMap row = machineRow(cs, machine);
        QCOMPARE(row.value("NeverUpdated").toInt(), 0);
        QCOMPARE(row.value("dlogCap").toInt(), 5000);
        QCOMPARE(row.value("dlogsPresent").toInt(), logsPresent);
        QCOMPARE(row.value("sn").toLongLong(), 771234);
        QCOMPARE(row.value("LastInfoUpdateDate").toString(), FormatDateText(at.date()));
        QCOMPARE(row.value("LastInfoUpdateTime").toString(), FormatTimeText(at.time()));
    }

    // A log that is full drops its oldest entries and goes on; a log whose
    // sequence numbers run past 0xFFFFFFFF goes on from 0. Either way every
    // entry present is stored once and freed, and the next poll stores only
    // what is new.
    void fullAndWrappingLogs_data()
    {
        QTest::addColumn<uint>("firstSequence");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("punched");
        QTest::addColumn<int>("present");
        QTest::newRow("full") << 1u << 500 << 800 << 500;
        QTest::newRow("numbers wrap") << 0xFFFFFF00u << 5000 << 600 << 600;
        QTest::newRow("full and wrapping") << 0xFFFFFFF0u << 300 << 400 << 300;
    }
    void fullAndWrappingLogs()
    {
        QFETCH(uint, firstSequence);
        QFETCH(int, capacity);
        QFETCH(int, punched);
        QFETCH(int, present);
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        EmulatedSession t(QStringLiteral("HP3K"), 20);
        t.terminal.setLogCapacity(capacity);
        QVERIFY(t.terminal.setNextPunchSequence(firstSequence));
        t.terminal.seedPunches(punched);
        QCOMPARE(t.terminal.punchCount(), present);
        QVERIFY(t.connect());

        const PunchPollResult first = PollPunches(t.session, cs, 4, pollTime);
        QVERIFY2(first.ok, qPrintable(first.text));
        QCOMPARE(first.read, present);
        QCOMPARE(first.inserted, present);
        QCOMPARE(t.terminal.punchCount(), 0);

        QVERIFY(t.terminal.punch(QStringLiteral("12"), RSI_PUNCH_IN, clock(2026, 12, 15, 9, 0, 0)));
        const PunchPollResult next = PollPunches(t.session, cs, 4, pollTime);
        QVERIFY2(next.ok, qPrintable(next.text));
        QCOMPARE(next.read, 1);
        QCOMPARE(next.inserted, 1);
        QCOMPARE(storedRows(cs), present + 1);
        const qint64 expectedLast = (qint64(firstSequence) + punched) % (qint64(1) << 32);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Transactions WHERE Sequence = ?"), {expectedLast}), 1);
    }

    // Punches a full log overwrote between two polls are counted from the
    // gap in the sequence numbers and said in the result; a poll that
    // follows the last one closely reports none.
    void lossSinceTheLastPollIsReported_data()
    {
        QTest::addColumn<uint>("firstSequence");
        QTest::newRow("from 1") << 1u;
        QTest::newRow("numbers wrap in the gap") << 0xFFFFFF80u;
    }
    void lossSinceTheLastPollIsReported()
    {
        QFETCH(uint, firstSequence);
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        EmulatedSession t(QStringLiteral("HP2K"), 20);
        t.terminal.setLogCapacity(500);
        QVERIFY(t.terminal.setNextPunchSequence(firstSequence));
        t.terminal.seedPunches(100);
        QVERIFY(t.connect());
        const PunchPollResult first = PollPunches(t.session, cs, 6, seededPollTime);
        QCOMPARE(first.text, QStringLiteral("OK, Punches: 100 new"));

        t.terminal.seedPunches(700);
        const PunchPollResult second = PollPunches(t.session, cs, 6, seededPollTime);
        QVERIFY(second.ok);
        QCOMPARE(second.lost, 200);
        QCOMPARE(second.text, QStringLiteral("OK, Punches: 500 new, 200 lost on the terminal (its log was full)"));

        const PunchPollResult third = PollPunches(t.session, cs, 6, seededPollTime);
        QCOMPARE(third.text, QStringLiteral("OK, Punches: 0 new"));
    }

    // Entries a full log overwrote are counted from the terminal's own
    // counter as well, so a loss before the first poll is reported, and every
    // loss is kept in the database; a poll with nothing lost keeps nothing.
    void lossesAreKept_data() { TestDatabases::addEngineRows(); }
    void lossesAreKept()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const int machine = insertMachine(cs);
        EmulatedSession t(QStringLiteral("HP2K"), 20);
        t.terminal.setLogCapacity(100);
        t.terminal.seedPunches(300);
        QVERIFY(t.connect());
        const PunchPollResult first = PollPunches(t.session, cs, machine, seededPollTime);
        QCOMPARE(first.text, QStringLiteral("OK, Punches: 100 new, 200 lost on the terminal (its log was full)"));
        t.terminal.seedPunches(50);
        const PunchPollResult second = PollPunches(t.session, cs, machine, seededPollTime);
        QCOMPARE(second.text, QStringLiteral("OK, Punches: 50 new"));
        t.terminal.seedPunches(130);
        const PunchPollResult third = PollPunches(t.session, cs, machine, seededPollTime);
        QCOMPARE(third.text, QStringLiteral("OK, Punches: 100 new, 30 lost on the terminal (its log was full)"));

        QList<PunchLossRow> losses;
        QString error;
        QVERIFY2(ReadPunchLosses(cs, PunchQuery{}, &losses, &error), qPrintable(error));
        QCOMPARE(losses.size(), 2);
        QCOMPARE(losses.at(0).lost, 30);
        QCOMPARE(losses.at(1).lost, 200);
        QCOMPARE(losses.at(1).machineName, QStringLiteral("Gate"));
        QCOMPARE(losses.at(1).detectedAt, seededPollTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }

    // Two machine rows for one terminal: the punches one row stored (and
    // could not free) are not stored again through the other.
    void twoRowsForOneTerminalStoreOnce_data() { TestDatabases::addEngineRows(); }
    void twoRowsForOneTerminalStoreOnce()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        EmulatedSession t(QStringLiteral("HP2K"), 20);
        t.terminal.seedPunches(300);
        QVERIFY(t.connect());
        QList<int> rows;
        for (const char* name : {"Gate", "Gate again"})
            rows << int(SqlSession(cs).insert(
                QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active, ReaderID, ConnectionType, Host, "
                               "Port, NeverUpdated) VALUES (0, -2, ?, 1, 1, 3, ?, ?, 1)"),
                {QString::fromLatin1(name), QStringLiteral("127.0.0.1"), t.session.Connection().Port}));

        RsiLibrary withoutFreeing = BuiltRsiLibrary();
        withoutFreeing.rsiAcknowledgeLog = nullptr;
        TDM_HandPunch cannotFree(withoutFreeing);
        cannotFree.Connection() = t.session.Connection();
        t.session.HandPunch_Disconnect();
        QString error;
        bool typeValid = false;
        QVERIFY2(cannotFree.HandPunch_ConnectToMachine(error, typeValid), qPrintable(error));
        QCOMPARE(PollPunches(cannotFree, cs, rows.at(0), pollTime).inserted, 300);
        cannotFree.HandPunch_Disconnect();

        QVERIFY2(t.session.HandPunch_ConnectToMachine(error, typeValid), qPrintable(error));
        const PunchPollResult other = PollPunches(t.session, cs, rows.at(1), pollTime);
        QVERIFY2(other.ok, qPrintable(other.text));
        QCOMPARE(other.inserted, 0);
        QCOMPARE(storedRows(cs), 300);
        QCOMPARE(t.terminal.punchCount(), 0);
        t.terminal.seedPunches(10);
        QCOMPARE(PollPunches(t.session, cs, rows.at(0), seededPollTime).text, QStringLiteral("OK, Punches: 10 new"));

        // The store itself looks under every row of the terminal it is told of.
        SqlSession db(cs);
        SqlResult stored = db.exec(QStringLiteral("SELECT TerminalSerial, Sequence, RawRecord FROM Transactions"));
        QVERIFY(stored.next());
        StoredPunch p;
        p.machineId = rows.at(1);
        p.terminalSerial = stored.value(0).toLongLong();
        p.sequence = stored.value(1).toLongLong();
        p.rawRecord = stored.value(2).toString();
        p.polledAt = QStringLiteral("2026-12-15 09:30:00");
        stored.release();
        int inserted = -1;
        QVERIFY2(StorePunches(cs, {p}, &inserted, &error, {rows, std::nullopt}), qPrintable(error));
        QCOMPARE(inserted, 0);
        QVERIFY2(StorePunches(cs, {p}, &inserted, &error), qPrintable(error));
        QCOMPARE(inserted, 1); // told of no other row, another machine's entry is its own
    }

    // An entry whose ID bytes are no decimal digits is stored as read, with
    // no user ID and its flag, and freed like the others.
    void unreadableIdStoredWithAFlag()
    {
        QString error;
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        EmulatedSession t(QStringLiteral("HP4K"), 0);
        QJsonObject state = t.terminal.toJson();
        state.insert(QStringLiteral("punchLog"),
                     QJsonObject{{QStringLiteral("firstSequence"), 1},
                                 {QStringLiteral("lost"), 0},
                                 {QStringLiteral("entries"),
                                  QJsonArray{QJsonArray{"00000012AB", "2026-12-15 08:00:00", "in"},
                                             QJsonArray{"0000000077", "2026-12-15 08:01:00", "in"}}}});
        QVERIFY2(t.terminal.fromJson(state, &error), qPrintable(error));
        QCOMPARE(t.terminal.punchCount(), 2);
        QVERIFY(t.connect());
        const PunchPollResult result = PollPunches(t.session, cs, 2, pollTime);
        QVERIFY2(result.ok, qPrintable(result.text));
        QCOMPARE(result.inserted, 2);
        QCOMPARE(result.flagged, 1);
        QCOMPARE(t.terminal.punchCount(), 0);
        QList<PunchRow> rows;
        QVERIFY(ReadPunches(cs, {}, &rows, &error));
        QCOMPARE(rows.size(), 2);
        QVERIFY(!rows.at(0).userId);
        QCOMPARE(rows.at(0).flags, int(PunchUserIdUnreadable));
        QCOMPARE(rows.at(1).userId, std::optional<qint64>(77));
        QCOMPARE(rows.at(1).flags, 0);
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Transactions WHERE RawRecord LIKE ?"), {"%00000012AB%"}),
                 1);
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
