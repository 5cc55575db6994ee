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
};

QTEST_GUILESS_MAIN(EmulatorStateTest)
#include "EmulatorStateTest.moc"
