// rsidll32 used from several threads at once, one channel per thread: every
// thread talks to its own emulated terminal and sees only its own answers.
#include "Emulator.h"
#include "rsidll32.h"

#include <QtTest>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace {

QString idText(int n)
{
    return QString::number(n);
}

// One thread's work on its terminal; returns what went wrong, empty when nothing.
QString driveTerminal(int port, int readerId, int users, int threadNo)
{
    // One channel serves the whole run and stays with the thread that opened it. A result of zero
    // means no channel, and since there is then nothing to close, that case returns directly and
    // not through fail.
    const int32_t ch = rsiInitWsock("127.0.0.1", port);
    if (!ch)
        return QStringLiteral("no channel");
    // Closes the channel before handing the text back, so that no early return from the rounds
    // below leaves a channel open.
    auto fail = [&](const QString& what) -> QString {
        rsiCloseWsock(ch);
        return what;
    };
    if (rsiSetHandReader(ch, readerId, 0) != 0)
        return fail(QStringLiteral("reader not addressed"));
    // Fifteen rounds per thread, so that the calls of the threads overlap many times and not just
    // once at the start.
    for (int round = 0; round < 15; ++round) {
        uint8_t info[RSI_READER_INFO_SIZE];
        if (rsiGetReaderInfo(ch, info) != 0)
            return fail(QStringLiteral("reader info"));
        // The count is stored low byte first: 300 users would arrive as 44 and 1, since 44 + 1 *
        // 256 = 300.
        const int enrolled = info[50] | (info[51] << 8);
        // Round 0 finds only the seeded users. Each round writes the same ID again, which replaces
        // the record and adds none, so with 10 seeded users the count is 10 in round 0 and 11 in
        // rounds 1 to 14.
        if (enrolled != users + (round > 0 ? 1 : 0))
            return fail(QStringLiteral("round %1: %2 users instead of %3").arg(round).arg(enrolled).arg(users));
        // A user of this thread's own, written and read back.
        uint8_t rec[RSI_USER_RECORD_SIZE] = {};
        // The ID differs by thread, so a record that ended up on another thread's terminal would
        // be found missing on its own.
        const QByteArray id = idText(90000 + threadNo).toLatin1();
        rsiTextToID(id.constData(), rec);
        // The ID fills the first five bytes, so the data starts at index 5. The first value is
        // different for every pair of thread and round, because round stays below 16: thread 2 in
        // round 3 writes 35 to 43. A stale answer or one meant for another thread cannot match.
        for (int i = 0; i < 9; ++i)
            rec[5 + i] = uint8_t(threadNo * 16 + round + i);
        if (rsiEnterIdleMode(ch) != 0 || rsiHereIsUserRecord(ch, rec) != 0)
            return fail(QStringLiteral("put user"));
        uint8_t back[RSI_USER_RECORD_SIZE];
        // Only the 14 bytes set above are compared, five of ID and nine of data; what the terminal
        // returns after them is left open.
        if (rsiGetUserRecord(ch, rec, back) != 0 || std::memcmp(back, rec, 14) != 0)
            return fail(QStringLiteral("user read back differs"));
        if (rsiResume(ch) != 0)
            return fail(QStringLiteral("resume"));
        // Records lie 16 bytes apart. With 10 seeded users the thread's own record is at offset
        // 160, and the 0xFF at offset 176 shows that no further record follows. The seeded count
        // must stay small enough for that next slot to lie inside bank 0 as well.
        uint8_t block[RSI_DATA_BANK_SIZE];
        // The thread's user follows the seeded ones in the store.
        if (rsiGetDataBank(ch, 0, block) != 0 || std::memcmp(block + users * 16, rec, 14) != 0
            || block[(users + 1) * 16] != 0xFF)
            return fail(QStringLiteral("data bank"));
    }
    return rsiCloseWsock(ch) == 0 ? QString() : QStringLiteral("close");
}

} // namespace

class RsiThreadsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The time-out is passed through the environment; three seconds keep a busy machine from
        // failing the tests that expect an answer.
        qputenv("TV_RSI_TIMEOUT_MS", "3000");
        QCOMPARE(rsiStartupWsock(), 0);
    }

    void channelPerThreadToManyTerminals()
    {
        constexpr int Terminals = 8;
        tv::emu::Emulator emulator;
        // Reader IDs run from 1 to 8 and the seeded counts from 10 to 17. No two terminals agree
        // in either, so an answer from the wrong one shows up in the user count.
        for (int i = 0; i < Terminals; ++i) {
            auto& t = emulator.addTerminal();
            t.setReaderId(uint32_t(i + 1));
            t.setUserCapacity(1000);
            t.seedUsers(10 + i);
            t.setLatencyMs(2);
        }
        QVERIFY(emulator.start(nullptr));
        // Given its full size before the threads start, so each thread writes its own element and
        // needs no lock.
        QStringList failures(Terminals);
        std::vector<std::thread> threads;
        for (int i = 0; i < Terminals; ++i)
            threads.emplace_back([&, i] { failures[i] = driveTerminal(emulator.tcpPort(i), i + 1, 10 + i, i); });
        // All threads are joined before the first check. A failing QVERIFY returns from the
        // function at once, and destroying a thread that is still joinable would end the whole
        // process.
        for (auto& t : threads)
            t.join();
        for (int i = 0; i < Terminals; ++i)
            QVERIFY2(failures[i].isEmpty(), qPrintable(QStringLiteral("thread %1: %2").arg(i).arg(failures[i])));
        // Looks into the emulated terminals themselves, so a record that was only echoed back to
        // the caller does not pass.
        for (int i = 0; i < Terminals; ++i)
            QVERIFY(emulator.terminal(i).user(idText(90000 + i)).has_value());
    }

    // Channels opened and closed from many threads at once get distinct
    // handles, and a closed handle is dead for every thread.
    void channelTableUnderChurn()
    {
        tv::emu::Emulator emulator;
        auto& t = emulator.addTerminal();
        tv::emu::TransportConfig c;
        // Six threads hold one channel each at a time, so the limit of 32 is not what this test
        // runs into.
        c.maxConnections = 32;
        t.setTransport(c);
        QVERIFY(emulator.start(nullptr));
        const int port = emulator.tcpPort(0);
        std::mutex mutex;
        // Handles that are open at this moment in any of the threads, guarded by mutex. The
        // failure count is atomic because it also grows outside the lock.
        std::set<int32_t> open;
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int n = 0; n < 6; ++n)
            threads.emplace_back([&] {
                for (int i = 0; i < 30; ++i) {
                    const int32_t ch = rsiInitWsock("127.0.0.1", port);
                    {
                        std::lock_guard lock(mutex);
                        // insert reports false when the number is already in the set, that is,
                        // when two open channels share a handle.
                        if (!ch || !open.insert(ch).second)
                            ++failures;
                    }
                    uint8_t status[RSI_STATUS_SIZE];
                    if (rsiSetHandReader(ch, 1, 0) != 0 || rsiGetStatus(ch, status) != 0)
                        ++failures;
                    {
                        // The handle leaves the set before it is closed. In the other order
                        // another thread could be given the same number in between, and its insert
                        // would be counted as a duplicate.
                        std::lock_guard lock(mutex);
                        open.erase(ch);
                    }
                    if (rsiCloseWsock(ch) != 0 || rsiGetStatus(ch, status) != RSI_ERR_CHANNEL)
                        ++failures;
                }
            });
        for (auto& th : threads)
            th.join();
        QCOMPARE(failures.load(), 0);
    }

    // Each thread reads the reason of its own last failure.
    void failureTextBelongsToItsThread()
    {
        std::vector<int> ports;
        // Each emulator is destroyed at the end of its pass, which closes its port; connecting
        // there later is refused.
        for (int i = 0; i < 4; ++i) { // ports that were free a moment ago
            tv::emu::Emulator e;
            e.addTerminal();
            QVERIFY(e.start(nullptr));
            ports.push_back(e.tcpPort(0));
        }
        // Gives the main thread a failure of its own before the others start; the end of the test
        // checks that it is still there.
        QCOMPARE(rsiInitWsock("", 1), 0);
        QStringList seen(int(ports.size()));
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < ports.size(); ++i)
            threads.emplace_back([&, i] {
                for (int round = 0; round < 20; ++round) {
                    // A connection that opens ends this thread's work. In round 0 that leaves its
                    // entry empty, and the comparison after the join fails.
                    if (rsiInitWsock("127.0.0.1", ports[i]) != 0)
                        return;
                    // Lets other threads fail between this failure and the reading of its text,
                    // which is where a shared text would be overwritten.
                    std::this_thread::yield();
                    char text[RSI_ERROR_TEXT_SIZE];
                    rsiGetLastErrorText(0, text, sizeof text);
                    // A text that differs from the stored one gets a prefix, and the entry then
                    // matches no later text either, so a single change in 20 rounds is still
                    // visible at the end.
                    if (round == 0 || seen[int(i)] == QString::fromLatin1(text))
                        seen[int(i)] = QString::fromLatin1(text);
                    else
                        seen[int(i)] = QStringLiteral("changed to ") + QString::fromLatin1(text);
                }
            });
        for (auto& t : threads)
            t.join();
        for (std::size_t i = 0; i < ports.size(); ++i)
            QCOMPARE(seen[int(i)], QStringLiteral("connection to 127.0.0.1:%1 refused").arg(ports[i]));
        char text[RSI_ERROR_TEXT_SIZE];
        QCOMPARE(rsiGetLastErrorText(0, text, sizeof text), 0);
        QCOMPARE(QByteArray(text), QByteArray("no host given"));
    }

    // A terminal slower than the answer time-out: the call times out, and the
    // late answer does not confuse the next call.
    void latencyBeyondTheTimeout_data()
    {
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<int>("expected");
        QTest::newRow("quick terminal") << 0 << RSI_OK;
        QTest::newRow("slower than the time-out") << 600 << RSI_ERR_TIMEOUT;
    }

    void latencyBeyondTheTimeout()
    {
        QFETCH(int, latencyMs);
        QFETCH(int, expected);
        // Set before the channel is opened and put back at the end, since the environment belongs
        // to the whole process and other tests expect the longer time.
        qputenv("TV_RSI_TIMEOUT_MS", "200");
        tv::emu::Emulator emulator;
        auto& t = emulator.addTerminal();
        QVERIFY(emulator.start(nullptr));
        const int32_t ch = rsiInitWsock("127.0.0.1", emulator.tcpPort(0));
        QVERIFY(ch);
        QCOMPARE(rsiSetHandReader(ch, 1, 0), 0);
        // Raised only after the reader is addressed, so that the slow answer falls on
        // rsiGetReaderInfo and not on the set-up.
        t.setLatencyMs(latencyMs);
        uint8_t info[RSI_READER_INFO_SIZE];
        QCOMPARE(rsiGetReaderInfo(ch, info), expected);
        t.setLatencyMs(0);
        // Waits until the late answer has had time to arrive, 600 ms in the slow row, so that it
        // is already there when rsiGetStatus asks and could be mistaken for the status.
        QTest::qWait(latencyMs);
        uint8_t status[RSI_STATUS_SIZE];
        QCOMPARE(rsiGetStatus(ch, status), 0);
        QCOMPARE(rsiCloseWsock(ch), 0);
        qputenv("TV_RSI_TIMEOUT_MS", "3000");
    }
};

QTEST_GUILESS_MAIN(RsiThreadsTest)
#include "RsiThreadsTest.moc"
