// The emulator's state file and the terminal's user store layout.
#include "Emulator.h"
#include "LinkCodes.h"

#include <QtTest>

namespace {

// Builds a frame that the tests pass straight to handle(), with no encoding or socket in between.
// The reader must equal the terminal's own id or handle() gives no answer; the default of 1 suits
// a terminal whose id was never set.
tv::link::Frame request(uint8_t command, std::vector<uint8_t> payload = {}, uint32_t reader = 1)
{
    tv::link::Frame f;
    f.command = command;
    f.readerId = reader;
    f.sequence = 1;
    f.payload = std::move(payload);
    return f;
}

} // namespace

class EmulatorStateTest : public QObject {
    Q_OBJECT

private slots:
    // The first emulator lives in an inner scope and is destroyed before the second one loads, so
    // what the checks read can only have come from the file.
    void stateSurvivesRestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("net.json"));
        {
            tv::emu::Emulator e;
            auto& a = e.addTerminal();
            a.setName(QStringLiteral("Gate"));
            a.setModel(QStringLiteral("HP4K"));
            a.setMemory(QStringLiteral("640K"));
            a.setReaderId(12);
            a.seedUsers(5);
            std::vector<uint8_t> msg(37, ' ');
            msg[4] = 0x03; // user 3
            QVERIFY(a.handle(request(tv::link::CmdAddMessage, msg, 12)));
            QVERIFY(a.handle(request(tv::link::CmdBeep, {7, 7}, 12)));
            a.setLogCapacity(50);
            // The four punches that follow run past the top of the 32-bit range. After loading,
            // the log must still give 0xFFFFFFFF as its first sequence and 4 as its count, so the
            // oldest entry is not the one with the smallest number.
            QVERIFY(a.setNextPunchSequence(0xFFFFFFFF));
            a.seedPunches(3);
            // The six bytes are second, minute, hour, day, month and year, which makes this
            // 2025-02-31 24:00:61. A state file that passed the time through a real calendar type
            // would lose it.
            QVERIFY(a.punch(QStringLiteral("5"), tv::emu::PunchLog::FunctionKey + 2,
                            std::array<uint8_t, 6>{61, 0, 24, 31, 2, 25}));
            // The second terminal differs from the first in its transport, which shows that the
            // settings are kept per terminal and in the order of adding.
            auto& b = e.addTerminal();
            tv::emu::TransportConfig modem;
            modem.kind = tv::emu::TransportKind::Modem;
            modem.busyNumbers = QStringList{QStringLiteral("123")};
            b.setTransport(modem);
            QVERIFY(e.save(path, nullptr));
        }
        tv::emu::Emulator e;
        QString error;
        QVERIFY2(e.load(path, &error), qPrintable(error));
        QCOMPARE(e.terminalCount(), 2);
        auto& a = e.terminal(0);
        QCOMPARE(a.name(), QStringLiteral("Gate"));
        QCOMPARE(a.readerId(), 12u);
        QCOMPARE(a.modelName(), QStringLiteral("HP4K"));
        QCOMPARE(a.userCount(), 5);
        QVERIFY(a.user(QStringLiteral("5")).has_value());
        QCOMPARE(a.messageCount(), 1);
        QCOMPARE(a.beeps().size(), 1);
        const tv::emu::PunchLog log = a.punchLog();
        QCOMPARE(log.capacity(), 50);
        QCOMPARE(log.count(), 4);
        QCOMPARE(log.firstSequence(), 0xFFFFFFFFu);
        QCOMPARE(tv::emu::PunchLog::timeText(log.at(3).time), QStringLiteral("2025-02-31 24:00:61"));
        // The kind is the function key base plus the key number, here 0x10 + 2.
        QCOMPARE(log.at(3).kind, uint8_t(0x12));
        // The id was given as "5" and comes back at its full width of ten digits.
        QCOMPARE(tv::emu::EmulatedTerminal::idText(log.at(3).userId), QStringLiteral("0000000005"));
        QCOMPARE(e.terminal(1).transport().kind, tv::emu::TransportKind::Modem);
        QCOMPARE(e.terminal(1).transport().busyNumbers, QStringList{QStringLiteral("123")});
    }

    // Apart from the first row, the contents are well-formed JSON with a single wrong value, so a
    // refusal can only come from the check of that value.
    void badStateFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("terminals: none");
        QTest::newRow("unknown model") << QByteArray(R"({"terminals":[{"model":"HP9K"}]})");
        // The id has the right length of ten digits and the template the right 18 hex digits, or
        // nine bytes; only the letters A and B are wrong.
        QTest::newRow("non-BCD user id") << QByteArray(
            R"({"terminals":[{"users":[{"id":"00000000AB","template":"000000000000000000"}]}]})");
        QTest::newRow("short template") << QByteArray(
            R"({"terminals":[{"users":[{"id":"0000000001","template":"00"}]}]})");
        QTest::newRow("punch of a bad user id")
            << QByteArray(R"({"terminals":[{"punchLog":{"entries":[["12","2024-01-01 08:00:00","in"]]}}]})");
        QTest::newRow("punch time not a time")
            << QByteArray(R"({"terminals":[{"punchLog":{"entries":[["0000000012","yesterday","in"]]}}]})");
        // A day of 300 does not fit in one byte. Impossible times that do fit, such as 31
        // February, are accepted, as stateSurvivesRestart shows.
        QTest::newRow("punch time beyond a byte")
            << QByteArray(R"({"terminals":[{"punchLog":{"entries":[["0000000012","2024-01-300 08:00:00","in"]]}}]})");
        QTest::newRow("unknown punch kind")
            << QByteArray(R"({"terminals":[{"punchLog":{"entries":[["0000000012","2024-01-01 08:00:00","lunch"]]}}]})");
    }

    void badStateFilesAreRefused()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("bad.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing flushes the content to disk; load() opens the file by name and would otherwise
        // find it empty.
        f.close();
        tv::emu::Emulator e;
        QString error;
        QVERIFY(!e.load(f.fileName(), &error));
        // A refusal must also give a reason, not just return false.
        QVERIFY(!error.isEmpty());
    }

    // A hand-written state file may give only logsPresent: that many punches
    // are made up, within the log's capacity.
    void logsPresentAloneSeedsPunches()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("net.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"terminals":[{"logCapacity":10,"logsPresent":12,"users":[
                   {"id":"0000000007","template":"000000000000000000"}]}]})");
        f.close();
        tv::emu::Emulator e;
        QVERIFY(e.load(f.fileName(), nullptr));
        // Twelve punches are numbered 1 to 12 into a log of ten. Numbers 1 and 2 fall out, so 2
        // are lost, 10 remain and the first one kept is 3. They carry the id of the only user in
        // the file.
        const tv::emu::PunchLog log = e.terminal(0).punchLog();
        QCOMPARE(log.count(), 10);
        QCOMPARE(log.lost(), 2u);
        QCOMPARE(log.firstSequence(), 3u);
        QCOMPARE(tv::emu::EmulatedTerminal::idText(log.at(0).userId), QStringLiteral("0000000007"));
    }

    void seededUsersHaveDistinctDecimalIds()
    {
        tv::emu::EmulatedTerminal t;
        t.seedUsers(300);
        t.seedUsers(300); // seeding again adds nobody
        QCOMPARE(t.userCount(), 300);
        const auto u = t.user(QStringLiteral("300"));
        QVERIFY(u.has_value());
        // The number 300 must read as the decimal digits 300 in the stored id, not as its
        // hexadecimal form 12C.
        QCOMPARE(tv::emu::EmulatedTerminal::idText(u->id), QStringLiteral("0000000300"));
        QVERIFY(t.user(QStringLiteral("299"))->templ != u->templ);
    }

    void requestsForAnotherReaderAreIgnored()
    {
        tv::emu::EmulatedTerminal t;
        t.setReaderId(4);
        // The frame for reader 5 gets no answer and leaves no trace: the request log below holds
        // only the one request meant for reader 4.
        QVERIFY(!t.handle(request(tv::link::CmdGetReaderInfo, {}, 5)));
        const auto answer = t.handle(request(tv::link::CmdGetReaderInfo, {}, 4));
        QVERIFY(answer);
        QCOMPARE(answer->payload.size(), std::size_t(104));
        QCOMPARE(t.requestLog(), QStringList{QStringLiteral("rsiGetReaderInfo")});
    }

    // A long-running emulator keeps only the latest requests, beeps and
    // calibrations, in memory, in the state file and in the request log file.
    void logsAreBounded()
    {
        QTemporaryDir dir;
        const QString logFile = dir.filePath(QStringLiteral("requests.log"));
        tv::emu::Emulator e;
        auto& t = e.addTerminal();
        t.setRequestLogFile(logFile, 4096);
        // The loop sends two requests a round, so the request log overflows well before the end,
        // and the beeps and calibrations pass their own limit, KeptEvents.
        const int n = tv::emu::EmulatedTerminal::KeptRequests + 500;
        for (int i = 0; i < n; ++i) {
            // The round number is split over the two beep values, low byte first, so that a beep
            // can be told from its neighbours. Round 600, for example, sends 88 and 2, as 2 * 256
            // + 88 is 600.
            QVERIFY(t.handle(request(tv::link::CmdBeep, {uint8_t(i), uint8_t(i >> 8)})));
            QVERIFY(t.handle(request(tv::link::CmdCalibrate)));
        }
        QVERIFY(t.handle(request(tv::link::CmdGetStatus)));
        const QStringList log = t.requestLog();
        QCOMPARE(log.size(), tv::emu::EmulatedTerminal::KeptRequests);
        QCOMPARE(log.last(), QStringLiteral("rsiGetStatus"));
        const auto beeps = t.beeps();
        QCOMPARE(beeps.size(), tv::emu::EmulatedTerminal::KeptEvents);
        // The last beep is that of round n - 1, which proves that the oldest entries are dropped
        // and not the newest.
        QCOMPARE(beeps.last(), qMakePair((n - 1) & 0xFF, ((n - 1) >> 8) & 0xFF));
        QCOMPARE(t.calibrationCount(), tv::emu::EmulatedTerminal::KeptEvents);

        QVERIFY(QFileInfo(logFile).size() <= 4096);
        QVERIFY(QFileInfo(logFile + QStringLiteral(".1")).size() <= 4096);
        // One older file is kept beside the current one, so the disk use stays within two files of
        // 4096 bytes.
        QVERIFY(!QFile::exists(logFile + QStringLiteral(".2")));
        QFile f(logFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The newest request must stand in the current file and not in the older one.
        QVERIFY(f.readAll().endsWith("rsiGetStatus\n"));

        const QString state = dir.filePath(QStringLiteral("net.json"));
        QVERIFY(e.save(state, nullptr));
        tv::emu::Emulator again;
        QVERIFY(again.load(state, nullptr));
        // Saving and loading must neither bring back dropped entries nor lose kept ones.
        QCOMPARE(again.terminal(0).beeps(), beeps);
        QCOMPARE(again.terminal(0).calibrationCount(), tv::emu::EmulatedTerminal::KeptEvents);
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(EmulatorStateTest)
#include "EmulatorStateTest.moc"
