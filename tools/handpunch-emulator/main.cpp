// handpunch-emulator: runs a network of emulated HandPunch terminals given on
// the command line or kept in a JSON state file, with control commands on
// its standard input and its control socket; "handpunch-emulator control"
// hands one command to a running emulator.
#include "ControlConsole.h"
#include "ControlSocket.h"
#include "Emulator.h"
#include "TerminalSpec.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Written by the signal handler and read by the loop in main. A volatile sig_atomic_t is the kind
// of object a handler may set without a data race in the interrupted code.
volatile std::sig_atomic_t g_quit = 0;

// Only sets the flag, because saving, printing and closing sockets are not allowed inside a signal
// handler. The loop in main sees the flag at its next round and does the shutdown there.
void onSignal(int)
{
    g_quit = 1;
}

// Both --help and a usage error print this text. The control commands at its end come from the
// console itself, so a change to them needs no edit here.
QString usageText()
{
    return QStringLiteral(
               "usage: handpunch-emulator [STATE.json] [--terminal MODEL:PORT:READERID]... [options]\n"
               "  STATE.json     terminals and their state, saved whenever it changes; made with one HP2K on\n"
               "                 TCP port 3001 when missing and no --terminal is given. Without it the\n"
               "                 terminals of --terminal live in memory only.\n"
               "  --terminal MODEL:PORT:READERID\n"
               "                 serve this terminal (repeatable), e.g. HP4K:3001:1. MODEL: HP2K, HP3K, HP4K,\n"
               "                 HKCR, HKII, SPECIAL. PORT: a TCP port on 127.0.0.1 (0: any free one), serial or\n"
               "                 modem (a new pseudo-terminal), serial@DEVICE or modem@DEVICE. A terminal of the\n"
               "                 state file on the same port or device is reused with its users.\n"
               "  --seed N       give every terminal the users 1..N with templates (its user capacity grows to N\n"
               "                 when smaller; a store holds at most 32768, an HP4K 6784)\n"
               "  --punches N    add N punches to every terminal's transaction log (a full log drops its oldest)\n"
               "  --latency MS   every terminal waits MS milliseconds before each answer\n"
               "  --enroll MODE[:MS]\n"
               "                 how remote enrollments end on every terminal after MS ms: template, timeout,\n"
               "                 cancel, or manual (they wait for a control command, then time out)\n"
               "  --log FILE     append the name of every request received to FILE (kept to 1 MiB, then FILE.1)\n"
               "  --control SOCKET\n"
               "                 also take control commands on this local socket (only from the same user);\n"
               "                 \"default\" is Data/handpunch-emulator.sock in the program's folder\n"
               "  --list         print the terminals, then exit\n"
               "  --help         this text\n"
               "It prints one line per terminal (number, model, where it listens, reader ID, users, punches), then\n"
               "a line"
               " starting with \"ready\", and runs until SIGINT, SIGTERM or \"quit\".\n\n"
               "usage: handpunch-emulator control [--socket SOCKET] COMMAND...\n"
               "  hands one control command to the emulator listening on SOCKET (default: the program folder's\n"
               "  Data/handpunch-emulator.sock, where scripts/run-desk.sh --demo starts it) and prints its reply;\n"
               "  e.g. handpunch-emulator control hand 1. Exit status 1 when the reply is an error.\n\n")
           + tv::emu::ControlConsole::help();
}

// Returns the exit status 2, so a caller can write "return usage(...)" and end the program with
// it. Without a problem text only the usage is printed.
int usage(QTextStream& err, const QString& problem = {})
{
    if (!problem.isEmpty())
        err << "handpunch-emulator: " << problem << "\n";
    err << usageText();
    return 2;
}

// Reads what standard input has, and hands over each whole line.
class LineReader {
public:
    // False once standard input has ended.
    bool poll(int timeoutMs, QStringList* lines)
    {
        // A closed standard input would make poll() return at once on each call. Sleeping for the
        // timeout instead keeps the caller's loop from spinning while the emulator runs on without
        // input.
        if (m_ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return false;
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // A timeout and a failed poll, such as one interrupted by a signal, both count as "nothing
        // yet". The caller then gets to look at its quit flag.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return true;
        char buf[1024];
        // One read for each call: poll() has just reported the descriptor ready, while a second
        // read could block and hold up the control socket and the quit flag.
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            // Zero bytes mean the end of input. An interrupted read is simply tried again at the
            // next call, and other read errors are treated like the end.
            m_ended = n == 0 || errno != EINTR;
            return !m_ended;
        }
        m_pending.append(buf, n);
        qsizetype eol;
        // One read may bring several lines or part of one. With "a\nb\nc" pending, "a" and "b" are
        // handed over and "c" waits for the rest of its line.
        while ((eol = m_pending.indexOf('\n')) >= 0) {
            *lines << QString::fromLocal8Bit(m_pending.left(eol)).trimmed();
            m_pending.remove(0, eol + 1);
        }
        // Checked after the whole lines are taken out, so only an unfinished line counts. It
        // bounds the memory that input without newlines can use.
        if (m_pending.size() > 4096) // no command is that long
            m_pending.clear();
        return true;
    }

private:
    // The bytes after the last newline, kept between calls. Decoding waits until the line is
    // whole, so a multi-byte character split between two reads still comes out right.
    QByteArray m_pending;
    bool m_ended = false;
};

// The emulator and the "control" client both resolve "default" here, which is what makes them meet
// on the same socket. It needs the QCoreApplication to exist, since the path is derived from the
// program's folder.
QString controlPath(const QString& given)
{
    return given == QLatin1String("default") ? tv::emu::ControlSocket::defaultPath(QCoreApplication::applicationDirPath())
                                             : given;
}

// "handpunch-emulator control [--socket SOCKET] COMMAND...".
int sendControlCommand(QStringList args, QTextStream& out, QTextStream& err)
{
    QString socket = QStringLiteral("default");
    // --socket is recognised only in front of the command. Words after that belong to the command
    // and are passed on unchanged.
    if (args.size() >= 2 && args.first() == QLatin1String("--socket")) {
        socket = args.at(1);
        args = args.mid(2);
    }
    if (args.isEmpty())
        return usage(err, QStringLiteral("control needs a command, e.g. control hand 1"));
    QStringList reply;
    QString error;
    // The words are joined by single spaces into one command line. Not reaching the emulator gives
    // 2, which callers can tell from 1, a command the emulator answered with an error.
    if (!tv::emu::ControlSocket::send(controlPath(socket), args.join(QLatin1Char(' ')), &reply, &error)) {
        err << "handpunch-emulator: " << error << "\n";
        return 2;
    }
    bool refused = false;
    // Error lines go to standard error and the others to standard output. One error line among
    // several is enough to make the exit status 1.
    for (const QString& line : reply) {
        (line.startsWith(QLatin1String("error: ")) ? err : out) << line << "\n";
        refused = refused || line.startsWith(QLatin1String("error: "));
    }
    return refused ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    // Recognised only as the first argument, and before the options are parsed, because what
    // follows belongs to the running emulator and not to this process.
    if (args.value(0) == QLatin1String("control"))
        return sendControlCommand(args.mid(1), out, err);
    QString statePath, logPath, enrollMode, control;
    QList<tv::emu::TerminalSpec> specs;
    // -1 stands for "not given". That keeps --latency 0 apart from no --latency at all: the first
    // sets the delay to 0, the second leaves each terminal's own delay.
    int seed = -1, punches = -1, latency = -1, enrollMs = -1;
    bool list = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Moves i on to the option's value and accepts it from 0 to max. Call it once for an
        // option, and only when hasValue holds.
        auto number = [&](int max, int* value) {
            bool ok = false;
            *value = args[++i].toInt(&ok);
            return ok && *value >= 0 && *value <= max;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << usageText();
            return 0;
        } else if (a == QLatin1String("--seed") && hasValue) {
            if (!number(32768, &seed))
                return usage(err, QStringLiteral("--seed takes a number of users"));
        } else if (a == QLatin1String("--punches") && hasValue) {
            if (!number(65535, &punches))
                return usage(err, QStringLiteral("--punches takes a number of punches"));
        } else if (a == QLatin1String("--latency") && hasValue) {
            if (!number(tv::emu::EmulatedTerminal::MaxLatencyMs, &latency))
                return usage(err, QStringLiteral("--latency takes milliseconds"));
        } else if (a == QLatin1String("--terminal") && hasValue) {
            tv::emu::TerminalSpec spec;
            QString problem;
            if (!tv::emu::parseTerminalSpec(args[++i], &spec, &problem))
                return usage(err, problem);
            specs << spec;
        } else if (a == QLatin1String("--enroll") && hasValue) {
            // "template:500" gives the mode "template" and 500 ms. A plain "template" leaves
            // enrollMs at -1, which later keeps each terminal's present time. "cancel:1:2" leaves
            // "1:2" as the number, which does not convert and is refused.
            enrollMode = args[++i].section(QLatin1Char(':'), 0, 0);
            const QString ms = args[i].section(QLatin1Char(':'), 1);
            bool ok = true;
            enrollMs = ms.isEmpty() ? -1 : ms.toInt(&ok);
            if (!QStringList{QStringLiteral("template"), QStringLiteral("timeout"), QStringLiteral("cancel"),
                             QStringLiteral("manual")}
                     .contains(enrollMode)
                || !ok || (!ms.isEmpty() && enrollMs < 0))
                return usage(err, QStringLiteral("--enroll takes template, timeout, cancel or manual, and :MS"));
        } else if (a == QLatin1String("--log") && hasValue) {
            logPath = args[++i];
        } else if (a == QLatin1String("--control") && hasValue) {
            control = controlPath(args[++i]);
        } else if (a == QLatin1String("--list")) {
            list = true;
        } else if (!a.startsWith(QLatin1String("--")) && statePath.isEmpty()) {
            statePath = a;
        } else {
            // Also reached by a second file name and by an option whose value is missing: "--seed"
            // as the last argument matches none of the branches above.
            return usage(err, QStringLiteral("unexpected argument \"%1\"").arg(a));
        }
    }
    if (statePath.isEmpty() && specs.isEmpty())
        return usage(err, QStringLiteral("give a state file, --terminal, or both"));

    tv::emu::Emulator emulator;
    QString error;
    // A state file that exists but cannot be loaded ends the program here, before the first save
    // could overwrite it.
    if (!statePath.isEmpty() && QFile::exists(statePath)) {
        if (!emulator.load(statePath, &error)) {
            err << error << "\n";
            return 1;
        }
    } else if (specs.isEmpty()) {
        tv::emu::EmulatedTerminal& t = emulator.addTerminal();
        tv::emu::TransportConfig tcp;
        tcp.tcpPort = 3001;
        t.setTransport(tcp);
    }
    // Comes after loading, so that a terminal of the state file can be found and reused with its
    // users.
    for (const auto& spec : specs)
        tv::emu::applyTerminalSpec(emulator, spec);
    for (int i = 0; i < emulator.terminalCount(); ++i) {
        tv::emu::EmulatedTerminal& t = emulator.terminal(i);
        if (seed > 0) {
            // The capacity has to grow before the users are added, and max() keeps it from
            // shrinking. With a capacity of 512, --seed 1000 asks for 1000 while --seed 100 leaves
            // 512.
            t.setUserCapacity(std::max(t.userCapacity(), seed));
            t.seedUsers(seed);
        }
        if (punches > 0)
            t.seedPunches(punches);
        if (latency >= 0)
            t.setLatencyMs(latency);
        if (!enrollMode.isEmpty())
            t.setEnrollment(enrollMs >= 0 ? enrollMs : t.enrollmentMs(), enrollMode);
    }
    // Without a state file there is nothing to write and this counts as success. Failures are
    // printed here, so callers only decide whether to go on.
    auto save = [&] {
        if (!statePath.isEmpty() && !emulator.save(statePath, &error)) {
            err << error << "\n";
            return false;
        }
        return true;
    };
    // Saving before the terminals start makes a state path that cannot be written known at once.
    // It also means --list leaves a newly made state file behind.
    if (!save())
        return 1;
    if (list) {
        for (const QString& line : emulator.describe())
            out << line << "\n";
        return 0;
    }
    for (int i = 0; i < emulator.terminalCount(); ++i)
        emulator.terminal(i).setRequestLogFile(logPath);
    tv::emu::ControlSocket controlSocket;
    if (!control.isEmpty() && !controlSocket.listen(control, &error)) {
        err << "handpunch-emulator: " << error << "\n";
        return 1;
    }
    if (!emulator.start(&error)) {
        err << error << "\n";
        return 1;
    }
    for (const QString& line : emulator.describe())
        out << line << "\n";
    out << "ready: " << emulator.terminalCount() << " terminals; control commands on standard input (\"help\")";
    if (!control.isEmpty())
        out << " and on " << control << " (handpunch-emulator control --socket " << control << " help)";
    out << "\n";
    // Output to a pipe is buffered. Without the flush, a script waiting for the "ready" line might
    // not see it while the emulator sits idle.
    out.flush();

    // Until this point a signal ends the process by its default action. From here on it ends the
    // loop, so the terminals are stopped and the state is saved.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    tv::emu::ControlConsole console(emulator);
    LineReader input;
    bool quit = false;
    // Each round waits briefly for standard input and then serves the control socket. Both run on
    // this thread, so two commands do not execute at the same time. "quit" from either source sets
    // the same flag.
    while (!g_quit && !quit) {
        QStringList lines;
        input.poll(100, &lines);
        for (const QString& line : lines) {
            for (const QString& reply : console.execute(line, &quit))
                out << reply << "\n";
            out.flush();
        }
        // The reply goes back to the sender and is also echoed, together with the command, so the
        // emulator's own output shows what was done over the socket.
        controlSocket.serve(100, [&](const QString& line) {
            const QStringList reply = console.execute(line, &quit);
            out << "control: " << line << "\n";
            for (const QString& replyLine : reply)
                out << replyLine << "\n";
            out.flush();
            return reply;
        });
        // A failed save is reported but does not stop the loop, so the terminals stay up.
        if (emulator.takeChanges())
            save();
    }
    // Stopping comes before the last save, so that the file holds the state the terminals ended
    // with.
    emulator.stop();
    save();
    return 0;
}
