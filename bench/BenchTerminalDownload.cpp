// Downloads every user of an emulated HP2K through DownloadUserRecords with
// the list of lines: users per second over loopback, and at emulated serial
// line speeds the time against what the protocol's bytes need on the line,
// each ending with "RESULT terminal_download_<rate> ratio <x> limit 1.10 ok|over".
// The bytes are every request and answer frame the emulated terminal's link
// carried during the download (its request log keeps only the latest
// requests, too few for a download of thousands of users).
//
//   bench_terminal_download [--users N] [--rates 0,115200,9600]
#include "terminal/RsiLibrary.h"
#include "terminal/TDM_HandPunch.h"

#include "BenchFigures.h"
#include "Emulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace tv;

namespace {

bool run(const RsiLibrary& rsi, int users, int bitRate)
{
    emu::Emulator emulator;
    emu::EmulatedTerminal& terminal = emulator.addTerminal();
    terminal.setModel(QStringLiteral("HP2K"));
    terminal.setUserCapacity(users);
    terminal.seedUsers(users);
    emu::TerminalFaults faults;
    faults.lineBitRate = bitRate;
    terminal.setFaults(faults);
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(error));
        return false;
    }
    TDM_HandPunch session(rsi);
    MachineConnection& c = session.Connection();
    c.ConnectionType = ctEthernet;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = emulator.tcpPort(0);
    c.ReaderID = 1;
    bool typeValid = false;
    if (!session.HandPunch_ConnectToMachine(error, typeValid)) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(error));
        return false;
    }
    terminal.clearRequestLog();

    QStringList lines;
    int usersRead = 0, kilobytes = 0, perBank = 0;
    QElapsedTimer clock;
    clock.start();
    const bool ok = session.DownloadUserRecords(&lines, {}, usersRead, kilobytes, perBank, error);
    const double seconds = clock.nsecsElapsed() / 1e9;
    session.HandPunch_Disconnect();
    if (!ok || lines.size() != users) {
        std::fprintf(stderr, "download failed: %s (%lld lines)\n", qPrintable(error), qlonglong(lines.size()));
        return false;
    }
    // Every frame the download put on the line, counted by the terminal's link.
    const qint64 bytes = terminal.lineBytes();
    if (bitRate <= 0) {
        std::printf("loopback, no line limit: %d users in %.3f s = %.0f users/s (goal >= 5000), %lld protocol bytes\n",
                    users, seconds, users / seconds, qlonglong(bytes));
    } else {
        const double lineSeconds = double(bytes) * 10.0 / bitRate;
        std::printf("%d bit/s: %d users in %.2f s = %.1f users/s; %lld protocol bytes need %.2f s on the line "
                    "(one round: the line time is the baseline)\n",
                    bitRate, users, seconds, users / seconds, qlonglong(bytes), lineSeconds);
        // The baseline is the line itself: the protocol's bytes at its bit rate.
        const double ratio = seconds / lineSeconds;
        const bool within = tv::bench::ReportFigure(QStringLiteral("terminal_download_%1").arg(bitRate), ratio, 1.1);
        std::fflush(stdout);
        return within;
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int users = 3000;
    QList<int> rates{0, 115200, 9600};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--users"))
            users = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rates")) {
            rates.clear();
            for (const QString& r : args[i + 1].split(QLatin1Char(',')))
                rates << r.toInt();
        }
    }
    QString missing;
    RsiLibrary rsi;
    if (!BindRsiLibrary(QStringLiteral(TV_BENCH_PROGRAM_DIR "/librsidll32.so"), rsi, &missing)) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    bool ok = true;
    for (int rate : rates)
        ok = run(rsi, users, rate) && ok;
    return ok ? 0 : 1;
}
