// A poll of 20,000 punches (PollPunches, into SQLite) over a line that drops
// about every 2,000 entries, polled again after each drop until every entry
// is in, against the same poll over a line that never drops. The poll stores
// and frees in steps, so each attempt keeps what it read.
//
// Ends with "RESULT punch_poll_dropping_line ratio <x> limit 2.00 ok|over".
//   bench_punch_poll_drops [--punches N] [--rounds N]
#include "db/DatabaseHelpers.h"
#include "db/SystemSchema.h"
#include "operations/PunchPoll.h"
#include "terminal/RsiLibrary.h"
#include "terminal/TDM_HandPunch.h"

#include "BenchFigures.h"
#include "Emulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace tv;

namespace {

constexpr double kLimit = 2.0;
const QDateTime kPollTime(QDate(2026, 12, 15), QTime(9, 30));

bool connectTo(TDM_HandPunch& session, int port)
{
    MachineConnection& c = session.Connection();
    c.MachineID = 1;
    c.ConnectionType = ctEthernet;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = port;
    c.ReaderID = 1;
    QString error;
    bool typeValid = false;
    if (session.HandPunch_ConnectToMachine(error, typeValid))
        return true;
    std::fprintf(stderr, "connect: %s\n", qPrintable(error));
    return false;
}

// Seconds for polling every punch of a fresh terminal; `dropEvery` requests
// per connection (0: never) end the line, and the poll is started again on a
// new connection until it succeeds. -1 when it fails.
double pollAll(const RsiLibrary& rsi, const QString& cs, int punches, int dropAfterRequests, int* attempts)
{
    if (!ExecuteSql(cs, QStringLiteral("DELETE FROM Transactions")))
        return -1;
    emu::Emulator emulator;
    emu::EmulatedTerminal& terminal = emulator.addTerminal();
    terminal.setModel(QStringLiteral("HP4K"));
    terminal.setLogCapacity(punches);
    terminal.seedPunches(punches);
    emu::TerminalFaults faults;
    faults.dropAfterRequests = dropAfterRequests;
    terminal.setFaults(faults);
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(error));
        return -1;
    }
    TDM_HandPunch session(rsi);
    session.Timings = TerminalTimings{0, 0, 5};
    QElapsedTimer clock;
    clock.start();
    *attempts = 0;
    for (;;) {
        if (++*attempts > 200 || !connectTo(session, emulator.tcpPort(0)))
            return -1;
        const PunchPollResult result = PollPunches(session, cs, 1, kPollTime);
        session.HandPunch_Disconnect();
        if (result.ok)
            break;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (terminal.punchCount() != 0 || CountRows(cs, QStringLiteral("SELECT ID FROM Transactions")) != punches) {
        std::fprintf(stderr, "the poll left %d punches on the terminal\n", terminal.punchCount());
        return -1;
    }
    return seconds;
}

// How many requests the session's connect makes.
int connectRequests(const RsiLibrary& rsi)
{
    emu::Emulator emulator;
    emu::EmulatedTerminal& terminal = emulator.addTerminal();
    terminal.setModel(QStringLiteral("HP4K"));
    QString error;
    if (!emulator.start(&error))
        return -1;
    TDM_HandPunch session(rsi);
    session.Timings = TerminalTimings{0, 0, 5};
    if (!connectTo(session, emulator.tcpPort(0)))
        return -1;
    return int(terminal.requestLog().size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int punches = 20000, rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--punches"))
            punches = std::clamp(args[i + 1].toInt(), 2000, 65535);
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
    }
    RsiLibrary rsi;
    QString error;
    if (!BindRsiLibrary(QStringLiteral(TV_BENCH_PROGRAM_DIR "/librsidll32.so"), rsi, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir folder;
    const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("bench.db"));
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error)) {
        std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
        return 1;
    }
    // Reader and log information, then seven banks and one freeing: the
    // eighth bank's answer is cut off, about 2,000 entries into each line.
    const int connect = connectRequests(rsi);
    const int dropAfter = connect + 2 + 7 + 1;
    bool ok = connect > 0;
    std::vector<double> steady, dropping;
    int attempts = 0, steadyAttempts = 0;
    for (int round = 0; ok && round < rounds; ++round) {
        const double s = pollAll(rsi, cs, punches, 0, &steadyAttempts);
        const double d = pollAll(rsi, cs, punches, dropAfter, &attempts);
        ok = s > 0 && d > 0 && steadyAttempts == 1;
        steady.push_back(s);
        dropping.push_back(d);
    }
    if (!ok)
        return bench::ReportFigures({{QStringLiteral("punch_poll_dropping_line"), 0}}, kLimit, false);
    const double s = bench::median(steady), d = bench::median(dropping);
    std::printf("%d punches: one line %.3f s | a line dropped after %d requests, %d attempts %.3f s\n", punches, s,
                dropAfter, attempts, d);
    return bench::ReportFigures({{QStringLiteral("punch_poll_dropping_line"), d / s}}, kLimit, true);
}
