// The emulator's state file and the terminal's user store layout.
#include "Emulator.h"
#include "LinkCodes.h"

#include <QtTest>

namespace {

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
        QCOMPARE(e.terminal(1).transport().kind, tv::emu::TransportKind::Modem);
        QCOMPARE(e.terminal(1).transport().busyNumbers, QStringList{QStringLiteral("123")});
    }

    void badStateFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("terminals: none");
        QTest::newRow("unknown model") << QByteArray(R"({"terminals":[{"model":"HP9K"}]})");
        QTest::newRow("non-BCD user id") << QByteArray(
            R"({"terminals":[{"users":[{"id":"00000000AB","template":"000000000000000000"}]}]})");
        QTest::newRow("short template") << QByteArray(
            R"({"terminals":[{"users":[{"id":"0000000001","template":"00"}]}]})");
    }

    void badStateFilesAreRefused()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("bad.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        tv::emu::Emulator e;
        QString error;
        QVERIFY(!e.load(f.fileName(), &error));
        QVERIFY(!error.isEmpty());
    }

    void seededUsersHaveDistinctDecimalIds()
    {
        tv::emu::EmulatedTerminal t;
        t.seedUsers(300);
        t.seedUsers(300); // seeding again adds nobody
        QCOMPARE(t.userCount(), 300);
        const auto u = t.user(QStringLiteral("300"));
        QVERIFY(u.has_value());
        QCOMPARE(tv::emu::EmulatedTerminal::idText(u->id), QStringLiteral("0000000300"));
        QVERIFY(t.user(QStringLiteral("299"))->templ != u->templ);
    }

    void requestsForAnotherReaderAreIgnored()
    {
        tv::emu::EmulatedTerminal t;
        t.setReaderId(4);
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
        const int n = tv::emu::EmulatedTerminal::KeptRequests + 500;
        for (int i = 0; i < n; ++i) {
            QVERIFY(t.handle(request(tv::link::CmdBeep, {uint8_t(i), uint8_t(i >> 8)})));
            QVERIFY(t.handle(request(tv::link::CmdCalibrate)));
        }
        QVERIFY(t.handle(request(tv::link::CmdGetStatus)));
        const QStringList log = t.requestLog();
        QCOMPARE(log.size(), tv::emu::EmulatedTerminal::KeptRequests);
        QCOMPARE(log.last(), QStringLiteral("rsiGetStatus"));
        const auto beeps = t.beeps();
        QCOMPARE(beeps.size(), tv::emu::EmulatedTerminal::KeptEvents);
        QCOMPARE(beeps.last(), qMakePair((n - 1) & 0xFF, ((n - 1) >> 8) & 0xFF));
        QCOMPARE(t.calibrationCount(), tv::emu::EmulatedTerminal::KeptEvents);

        QVERIFY(QFileInfo(logFile).size() <= 4096);
        QVERIFY(QFileInfo(logFile + QStringLiteral(".1")).size() <= 4096);
        QVERIFY(!QFile::exists(logFile + QStringLiteral(".2")));
        QFile f(logFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().endsWith("rsiGetStatus\n"));

        const QString state = dir.filePath(QStringLiteral("net.json"));
        QVERIFY(e.save(state, nullptr));
        tv::emu::Emulator again;
        QVERIFY(again.load(state, nullptr));
        QCOMPARE(again.terminal(0).beeps(), beeps);
        QCOMPARE(again.terminal(0).calibrationCount(), tv::emu::EmulatedTerminal::KeptEvents);
    }
};

QTEST_GUILESS_MAIN(EmulatorStateTest)
#include "EmulatorStateTest.moc"
