// The terminal session: machine rows of a system database opened over TCP,
// a direct line and a dial-up modem (pseudo-terminals) to emulated
// terminals, with every failure text.
#include "db/MachineConnectionLoader.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"
#include "terminal/MachineSession.h"

#include "EmulatedSession.h"
#include "TestContext.h"
#include "TestDatabases.h"

#include <QTemporaryDir>

using namespace tv;

namespace {

// Opens terminal sessions from Machine rows in a test database and checks result, text and channel
// state for the outcomes of a connect. initTestCase starts three emulated terminals and writes a
// ports file that maps COM names to their devices; the tests then insert a row, load it into a
// session's connection and connect. The load and the connect are also tested apart, and together
// through OpenMachineSession and CloseMachineSession. Database, emulator and ports file are
// shared, so a connect test must end with the line closed for the next row.
struct MachineRow {
    int type = ctEthernet;
    // Counts from zero: 0 is loaded as COM1 and 3 as COM4.
    int comPort = 0;
    // An index into the list of rates, not a rate; 4 is loaded as 9600.
    int baudIndex = 4;
    // A QVariant, so that a row can also hold text that is not a number.
    QVariant readerId = 1;
    // For a dial-up machine this field holds the telephone number.
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    // Just 1 turns the init string on; the load test shows that 2 counts as off.
    int useInit = 1;
    QString initString = QStringLiteral("AT&K0&M0");
};

// Adds a machine and returns the ID of its row. Each call adds another row, so tests find theirs
// by the returned ID and not by name, which is the same for all.
int insertMachine(const QString& cs, const MachineRow& m)
{
    SqlSession db(cs);
    // The values are bound by position: their order in the list must follow the column names from
    // ReaderID on.
    return int(db.insert(QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active, ReaderID, ConnectionType, "
                                        "Host, Port, ComPort, BaudRate, UseModemInitString, ModemInitString) "
                                        "VALUES (0, 0, 'T', 1, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {m.readerId, m.type, m.host, m.port, m.comPort, m.baudIndex, m.useInit, m.initString}));
}

} // namespace

class TerminalSessionTest : public QObject {
    Q_OBJECT
    tv::test::TestContext ctx;

    tv::test::TestDatabases m_dbs;
    // Holds the ports file and is deleted with this object, so it has to last as long as the tests
    // that open COM ports.
    QTemporaryDir m_dir;
    // Terminals are addressed by the order in which they were added: 0 is TCP, 1 the direct line,
    // 2 the modem.
    emu::Emulator m_emulator;

private slots:
    void initTestCase()
    {
        tv::test::ShortenTerminalTimeouts();
        QString error;
        QVERIFY2(tv::test::BindBuiltRsiLibrary(&error), qPrintable(error));
        // An empty connection string means the database could not be created; the next line then
        // stops all tests.
        ctx->SystemConnectionString = m_dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!ctx->SystemConnectionString.isEmpty(), qPrintable(error));

        // Reader 1 on TCP, reader 3 on a direct line (COM1), reader 4 behind a modem (COM4).
        const struct {
            uint32_t reader;
            emu::TransportKind kind;
        } terminals[] = {{1, emu::TransportKind::Tcp}, {3, emu::TransportKind::Serial}, {4, emu::TransportKind::Modem}};
        // The order of the array fixes the numbers used later in tcpPort(0), devicePath(1) and
        // modemLog(2).
        for (const auto& t : terminals) {
            emu::EmulatedTerminal& terminal = m_emulator.addTerminal();
            terminal.setReaderId(t.reader);
            emu::TransportConfig c;
            c.kind = t.kind;
            // Dialling this number gives busy; the rows for a successful dial-up use 5551234.
            c.busyNumbers = QStringList{QStringLiteral("5550001")};
            // The modem answers ERROR to this command. Rows use it both to provoke the refusal and
            // to prove that a switched-off init string is not sent.
            c.refusedCommands = QStringList{QStringLiteral("AT&F9")};
            c.connectDelayMs = 20;
            c.guardMs = 50;
            terminal.setTransport(c);
        }
        QVERIFY2(m_emulator.start(&error), qPrintable(error));
        QVERIFY(m_dir.isValid());
        QFile ports(m_dir.filePath(QStringLiteral("ports.ini")));
        QVERIFY(ports.open(QIODevice::WriteOnly));
        // COM1 and COM4 lead to emulated terminals. COM2 names a device that does not exist, so
        // installing the channel fails; COM3 is a device that exists but is no serial line, so the
        // failure comes one step later, on opening.
        ports.write("[Ports]\nCOM1=" + m_emulator.devicePath(1).toLocal8Bit()
                    + "\nCOM2=/dev/does-not-exist\nCOM3=/dev/null\nCOM4=" + m_emulator.devicePath(2).toLocal8Bit()
                    + "\n");
        // Closing writes the buffered text out before the library can read the file.
        ports.close();
        // Tells the library where the ports file is, as a path in the encoding of the file system.
        qputenv("TV_RSI_PORTS_FILE", QFile::encodeName(ports.fileName()));
    }

    void connect_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("comPort");
        QTest::addColumn<int>("reader");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("useInit");
        QTest::addColumn<QString>("initString");
        QTest::addColumn<QString>("special");
        QTest::addColumn<bool>("ok");
        // Whether the connection type itself is supported. It stays true when a supported type
        // fails to connect.
        QTest::addColumn<bool>("typeValid");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason"); // what the library adds after the text

        const QString success = QStringLiteral("rsiSetHandReader Success. Opening Comm. Channel...Success");
        // The machine ID is not known until the row is inserted, so %1 is filled in by the test.
        const QString wrongReader =
            QStringLiteral("rsiSetHandReader Failed. Reader ID [7] , MachineID [%1], Check ReaderID!");
        const QString invalid = QStringLiteral("Invalid Connection Type!");
        const QString ip = QStringLiteral("127.0.0.1");
        const QString std = QStringLiteral("AT&K0&M0");
        // Rows use the bare type numbers: 3 is Ethernet, 1 a direct line and 2 dial-up. The COM
        // port counts from zero, so 1 means COM2.
        QTest::newRow("Ethernet") << 3 << 0 << 1 << ip << 1 << std << "" << true << true << success << "";
        QTest::newRow("Ethernet, wrong reader ID")
            << 3 << 0 << 7 << ip << 1 << std << "" << false << true << wrongReader
            << "no answer within 0.4 s from reader 7 at 127.0.0.1:";
        QTest::newRow("Ethernet, nobody listening") << 3 << 0 << 1 << ip << 1 << std << "closed port" << false << true
                                                    << "rsiInitWsock Failed, rsiInitWsock(Host, Port)"
                                                    << "connection to 127.0.0.1:1 refused";
        QTest::newRow("Ethernet, socket layer down")
            << 3 << 0 << 1 << ip << 1 << std << "no wsock" << false << true << ""
            << "the network layer is switched off";
        QTest::newRow("Ethernet, interrupted")
            << 3 << 0 << 1 << ip << 1 << std << "interrupt" << false << true
            << "Exception in [HandPunch_ConnectToMachine]. Error Message: Interrupted by the user."
            << "";
        // This type and the next three are refused as such, although their host and port would
        // reach a terminal that answers.
        QTest::newRow("GSM") << 5 << 0 << 1 << ip << 1 << std << "" << false << false << invalid << "";
        QTest::newRow("unknown") << 0 << 0 << 1 << ip << 1 << std << "" << false << false << invalid << "";
        QTest::newRow("Ethernet UDP") << 4 << 0 << 1 << ip << 1 << std << "" << false << false << invalid << "";
        QTest::newRow("type 9") << 9 << 0 << 1 << ip << 1 << std << "" << false << false << invalid << "";
        QTest::newRow("Direct COM 1") << 1 << 0 << 3 << "" << 1 << std << "" << true << true << success << "";
        QTest::newRow("Direct, wrong reader ID") << 1 << 0 << 7 << "" << 1 << std << "" << false << true << wrongReader
                                                 << "no answer within 0.4 s from reader 7 on COM1";
        QTest::newRow("Direct, no such port") << 1 << 1 << 3 << "" << 1 << std << "" << false << true
                                              << "Init Comm. Channel Failed [rsiInstallChannel(ComPort)]"
                                              << "COM2 (/dev/does-not-exist): No such file or directory";
        QTest::newRow("Direct, not a serial line") << 1 << 2 << 3 << "" << 1 << std << "" << false << true
                                                   << "Init Comm. Channel Failed [rsiOpenDirectChannel(Channel, Baud)]"
                                                   << "is not a serial line";
        QTest::newRow("Dial-up with init string")
            << 2 << 3 << 4 << "5551234" << 1 << std << "" << true << true << success << "";
        // The init string would be refused if it were sent, so a successful connect proves that it
        // was left out.
        QTest::newRow("Dial-up, init string off") << 2 << 3 << 4 << "5551234" << 0 << "AT&F9"
                                                  << "" << true << true << success << "";
        QTest::newRow("Dial-up, init string refused") << 2 << 3 << 4 << "5551234" << 1 << "AT&F9"
                                                      << "" << false << true << "rsiSetModemInitString Failed"
                                                      << "answered ERROR to AT&F9";
        // The init string is accepted and the failure comes from dialling, so the text names the
        // number.
        QTest::newRow("Dial-up, busy")
            << 2 << 3 << 4 << "5550001" << 1 << std << "" << false << true
            << "Dialing number [5550001] Failed. rsiOpenModemChannel(Channel, Baud, Telephone)"
            << "dialling 5550001 on COM4";
        QTest::newRow("Dial-up, wrong reader ID") << 2 << 3 << 7 << "5551234" << 0 << std << "" << false << true
                                                  << wrongReader << "no answer within 0.4 s from reader 7 on COM4";
        QTest::newRow("Dial-up, no such port")
            << 2 << 1 << 4 << "5551234" << 1 << std << "" << false << true << "rsiInstallChannel Failed."
            << "COM2 (/dev/does-not-exist): No such file or directory";
    }

    // Stores the row, loads it, connects and compares the text in two parts. On success it also
    // tries a second connect, a command and the disconnect. All rows end with the session
    // disconnected.
    void connect()
    {
        QFETCH(int, type);
        QFETCH(int, comPort);
        QFETCH(int, reader);
        QFETCH(QString, host);
        QFETCH(int, useInit);
        QFETCH(QString, initString);
        QFETCH(QString, special);
        QFETCH(bool, ok);
        QFETCH(bool, typeValid);
        QFETCH(QString, text);
        QFETCH(QString, reason);

        MachineRow row;
        row.type = type;
        row.comPort = comPort;
        row.readerId = reader;
        row.host = host;
        // Port 1 is expected to have no listener; other rows use the port of the emulated TCP
        // terminal.
        row.port = special == QLatin1String("closed port") ? 1 : m_emulator.tcpPort(0);
        row.useInit = useInit;
        row.initString = initString;
        const int id = insertMachine(ctx->SystemConnectionString, row);
        QVERIFY(id > 0);

        TDM_HandPunch session{test::BuiltRsiLibrary()};
        QString result;
        QVERIFY2(LoadMachineConnection(ctx->SystemConnectionString, id, session.Connection(), result),
                 qPrintable(result));
        // Set before the connect, which has to notice it while opening the channel.
        session.InterruptRequested = special == QLatin1String("interrupt");
        if (special == QLatin1String("no wsock"))
            qputenv("TV_RSI_WSOCK_UNAVAILABLE", "1");
        // The modem's log grows over all rows, so its length now marks where this row's commands
        // begin.
        const int modemCommandsBefore = m_emulator.modemLog(2).size();
        // Starts with the opposite of what is expected, so the check fails if the connect does not
        // set it.
        bool valid = !typeValid;
        result = QStringLiteral("stale");
        const bool connected = session.HandPunch_ConnectToMachine(result, valid);
        // Removed before the first check, because a failing check leaves the function and would
        // pass the setting on to later rows.
        qunsetenv("TV_RSI_WSOCK_UNAVAILABLE");
        QCOMPARE(connected, ok);
        // The system's text comes first; the concrete reason follows it.
        const QString expected = text.contains(QLatin1String("%1")) ? text.arg(id) : text;
        QVERIFY2(result.startsWith(expected), qPrintable(result));
        // What follows the system's text. Where a reason is expected after it, it comes as "
        // (reason)".
        const QString added = result.mid(expected.size());
        if (reason.isEmpty())
            QCOMPARE(added, QString());
        else if (expected.isEmpty())
            QVERIFY2(added.contains(reason), qPrintable(added));
        else
            QVERIFY2(added.startsWith(QLatin1String(" (")) && added.endsWith(QLatin1Char(')'))
                         && added.contains(reason),
                     qPrintable(added));
        QCOMPARE(valid, typeValid);
        QCOMPARE(session.Connected(), ok);

        const QStringList modemCommands = m_emulator.modemLog(2).mid(modemCommandsBefore);
        // Just these rows reach the emulated modem. Dial-up on COM2 fails before a command is
        // sent.
        if (type == ctModem && comPort == 3) {
            QCOMPARE(modemCommands.contains(initString), useInit == 1);
            const bool dialed = std::any_of(modemCommands.begin(), modemCommands.end(),
                                            [](const QString& c) { return c.startsWith(QLatin1String("ATD")); });
            // A refused init string must end the attempt before dialling. With the string switched
            // off, the same row dials.
            QCOMPARE(dialed, initString != QLatin1String("AT&F9") || useInit == 0);
        }

        if (ok) {
            // A second connect leaves the open channel alone.
            const int32_t channel = session.Channel();
            QVERIFY(channel != 0);
            // Still returns true, since a connection exists; the text tells the caller that
            // nothing new was opened.
            QVERIFY(session.HandPunch_ConnectToMachine(result, valid));
            QCOMPARE(
                result,
                QStringLiteral("Machine already Connected with Handle (%1), you must disconnect first!").arg(channel));
            QCOMPARE(session.Channel(), channel);
            QString info;
            ReaderInformation readerInfo;
            // Proves that the channel still works after the second connect.
            QVERIFY(session.GetReaderInfo(readerInfo, info));
            QVERIFY(session.HandPunch_Disconnect());
        }
        // Ended disconnected with the channel closed, so the port can be opened again.
        QVERIFY(!session.Connected());
        QCOMPARE(session.Channel(), 0);
        // With nothing connected a disconnect returns false. That holds after a failed connect as
        // well as after the disconnect above.
        QVERIFY(!session.HandPunch_Disconnect());
        // The disconnect must hang up, not merely close the port, or the telephone line would stay
        // open.
        if (type == ctModem && comPort == 3 && ok)
            QCOMPARE(m_emulator.modemLog(2).last(), QStringLiteral("ATH0"));
    }

    void load_data()
    {
        QTest::addColumn<int>("comPort");
        QTest::addColumn<int>("baudIndex");
        QTest::addColumn<QVariant>("readerId");
        QTest::addColumn<int>("useInit");
        // The COM number is the stored port plus one: 7 gives 8.
        QTest::addColumn<int>("comNumber");
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("useInitLoaded");
        QTest::addColumn<QString>("error");
        QTest::newRow("COM 1 at 9600") << 0 << 4 << QVariant(5) << 1 << 1 << 9600 << true << "";
        // Index 3 is 4800 and index 2 is 1200. The list skips 2400, so a rate cannot be worked out
        // by doubling.
        QTest::newRow("4800 follows 1200") << 7 << 3 << QVariant(5) << 0 << 8 << 4800 << false << "";
        QTest::newRow("1200") << 1 << 2 << QVariant(5) << 2 << 2 << 1200 << false << "";
        QTest::newRow("first rate") << 0 << 0 << QVariant(5) << 1 << 1 << 110 << true << "";
        QTest::newRow("last rate") << 0 << 11 << QVariant(5) << 1 << 1 << 921600 << true << "";
        // One past the last index, 11. The row with -1 tests the other end.
        QTest::newRow("rate index 12")
            << 0 << 12 << QVariant(5) << 1 << 0 << 0 << false
            << "Machine with ID \"%1\" has an invalid Baud Rate index (12), it must be 0 to 11!";
        QTest::newRow("rate index -1")
            << 0 << -1 << QVariant(5) << 1 << 0 << 0 << false
            << "Machine with ID \"%1\" has an invalid Baud Rate index (-1), it must be 0 to 11!";
        QTest::newRow("reader ID not a number") << 0 << 4 << QVariant(QStringLiteral("abc")) << 1 << 0 << 0 << false
                                                << "'abc' is not a valid integer value";
    }

    // Loads a row without connecting. The load either takes over all fields or leaves the
    // connection at its reset values, never partly filled from the row.
    void load()
    {
        QFETCH(int, comPort);
        QFETCH(int, baudIndex);
        QFETCH(QVariant, readerId);
        QFETCH(int, useInit);
        QFETCH(int, comNumber);
        QFETCH(int, baud);
        QFETCH(bool, useInitLoaded);
        QFETCH(QString, error);
        MachineRow row;
        row.type = ctModem;
        row.comPort = comPort;
        row.baudIndex = baudIndex;
        row.readerId = readerId;
        row.host = QStringLiteral("5551234");
        row.port = 3002;
        row.useInit = useInit;
        row.initString = QStringLiteral("ATZ");
        const int id = insertMachine(ctx->SystemConnectionString, row);

        MachineConnection c;
        // Set beforehand to show that a failed load does not touch the modem fields.
        c.ModemInitString = QStringLiteral("kept");
        QString text;
        QCOMPARE(LoadMachineConnection(ctx->SystemConnectionString, id, c, text), error.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(text, error.contains(QLatin1String("%1")) ? error.arg(id) : error);
            // The reset values stay; the modem fields keep theirs.
            QCOMPARE(c.MachineID, 0);
            // Type 0 is not supported, so a connect after a failed load is refused instead of
            // reaching some machine.
            QCOMPARE(int(c.ConnectionType), 0);
            QCOMPARE(c.ComPort, 1);
            QCOMPARE(c.BaudRate, 9600);
            QCOMPARE(c.ReaderID, 0);
            // The reset port. The row holds 3002, so 3001 shows that nothing was taken from it.
            QCOMPARE(c.Port, 3001);
            QCOMPARE(c.ModemInitString, QStringLiteral("kept"));
            return;
        }
        QCOMPARE(c.MachineID, id);
        QCOMPARE(int(c.ConnectionType), int(ctModem));
        QCOMPARE(c.ComPort, comNumber);
        QCOMPARE(c.BaudRate, baud);
        QCOMPARE(c.ReaderID, 5);
        QCOMPARE(c.Host, QStringLiteral("5551234"));
        QCOMPARE(c.Port, 3002);
        QCOMPARE(c.UseModemInitString, useInitLoaded);
        QCOMPARE(c.ModemInitString, QStringLiteral("ATZ"));
    }

    // Goes through opening, opening again and closing on one session, including the refusals for a
    // missing machine and for a session in use.
    void openAndCloseMachineSession()
    {
        TDM_HandPunch session{test::BuiltRsiLibrary()};
        QString text;
        QVERIFY(!OpenMachineSession(session, ctx->SystemConnectionString, 99999, text));
        QCOMPARE(text, QStringLiteral("Machine with ID \"99999\" not found!"));
        // A connect after a failed load fails on the reset connection type.
        bool typeValid = true;
        // The failed load left the connection reset, so the text is about the type and no channel
        // is opened.
        QVERIFY(!session.HandPunch_ConnectToMachine(text, typeValid));
        QCOMPARE(text, QStringLiteral("Invalid Connection Type!"));

        MachineRow row;
        row.port = m_emulator.tcpPort(0);
        const int id = insertMachine(ctx->SystemConnectionString, row);
        QVERIFY(OpenMachineSession(session, ctx->SystemConnectionString, id, text));
        QCOMPARE(text, QStringLiteral("rsiSetHandReader Success. Opening Comm. Channel...Success"));
        // Already connected to this machine: nothing is loaded.
        QVERIFY(OpenMachineSession(session, ctx->SystemConnectionString, id, text));
        QCOMPARE(session.Connection().MachineID, id);
        // Connected to another machine: refused, and the session stays with its machine.
        QVERIFY(!OpenMachineSession(session, ctx->SystemConnectionString, 99999, text));
        // Machine 99999 does not exist, yet the text is not "not found": the session in use is
        // noticed before the row is looked up.
        QCOMPARE(text, QStringLiteral("The terminal session is in use by machine \"%1\"; machine \"99999\" was not "
                                      "opened.")
                           .arg(id));
        QVERIFY(session.Connected());
        // The refusal must not overwrite the connection data, since they describe the channel that
        // is still open.
        QCOMPARE(session.Connection().MachineID, id);
        CloseMachineSession(session);
        QVERIFY(!session.Connected());
        QCOMPARE(session.Channel(), 0);
    }

    // The session reports every step to its trace hook.
    void sessionTrace()
    {
        // A session that collects the captions passed to the hook and checks that level and
        // success agree.
        struct Traced : TDM_HandPunch {
            Traced() : TDM_HandPunch(test::BuiltRsiLibrary()) {}
            QStringList captions;
            void SessionTrace(const QString&, const QString& caption, bool success, int level) override
            {
                captions << caption;
                // Steps that succeed are reported at level 1, failed ones at -2.
                QCOMPARE(level, success ? 1 : -2);
            }
        } session;
        // An unsupported type fails without a terminal, which is enough to run the connect from
        // its first step to its last.
        session.Connection().ConnectionType = ctGSM;
        QString text;
        bool typeValid = true;
        QVERIFY(!session.HandPunch_ConnectToMachine(text, typeValid));
        QCOMPARE(session.captions.first(), QStringLiteral("Hand Punch: Connecting"));
        // A failed connect cleans up through the disconnect by itself; the test does not call it.
        QCOMPARE(session.captions.last(), QStringLiteral("Hand Punch: Disconnecting"));
    }
};

QTEST_GUILESS_MAIN(TerminalSessionTest)
#include "TerminalSessionTest.moc"
