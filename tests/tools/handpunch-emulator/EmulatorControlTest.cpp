// The emulator's command line (--terminal) and its control commands, as a
// demo person or a test uses them while the desk talks to a terminal.
#include "ControlConsole.h"
#include "ControlSocket.h"
#include "Emulator.h"
#include "LinkCodes.h"
#include "TerminalSpec.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tv::emu::EmulatedTerminal;

// Builds a request addressed to the terminal's own reader id and passes it straight to handle(),
// so no port, line or event loop is involved. The sequence number is fixed at 1. Callers
// dereference the result without testing it, so use it only for requests the terminal is sure to
// answer.
std::optional<tv::link::Frame> ask(EmulatedTerminal& t, uint8_t command, std::vector<uint8_t> payload = {})
{
    tv::link::Frame f;
    f.command = command;
    f.readerId = t.readerId();
    f.sequence = 1;
    f.payload = std::move(payload);
    return t.handle(f);
}

// Status bytes 40 (finished with a template) and 44 (failed) as "40" / "44" / "".
QString enrollmentState(EmulatedTerminal& t)
{
    // Byte 40 is tested first, so it wins if both are set. The payload must hold at least 45
    // bytes, because the indexes are not checked. With neither byte set the result is a null
    // string, which QCOMPARE treats as equal to an empty one.
    const auto status = ask(t, tv::link::CmdGetStatus);
    return status->payload[40] ? QStringLiteral("40") : status->payload[44] ? QStringLiteral("44") : QString();
}

// A nonzero reply status gives a null string, which is how a failed enrollment matches the empty
// template in the test rows.
QString lastTemplate(EmulatedTerminal& t)
{
    const auto a = ask(t, tv::link::CmdGetLastTemplate);
    if (a->status != 0)
        return {};
    // The template starts after two leading bytes and is nine bytes long, so the text is always 18
    // upper-case hex digits, the same form the "hand" command takes.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(a->payload.data()) + 2, 9).toHex().toUpper());
}

} // namespace

// The class has no fields: every test builds its own emulator, console, socket or process, so
// tests can run alone or in any order. Some tests work on the objects in this process; those named
// program... start the handpunch-emulator binary from the directory in TV_PROGRAM_DIR, which must
// be set for them.
class EmulatorControlTest : public QObject {
    Q_OBJECT

private slots:
    void terminalSpecs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("model");
        // The numeric value of the spec's kind: 0 for TCP, 1 for serial, 2 for modem. Reordering
        // that enumeration breaks these rows.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("device");
        QTest::addColumn<uint>("reader");
        QTest::newRow("tcp") << "HP4K:3001:1" << true << "HP4K" << 0 << 3001 << "" << 1u;
        // The model is matched without regard to case and stored in upper case. Port 0 is valid
        // here, and so is reader 255.
        QTest::newRow("lower-case model, any port") << "hkii:0:255" << true << "HKII" << 0 << 0 << "" << 255u;
        QTest::newRow("serial pseudo-terminal") << "HP2K:serial:3" << true << "HP2K" << 1 << 0 << "" << 3u;
        // The text after "@" becomes the device, while the port stays 0 because this line does not
        // use one.
        QTest::newRow("modem on a device")
            << "HP3K:modem@/dev/ttyS1:4" << true << "HP3K" << 2 << 0 << "/dev/ttyS1" << 4u;
        // In the invalid rows the columns after "valid" are only fillers; the test returns before
        // it fetches them.
        QTest::newRow("unknown model") << "HP9K:3001:1" << false << "" << 0 << 0 << "" << 0u;
        // 70000 does not fit a 16-bit port, whose highest value is 65535.
        QTest::newRow("port out of range") << "HP4K:70000:1" << false << "" << 0 << 0 << "" << 0u;
        QTest::newRow("unknown line") << "HP4K:usb:1" << false << "" << 0 << 0 << "" << 0u;
        QTest::newRow("no reader") << "HP4K:3001" << false << "" << 0 << 0 << "" << 0u;
        QTest::newRow("reader not a number") << "HP4K:3001:one" << false << "" << 0 << 0 << "" << 0u;
        QTest::newRow("too many parts") << "HP4K:3001:1:9" << false << "" << 0 << 0 << "" << 0u;
    }

    void terminalSpecs()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        tv::emu::TerminalSpec spec;
        QString error;
        QCOMPARE(tv::emu::parseTerminalSpec(text, &spec, &error), valid);
        if (!valid) {
            // The message has to quote the option and the rejected text, for example "--terminal
            // HP9K:3001:1", so that the user can tell which of several --terminal options was
            // wrong.
            QVERIFY(error.startsWith(QStringLiteral("--terminal ") + text));
            return;
        }
        QFETCH(QString, model);
        QFETCH(int, kind);
        QFETCH(int, port);
        QFETCH(QString, device);
        QFETCH(uint, reader);
        QCOMPARE(spec.model, model);
        // Compared as int so that the data table can hold plain numbers instead of the enumeration
        // type.
        QCOMPARE(int(spec.kind), kind);
        QCOMPARE(spec.tcpPort, port);
        QCOMPARE(spec.device, device);
        QCOMPARE(spec.readerId, reader);
    }

    // A terminal of the state file on the same port keeps its users.
    void specReusesTheTerminalOnItsPort()
    {
        tv::emu::Emulator e;
        auto& kept = e.addTerminal();
        tv::emu::TransportConfig c;
        c.tcpPort = 3005;
        kept.setTransport(c);
        kept.seedUsers(4);
        tv::emu::TerminalSpec same, other;
        // A null error pointer is accepted when the text parses.
        QVERIFY(tv::emu::parseTerminalSpec(QStringLiteral("HP4K:3005:9"), &same, nullptr));
        QVERIFY(tv::emu::parseTerminalSpec(QStringLiteral("HP2K:3006:1"), &other, nullptr));
        // Addresses are compared, not contents: the spec must change the existing terminal in
        // place. Port 3005 matches, so the model becomes HP4K and the reader 9, while the 4 seeded
        // users stay.
        QCOMPARE(&tv::emu::applyTerminalSpec(e, same), &kept);
        QCOMPARE(kept.modelName(), QStringLiteral("HP4K"));
        QCOMPARE(kept.readerId(), 9u);
        QCOMPARE(kept.userCount(), 4);
        // No terminal uses port 3006, so this spec adds one, at index 1.
        tv::emu::applyTerminalSpec(e, other);
        QCOMPARE(e.terminalCount(), 2);
        QCOMPARE(e.terminal(1).transport().tcpPort, 3006);
    }

    // The person at the terminal places a hand, lets it time out or cancels,
    // before or while the enrollment runs.
    void enrollmentByHand_data()
    {
        QTest::addColumn<QString>("command");
        // True sends the console command before CmdEnroll, which checks that the terminal
        // remembers the action until an enrollment starts.
        QTest::addColumn<bool>("beforeStart");
        QTest::addColumn<QString>("state");
        // The expected template in hex, "*" for any template of the right length, or empty where
        // the enrollment fails and none is available.
        QTest::addColumn<QString>("templ");
        QTest::newRow("hand with a template") << "hand 1 0A1B2C3D4E5F607182" << false << "40"
                                              << "0A1B2C3D4E5F607182";
        QTest::newRow("hand armed before the start") << "hand 1 112233445566778899" << true << "40"
                                                     << "112233445566778899";
        QTest::newRow("hand, template made up") << "hand 1" << false << "40"
                                                << "*";
        QTest::newRow("time-out") << "enroll-timeout 1" << false << "44"
                                  << "";
        QTest::newRow("cancel on the keypad") << "enroll-cancel 1" << true << "44"
                                              << "";
        // The delay is 150 ms, well within the time QTRY_COMPARE keeps polling.
        QTest::newRow("hand after a delay") << "hand 1 after 150" << false << "40"
                                            << "*";
    }

    void enrollmentByHand()
    {
        QFETCH(QString, command);
        QFETCH(bool, beforeStart);
        QFETCH(QString, state);
        QFETCH(QString, templ);
        tv::emu::Emulator e;
        auto& t = e.addTerminal();
        // The 60-second limit is far longer than QTRY_COMPARE waits by default, so a state change
        // seen below comes from the console command and not from the enrollment running out by
        // itself.
        t.setEnrollment(60000, QStringLiteral("manual"));
        tv::emu::ControlConsole console(e);
        bool quit = false;
        if (beforeStart)
            QVERIFY(console.execute(command, &quit).first().startsWith(QLatin1String("ok: ")));
        QCOMPARE(ask(t, tv::link::CmdEnroll, {0, 0, 0, 0})->status, uint16_t(0));
        if (!beforeStart) {
            QCOMPARE(enrollmentState(t), QString()); // manual: nothing happens by itself
            QVERIFY(console.execute(command, &quit).first().startsWith(QLatin1String("ok: ")));
        }
        // Polls while running the event loop, which the delayed row needs because its hand is
        // placed only after the command has returned.
        QTRY_COMPARE(enrollmentState(t), state);
        // A made-up template has no known value, so only its length is checked: 9 bytes give 18
        // hex digits.
        if (templ == QLatin1String("*"))
            QCOMPARE(lastTemplate(t).size(), 18);
        else
            QCOMPARE(lastTemplate(t), templ);
        // execute() reports a request to end the program through this flag; an enrollment command
        // must leave it alone.
        QVERIFY(!quit);
    }

    void manualEnrollmentTimesOutAtTheTerminal()
    {
        tv::emu::Emulator e;
        auto& t = e.addTerminal();
        tv::emu::ControlConsole console(e);
        bool quit = false;
        // Sets mode and limit through the console instead of setEnrollment(). With no hand placed,
        // the 100 ms limit alone must turn the state to "44".
        QCOMPARE(console.execute(QStringLiteral("enroll-mode 1 manual 100"), &quit),
                 QStringList{QStringLiteral("ok: terminal 1: enrollments end as manual after 100 ms")});
        QCOMPARE(ask(t, tv::link::CmdEnroll, {0, 0, 0, 0})->status, uint16_t(0));
        QTRY_COMPARE(enrollmentState(t), QStringLiteral("44"));
    }

    void latencyPerTerminal()
    {
        tv::emu::Emulator e;
        e.addTerminal();
        auto& second = e.addTerminal();
        tv::emu::ControlConsole console(e);
        bool quit = false;
        // Console commands count terminals from 1 while terminal() counts from 0, so "latency 2
        // 50" must change the second one and leave terminal(0) at 0 ms.
        QCOMPARE(console.execute(QStringLiteral("latency 2 50"), &quit),
                 QStringList{QStringLiteral("ok: terminal 2 answers after 50 ms")});
        QCOMPARE(second.latencyMs(), 50);
        QCOMPARE(e.terminal(0).latencyMs(), 0);
    }

    void refuseNextUserRecord()
    {
        tv::emu::Emulator e;
        auto& t = e.addTerminal();
        tv::emu::ControlConsole console(e);
        bool quit = false;
        QVERIFY(console.execute(QStringLiteral("refuse-user 1"), &quit).first().startsWith(QLatin1String("ok: ")));
        // The same record is sent twice, so the only difference between the two requests is the
        // armed refusal, which the first one uses up.
        std::vector<uint8_t> record(24, 0);
        record[4] = 0x07; // user 7
        QCOMPARE(ask(t, tv::link::CmdPutUser, record)->status, uint16_t(tv::link::StatusRefused));
        QCOMPARE(ask(t, tv::link::CmdPutUser, record)->status, uint16_t(0)); // only the next one
        QCOMPARE(t.userCount(), 1);
    }

    void badCommands_data()
    {
        // The test adds a single terminal, so 1 is the only valid number in these lines; "hand 3"
        // is well formed but names a terminal that does not exist.
        QTest::addColumn<QString>("line");
        QTest::newRow("unknown command") << "jump 1";
        QTest::newRow("no terminal") << "hand";
        QTest::newRow("terminal out of range") << "hand 3";
        QTest::newRow("terminal not a number") << "hand one";
        QTest::newRow("template too short") << "hand 1 0A1B";
        // It has the full 18 characters, so it must fail on the two G digits and not on its length
        // as the row above does.
        QTest::newRow("template not hex") << "hand 1 0A1B2C3D4E5F6071GG";
        QTest::newRow("bad delay") << "hand 1 after soon";
        QTest::newRow("unknown mode") << "enroll-mode 1 fast";
        QTest::newRow("extra words") << "refuse-user 1 2";
        QTest::newRow("latency not a number") << "latency 1 slow";
        QTest::newRow("negative latency") << "latency 1 -5";
    }

    void badCommands()
    {
        QFETCH(QString, line);
        tv::emu::Emulator e;
        e.addTerminal();
        tv::emu::ControlConsole console(e);
        bool quit = false;
        // A bad line must give exactly one reply line starting with "error: ". The control
        // client's exit code, tested further down, tells such replies from "ok: " ones.
        const QStringList reply = console.execute(line, &quit);
        QCOMPARE(reply.size(), 1);
        QVERIFY2(reply.first().startsWith(QLatin1String("error: ")), qPrintable(reply.first()));
    }

    // The program: terminals from the command line, printed, then driven
    // through standard input.
    void programServesTerminalsOfTheCommandLine()
    {
        QProcess p;
        // Port 0 lets the system pick a free port, so the test cannot collide with a port in use;
        // the actual number is matched below with \d+. --seed and --punches apply to both
        // terminals.
        p.start(qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/handpunch-emulator"),
                {QStringLiteral("--terminal"), QStringLiteral("HP4K:0:5"), QStringLiteral("--terminal"),
                 QStringLiteral("HP2K:serial:2"), QStringLiteral("--seed"), QStringLiteral("20"),
                 QStringLiteral("--punches"), QStringLiteral("7")});
        QVERIFY(p.waitForStarted());
        QByteArray output;
        // Output may arrive in pieces and each read returns only what is new, so the condition
        // appends to the buffer every time it is polled.
        QTRY_VERIFY_WITH_TIMEOUT((output += p.readAllStandardOutput()).contains("ready"), 10000);
        const QList<QByteArray> lines = output.split('\n');
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^1: HP4K on tcp 127\\.0\\.0\\.1:\\d+, reader 5, 20 users, 7 punches \\(.*\\)$"))
                     .match(QString::fromLatin1(lines.value(0)))
                     .hasMatch(),
                 lines.value(0).constData());
        // The system names the pseudo-terminal, so the pattern accepts any path below /dev.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^2: HP2K on serial /dev/\\S+, reader 2, 20 users, 7 punches \\(.*\\)$"))
                .match(QString::fromLatin1(lines.value(1)))
                .hasMatch(),
            lines.value(1).constData());
        QVERIFY(lines.value(2).startsWith("ready: 2 terminals"));
        // All four commands are written at once and must be handled in order. The impossible date
        // and time, 30 February at 25:00:00, are deliberate: the emulator has to take and repeat
        // them unchanged.
        p.write("refuse-user 2\npunch 1 20 F3 2024-02-30 25:00:00\nlist\nquit\n");
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        // Includes the startup text, which shows 7 punches for both terminals. The later match on
        // "8 punches" can therefore come only from "list", after the added punch was counted.
        const QByteArray rest = output + p.readAllStandardOutput();
        QVERIFY(rest.contains("ok: terminal 2 refuses the next user record\n"));
        QVERIFY2(rest.contains("ok: terminal 1: punch 8, user 20, F3, 2024-02-30 25:00:00\n"), rest.constData());
        QVERIFY(rest.contains(", reader 5, 20 users, 8 punches ("));
    }

    // The control socket of a running emulator: "control" hands it a command
    // and exits with the reply's verdict; what is not the emulator's own
    // socket is never taken over.
    void programTakesCommandsOnItsControlSocket()
    {
        QTemporaryDir dir;
        const QString program = qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/handpunch-emulator");
        const QString socket = dir.filePath(QStringLiteral("c.sock"));
        QProcess emulator;
        emulator.start(program,
                       {QStringLiteral("--terminal"), QStringLiteral("HP2K:0:1"), QStringLiteral("--control"), socket});
        QVERIFY(emulator.waitForStarted());
        QByteArray output;
        // Waiting for "ready" ensures the socket is listening before the first client connects.
        QTRY_VERIFY_WITH_TIMEOUT((output += emulator.readAllStandardOutput()).contains("ready"), 10000);
        QVERIFY2(output.contains(" and on " + socket.toLocal8Bit()), output.constData());

        // Runs the same program as a client and returns its exit code: 0 for an "ok" reply, 1 for
        // an error reply, 2 when no emulator is listening. Both output streams are joined, so the
        // checks do not depend on which one carries the message.
        auto control = [&](const QStringList& words, QByteArray* out = nullptr) {
            QProcess p;
            p.start(program, QStringList{QStringLiteral("control"), QStringLiteral("--socket"), socket} + words);
            p.waitForFinished(10000);
            if (out)
                *out = p.readAllStandardOutput() + p.readAllStandardError();
            return p.exitCode();
        };
        QByteArray reply;
        QCOMPARE(control({QStringLiteral("refuse-user"), QStringLiteral("1")}, &reply), 0);
        QCOMPARE(reply, QByteArray("ok: terminal 1 refuses the next user record\n"));
        QCOMPARE(control({QStringLiteral("hand"), QStringLiteral("9")}, &reply), 1);
        QVERIFY2(reply.startsWith("error: no terminal 9"), reply.constData());
        // More than a command can be: refused, and the emulator serves on.
        QStringList flood{QStringLiteral("punch")};
        // Joined by single spaces, "punch" and 1200 words of four digits make 5 + 1200 * 5 = 6005
        // characters.
        for (int i = 0; i < 1200; ++i)
            flood << QStringLiteral("1234");
        QCOMPARE(control(flood, &reply), 1);
        QCOMPARE(reply, QByteArray("error: no command is that long\n"));

        // A second emulator on the same socket is refused, the first keeps it.
        QProcess second;
        second.start(program,
                     {QStringLiteral("--terminal"), QStringLiteral("HP2K:0:1"), QStringLiteral("--control"), socket});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(second.readAllStandardError().contains("another emulator is listening"));
        // Shows that the first emulator still answers after the second one gave up.
        QCOMPARE(control({QStringLiteral("list")}, &reply), 0);

        QCOMPARE(control({QStringLiteral("quit")}, &reply), 0);
        QVERIFY(emulator.waitForFinished(10000));
        QVERIFY(!QFileInfo::exists(socket)); // removed at the end
        // The exit code must be 2 and not 1, so that a script can tell a missing emulator from a
        // refused command.
        QCOMPARE(control({QStringLiteral("list")}, &reply), 2);
        QVERIFY2(reply.contains("no emulator is listening"), reply.constData());
    }

    void controlSocketIsNotMadeOverAnotherFile_data()
    {
        // "file" puts a plain file at the socket path, "link" a symbolic link to an existing file,
        // and "dangling" a symbolic link whose target does not exist.
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file") << "file";
        QTest::newRow("a link to a file") << "link";
        QTest::newRow("a dangling link") << "dangling";
    }
    void controlSocketIsNotMadeOverAnotherFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("precious"));
        const QString path = dir.filePath(QStringLiteral("c.sock"));
        // The content sits at the socket path itself or at the link's target, depending on the
        // row. The block closes the file, so "keep" is written out before listen() runs.
        if (kind != QLatin1String("dangling")) {
            QFile file(kind == QLatin1String("file") ? path : target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep");
        }
        if (kind != QLatin1String("file"))
            QVERIFY(QFile::link(target, path));
        tv::emu::ControlSocket socket;
        QString error;
        QVERIFY(!socket.listen(path, &error));
        QVERIFY2(error.contains(QLatin1String("is not a socket")), qPrintable(error));
        // isSymLink() looks at the path itself without following it, so this shows that the link
        // or file was not replaced by something else.
        QVERIFY(QFileInfo(path).isSymLink() == (kind != QLatin1String("file")));
        if (kind != QLatin1String("dangling")) {
            QFile file(kind == QLatin1String("file") ? path : target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("keep"));
        } else {
            // Nothing may have been created through the link either.
            QVERIFY(!QFileInfo::exists(target));
        }
    }

    // Only the owner may connect; a socket left by an emulator that died is
    // taken over.
    void controlSocketIsTheOwnersAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("c.sock"));
        {
            tv::emu::ControlSocket stale;
            QString error;
            QVERIFY2(stale.listen(path, &error), qPrintable(error));
            // Masks out the owner's bits; none of the group and other read or write bits may
            // remain.
            QCOMPARE(QFileInfo(path).permissions()
                         & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                     QFile::Permissions());
            // Ends without removing its socket, as a killed emulator would.
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + ".kept").constData()) == 0);
        }
        // Must come after the block, once nothing listens any more. The path then holds a real
        // socket file without a listener, which listen() has to replace, unlike the plain files
        // and links in the test above.
        QVERIFY(::rename(QFile::encodeName(path + ".kept").constData(), QFile::encodeName(path).constData()) == 0);
        tv::emu::ControlSocket socket;
        QString error;
        QVERIFY2(socket.listen(path, &error), qPrintable(error));
    }

    // Another user who reaches the socket (its modes opened by mistake) is
    // refused by who they are, and their command is not carried out.
    void controlSocketRefusesAnotherUser()
    {
        // Only root can switch the child to another user id.
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("c.sock"));
        tv::emu::ControlSocket socket;
        QString error;
        QVERIFY2(socket.listen(path, &error), qPrintable(error));
        // QTemporaryDir makes its directory accessible to the owner only. Opening both the
        // directory and the socket lets the child's connect() succeed, so the refusal has to come
        // from ControlSocket and not from file permissions.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);

        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // Strictly less, which leaves room for the terminating zero that the zero-initialised
        // address already holds.
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::copy(name.cbegin(), name.cend(), address.sun_path);
        // Built before the fork because the child only compares against it and must not allocate.
        const QByteArray refusal("error: the emulator takes commands only from the user running it\n");
        // The socket is already listening, so the child can connect and write before the parent
        // first calls serve(); the connection waits in the queue.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) { // nobody: connects, sends "quit", reads the answer
            // The group has to go first: once the user id is dropped, the process may no longer
            // change its group. The exit codes 3, 4 and 5 tell a failed switch, a failed
            // connection and a wrong answer apart.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ::_exit(4);
            (void)!::write(fd, "quit\n", 5);
            char reply[256];
            ssize_t got = 0, n = 0;
            // A stream may deliver the answer in parts, so this reads until the other end closes
            // or the buffer is full. The child finishes only once the emulator closes the
            // connection.
            while (got < ssize_t(sizeof reply) && (n = ::read(fd, reply + got, sizeof reply - size_t(got))) > 0)
                got += n;
            // No allocation after fork: memcmp only.
            ::_exit(got == refusal.size() && std::memcmp(reply, refusal.constData(), size_t(got)) == 0 ? 0 : 5);
        }
        QStringList executed;
        int status = 0;
        QDeadlineTimer deadline(10000);
        // Alternates between checking for the child's end without blocking and serving the socket
        // for 50 ms at a time. A blocking waitpid() would hang, since the child waits for an
        // answer that only this loop can give.
        while (::waitpid(child, &status, WNOHANG) == 0 && !deadline.hasExpired())
            socket.serve(50, [&](const QString& line) {
                // Records whatever gets past the user check; the list must still be empty at the
                // end, which proves that "quit" was not carried out.
                executed << line;
                return QStringList{QStringLiteral("ok")};
            });
        // The child is killed and reaped before the test fails, so that it does not outlive the
        // test or remain as a zombie.
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            QFAIL("the other user's client got no answer");
        }
        // WEXITSTATUS has meaning only after a normal exit, so this is checked first.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(executed, QStringList());
    }

    void programRefusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing to serve") << QStringList{};
        // "x" is neither a port number nor a known line name.
        QTest::newRow("bad terminal") << QStringList{QStringLiteral("--terminal"), QStringLiteral("HP4K:x:1")};
        QTest::newRow("bad seed") << QStringList{QStringLiteral("--terminal"), QStringLiteral("HP4K:0:1"),
                                                 QStringLiteral("--seed"), QStringLiteral("-3")};
        QTest::newRow("bad enroll mode") << QStringList{QStringLiteral("--terminal"), QStringLiteral("HP4K:0:1"),
                                                        QStringLiteral("--enroll"), QStringLiteral("sometimes")};
    }

    void programRefusesBadArguments()
    {
        QFETCH(QStringList, args);
        QProcess p;
        p.start(qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/handpunch-emulator"), args);
        // The program has to end by itself: if it accepted the arguments and began to serve, this
        // wait would run out after 10 seconds.
        QVERIFY(p.waitForFinished(10000));
        // Wrong usage gives 2, apart from the 1 that a busy control socket gives.
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("usage: handpunch-emulator"));
    }
};

// Supplies a main() with a QCoreApplication, so the tests need no display but still have the event
// loop that the QTRY macros run. The moc output is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(EmulatorControlTest)
#include "EmulatorControlTest.moc"
