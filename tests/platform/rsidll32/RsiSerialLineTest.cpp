// rsidll32 over a direct serial line and over a modem line, each a
// pseudo-terminal whose other end is an emulated terminal.
#include "Emulator.h"
#include "rsidll32.h"

#include <QtTest>

// Each test builds its own emulator, so only the temporary directory and the process environment
// carry over from one test to the next. The ports file must be written before rsiInstallChannel,
// since each test expects COM1 to mean the device it has just named.
class RsiSerialLineTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Points COM1 at the device and COM2 at a device that does not exist.
    void usePorts(const QString& com1)
    {
        // One file serves all tests. Truncating it on each call means the last caller decides what
        // COM1 stands for. A failed QVERIFY in here returns from this helper only, not from the
        // test that called it.
        const QString ini = m_dir.filePath(QStringLiteral("ports.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The key "com1" is in lower case with blanks around the equals sign, while COM2 has
        // neither. The tests expect both to be found, so this line also checks how leniently the
        // file is parsed.
        f.write("[Setings]\nMessageDelay=1\n[ports]\ncom1 = " + com1.toLocal8Bit() + "\nCOM2=/dev/does-not-exist\n");
        f.close();
        qputenv("TV_RSI_PORTS_FILE", ini.toLocal8Bit());
    }

    // Reader ID 3 and the 20 seeded users are the values talkToReader checks, so change them
    // together. The device path is asked for only after the start has succeeded.
    void startTerminal(tv::emu::Emulator& emulator, tv::emu::TransportKind kind)
    {
        tv::emu::EmulatedTerminal& t = emulator.addTerminal();
        t.setReaderId(3);
        t.seedUsers(20);
        tv::emu::TransportConfig c;
        c.kind = kind;
        // These numbers and the refused command return in the rows of dialling_data; a number not
        // listed here, such as 5551234, connects.
        c.busyNumbers = QStringList{QStringLiteral("5550001")};
        c.noCarrierNumbers = QStringList{QStringLiteral("5550002")};
        c.noDialtoneNumbers = QStringList{QStringLiteral("5550003")};
        c.refusedCommands = QStringList{QStringLiteral("AT&F9")};
        // Both delays stay well below what initTestCase gives the library: 20 ms against a dial
        // time-out of 2000 ms, and a guard of 50 ms against 100 ms.
        c.connectDelayMs = 20;
        c.guardMs = 50;
        t.setTransport(c);
        QString error;
        QVERIFY2(emulator.start(&error), qPrintable(error));
        usePorts(emulator.devicePath(0));
    }

    static void talkToReader(int32_t channel)
    {
        QCOMPARE(rsiSetHandReader(channel, 3, 0), 0);
        uint8_t info[RSI_READER_INFO_SIZE];
        QCOMPARE(rsiGetReaderInfo(channel, info), 0);
        // Byte 50 is the low byte of the user count, which is enough for 20.
        QCOMPARE(info[50], uint8_t(20));
        uint8_t block[RSI_DATA_BANK_SIZE];
        QCOMPARE(rsiGetDataBank(channel, 0, block), 0);
        // Records of 16 bytes fill slots 0 to 19, bytes 0 to 319, so the end mark stands at byte
        // 320.
        QCOMPARE(block[20 * 16], uint8_t(0xFF));
    }

private slots:
    // Qt Test runs this before the other tests, so the time-outs are in place before the first
    // library call. Short values keep tests that wait for a missing answer quick.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TV_RSI_TIMEOUT_MS", "500");
        qputenv("TV_RSI_MODEM_TIMEOUT_MS", "1000");
        qputenv("TV_RSI_DIAL_TIMEOUT_MS", "2000");
        qputenv("TV_RSI_MODEM_GUARD_MS", "100");
    }

    void directLine()
    {
        tv::emu::Emulator emulator;
        startTerminal(emulator, tv::emu::TransportKind::Serial);
        const int32_t channel = rsiInstallChannel(0);
        QVERIFY(channel != 0);
        QCOMPARE(rsiInstallChannel(0), 0); // the port is taken
        // A speed that is refused must not spoil the channel: the next call opens the same one at
        // 115200.
        QVERIFY(rsiOpenDirectChannel(channel, 1234) != 0);
        QCOMPARE(rsiOpenDirectChannel(channel, 115200), 0);
        talkToReader(channel);
        // The terminal answers as reader 3, so choosing reader 4 fails, yet the channel must still
        // close normally.
        QVERIFY(rsiSetHandReader(channel, 4, 0) != 0);
        QCOMPARE(rsiCloseChannel(channel), 0);

        // The line can be opened again after a close.
        const int32_t again = rsiInstallChannel(0);
        QVERIFY(again != 0);
        QCOMPARE(rsiOpenDirectChannel(again, 9600), 0);
        talkToReader(again);
        QCOMPARE(rsiCloseChannel(again), 0);
    }

    // Channel 0 asks for the last failure without naming a channel, the only way when
    // rsiInstallChannel has returned none. The "?" makes a comparison fail visibly if no text can
    // be had.
    static QString threadFailure()
    {
        char text[RSI_ERROR_TEXT_SIZE];
        return rsiGetLastErrorText(0, text, sizeof text) == 0 ? QString::fromLocal8Bit(text) : QStringLiteral("?");
    }

    void unknownPortsGiveNoChannel_data()
    {
        QTest::addColumn<int>("comIndex");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing device") << 0 << "COM1 (/dev/null-no-such): No such file or directory";
        QTest::newRow("another missing device") << 1 << "COM2 (/dev/does-not-exist): No such file or directory";
        // The index counts from 0, so 8 means COM 9 and -1 means COM 0; both lie just outside the
        // allowed range.
        QTest::newRow("COM 9") << 8 << "COM 9 does not exist (COM 1 to COM 8)";
        QTest::newRow("COM 0") << -1 << "COM 0 does not exist (COM 1 to COM 8)";
    }

    void unknownPortsGiveNoChannel()
    {
        QFETCH(int, comIndex);
        QFETCH(QString, reason);
        usePorts(QStringLiteral("/dev/null-no-such"));
        QCOMPARE(rsiInstallChannel(comIndex), 0);
        QCOMPARE(threadFailure(), reason);
    }

    void deviceThatIsNoSerialLine()
    {
        // This device exists, so installing the channel succeeds and the fault shows only when the
        // line is opened.
        usePorts(QStringLiteral("/dev/null"));
        const int32_t channel = rsiInstallChannel(0);
        QVERIFY(channel != 0);
        QCOMPARE(rsiOpenDirectChannel(channel, 9600), RSI_ERR_IO);
        const QString reason = threadFailure();
        QVERIFY2(reason.startsWith(QLatin1String("COM1 (/dev/null): /dev/null is not a serial line: ")),
                 qPrintable(reason));
        char text[RSI_ERROR_TEXT_SIZE];
        // The same text must be available through the channel as through channel 0.
        QCOMPARE(rsiGetLastErrorText(channel, text, sizeof text), 0);
        QCOMPARE(QString::fromLocal8Bit(text), reason);
        QCOMPARE(rsiCloseChannel(channel), 0);
    }

    void dialling_data()
    {
        QTest::addColumn<QString>("initString");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("initAccepted");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("reason"); // %1: "COM1 (device)"
        QTest::newRow("connect with init string") << "AT&K0&M0"
                                                  << "5551234" << true << true << "";
        QTest::newRow("connect without init string") << ""
                                                     << "5551234" << true << true << "";
        QTest::newRow("busy") << "AT&K0&M0"
                              << "5550001" << true << false << "dialling 5550001 on %1: BUSY";
        QTest::newRow("no carrier") << ""
                                    << "5550002" << true << false << "dialling 5550002 on %1: NO CARRIER";
        QTest::newRow("no dial tone") << ""
                                      << "5550003" << true << false << "dialling 5550003 on %1: NO DIALTONE";
        QTest::newRow("init string refused")
            << "AT&F9"
            << "5551234" << false << false << "the modem on %1 answered ERROR to AT&F9";
        QTest::newRow("not a dial string")
            << ""
            << "555;ATH" << true << false << "not a telephone number (digits and ,*#+-() wWpPtT only, at most 40)";
    }

    void dialling()
    {
        QFETCH(QString, initString);
        QFETCH(QString, number);
        QFETCH(bool, initAccepted);
        QFETCH(bool, connected);
        QFETCH(QString, reason);
        tv::emu::Emulator emulator;
        startTerminal(emulator, tv::emu::TransportKind::Modem);
        const int32_t channel = rsiInstallChannel(0);
        QVERIFY(channel != 0);
        const QString where = QStringLiteral("COM1 (%1)").arg(emulator.devicePath(0));
        // The init string goes to the modem before the call is opened. If it is refused, the row
        // ends here, after checking that nothing was dialled.
        if (!initString.isEmpty()) {
            QCOMPARE(rsiSetModemInitString(channel, initString.toLatin1().constData()) == 0, initAccepted);
            if (!initAccepted) {
                QCOMPARE(threadFailure(), reason.arg(where));
                QCOMPARE(rsiCloseChannel(channel), 0);
                QVERIFY(!emulator.modemLog(0).join(QLatin1Char(' ')).contains(QLatin1String("ATD")));
                return;
            }
        }
        QCOMPARE(rsiOpenModemChannel(channel, 19200, number.toLatin1().constData(), 1) == 0, connected);
        // The row with the malformed number has no %1 in its reason, and QString::arg prints a
        // warning when there is no place to fill in.
        if (connected)
            talkToReader(channel);
        else
            QCOMPARE(threadFailure(), reason.contains(QLatin1String("%1")) ? reason.arg(where) : reason);
        QCOMPARE(rsiCloseChannel(channel), 0);

        // The log is taken after the close, so that it includes the hang-up command.
        const QStringList log = emulator.modemLog(0);
        // indexOf compares whole entries and gives -1 if the number was never dialled. The number
        // with the semicolon must be turned down before it reaches the modem.
        const int dial = log.indexOf(QStringLiteral("ATD") + number);
        QCOMPARE(dial >= 0, number != QLatin1String("555;ATH"));
        if (!initString.isEmpty())
            QVERIFY(log.indexOf(initString) >= 0 && log.indexOf(initString) < dial);
        else
            QVERIFY(!log.contains(QStringLiteral("AT&K0&M0")));
        if (connected)
            QCOMPARE(log.last(), QStringLiteral("ATH0"));
    }

    // After a hang-up the modem takes commands again and a second call works.
    void redialAfterHangUp()
    {
        tv::emu::Emulator emulator;
        startTerminal(emulator, tv::emu::TransportKind::Modem);
        // Each round installs a new channel on the same port, which works only if the close before
        // it released both port and line.
        for (int call = 0; call < 2; ++call) {
            const int32_t channel = rsiInstallChannel(0);
            QVERIFY(channel != 0);
            QCOMPARE(rsiOpenModemChannel(channel, 9600, "5551234", 1), 0);
            talkToReader(channel);
            QCOMPARE(rsiCloseChannel(channel), 0);
        }
    }
};

QTEST_GUILESS_MAIN(RsiSerialLineTest)
#include "RsiSerialLineTest.moc"
