// handpunch-emulator: runs a network of emulated HandPunch terminals from a
// JSON state file.
#include "Emulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <csignal>
#include <thread>

namespace {

volatile std::sig_atomic_t g_quit = 0;

void onSignal(int)
{
    g_quit = 1;
}

int usage(QTextStream& err)
{
    err << "usage: handpunch-emulator STATE.json [--seed N] [--list] [--log FILE]\n"
           "  STATE.json  terminals and their state; made with one HP2K on TCP port 3001 when missing\n"
           "  --seed N    give every terminal the users 1..N with templates\n"
           "  --list      print the terminals and where they listen, then exit\n"
           "  --log FILE  append every request received to FILE\n"
           "  --latency MS  every terminal waits MS milliseconds before each answer\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    QString statePath, logPath;
    int seed = -1, latency = -1;
    bool list = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--seed") && i + 1 < args.size()) {
            bool ok = false;
            seed = args[++i].toInt(&ok);
            if (!ok || seed < 0)
                return usage(err);
        } else if (a == QLatin1String("--latency") && i + 1 < args.size()) {
            bool ok = false;
            latency = args[++i].toInt(&ok);
            if (!ok || latency < 0 || latency > tv::emu::EmulatedTerminal::MaxLatencyMs)
                return usage(err);
        } else if (a == QLatin1String("--log") && i + 1 < args.size()) {
            logPath = args[++i];
        } else if (a == QLatin1String("--list")) {
            list = true;
        } else if (!a.startsWith(QLatin1String("--")) && statePath.isEmpty()) {
            statePath = a;
        } else {
            return usage(err);
        }
    }
    if (statePath.isEmpty())
        return usage(err);

    tv::emu::Emulator emulator;
    QString error;
    if (QFile::exists(statePath)) {
        if (!emulator.load(statePath, &error)) {
            err << error << "\n";
            return 1;
        }
    } else {
        tv::emu::EmulatedTerminal& t = emulator.addTerminal();
        tv::emu::TransportConfig tcp;
        tcp.tcpPort = 3001;
        t.setTransport(tcp);
    }
    if (seed > 0)
        for (int i = 0; i < emulator.terminalCount(); ++i)
            emulator.terminal(i).seedUsers(seed);
    if (latency >= 0)
        for (int i = 0; i < emulator.terminalCount(); ++i)
            emulator.terminal(i).setLatencyMs(latency);
    if (!emulator.save(statePath, &error)) {
        err << error << "\n";
        return 1;
    }
    if (list) {
        for (const QString& line : emulator.describe())
            out << line << "\n";
        return 0;
    }
    for (int i = 0; i < emulator.terminalCount(); ++i)
        emulator.terminal(i).setRequestLogFile(logPath);
    if (!emulator.start(&error)) {
        err << error << "\n";
        return 1;
    }
    for (const QString& line : emulator.describe())
        out << line << "\n";
    out.flush();

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_quit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (emulator.takeChanges() && !emulator.save(statePath, &error))
            err << error << "\n";
    }
    emulator.stop();
    emulator.save(statePath, &error);
    return 0;
}
