// Reads a terminal's whole transaction log through rsidll32, bank after bank:
// at an emulated 115,200 bit/s against the time the protocol's bytes need on
// that line, and over loopback against reading as many user data banks (the
// library's other bulk read) from the same kind of terminal.
//
// Ends with "RESULT punch_download_loopback_vs_data_banks ratio <x> limit
// 1.50 ok|over" and "RESULT punch_download_<rate>_vs_line_time ratio <x>
// limit 1.10 ok|over".
//   bench_punch_download [--punches N] [--rate BITS]
#include "BenchFigures.h"
#include "Emulator.h"
#include "rsidll32.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int FrameOverhead = 14 + 4; // header and checksum

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct Download {
    bool ok = false;
    int punches = 0;
    qint64 lineBytes = 0; // both ways, frames included
    double seconds = 0;
};

// A running emulator with one terminal holding `punches` punches.
struct Terminal {
    tv::emu::Emulator emulator;
    int32_t channel = 0;

    Terminal(int punches, int bitRate)
    {
        auto& t = emulator.addTerminal();
        t.setModel(QStringLiteral("HP2K"));
        t.setUserCapacity(256);
        t.seedUsers(256);
        t.setLogCapacity(std::max(punches, 1));
        t.seedPunches(punches);
        tv::emu::TerminalFaults faults;
        faults.lineBitRate = bitRate;
        t.setFaults(faults);
        QString error;
        if (!emulator.start(&error)) {
            std::fprintf(stderr, "emulator: %s\n", qPrintable(error));
            return;
        }
        channel = rsiInitWsock("127.0.0.1", emulator.tcpPort(0));
        if (!channel || rsiSetHandReader(channel, 1, 0) != 0) {
            std::fprintf(stderr, "cannot reach the emulated terminal\n");
            channel = 0;
        }
    }
    ~Terminal()
    {
        if (channel)
            rsiCloseWsock(channel);
    }
};

// The whole log as a poll reads it: the log information, then banks from the
// oldest entry until every entry present is in.
Download readLog(int32_t channel)
{
    Download d;
    QElapsedTimer clock;
    clock.start();
    uint8_t info[RSI_LOG_INFO_SIZE];
    if (rsiGetLogInfo(channel, info) != 0)
        return d;
    d.lineBytes += 2 * FrameOverhead + RSI_LOG_INFO_SIZE;
    const uint32_t first = get32(info), present = get32(info + 4);
    uint32_t next = first;
    uint8_t bank[RSI_LOG_BANK_SIZE];
    while (uint32_t(d.punches) < present) {
        int32_t count = 0;
        if (rsiGetLogBank(channel, next, bank, &count) != 0 || count == 0)
            return d;
        d.lineBytes += 2 * FrameOverhead + 4 + 2 + qint64(count) * RSI_LOG_RECORD_SIZE;
        for (int i = 0; i < count; ++i)
            if (get32(bank + i * RSI_LOG_RECORD_SIZE) != next + uint32_t(i))
                return d;
        d.punches += count;
        next += uint32_t(count);
    }
    d.seconds = clock.nsecsElapsed() / 1e9;
    d.ok = true;
    return d;
}

// As many 4096-byte user data banks as the log download needed banks.
double readDataBanks(int32_t channel, int banks)
{
    QElapsedTimer clock;
    clock.start();
    uint8_t block[RSI_DATA_BANK_SIZE];
    for (int i = 0; i < banks; ++i)
        if (rsiGetDataBank(channel, 0, block) != 0)
            return -1;
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int punches = 20000, rate = 115200;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--punches"))
            punches = std::clamp(args[i + 1].toInt(), 1, 65535);
        else if (args[i] == QLatin1String("--rate"))
            rate = std::max(110, args[i + 1].toInt());
    }
    if (rsiStartupWsock() != 0)
        return 1;
    bool ok = true;

    // Loopback: the median of several runs of each, side by side.
    {
        constexpr int kRounds = 7;
        Terminal t(punches, 0);
        if (!t.channel)
            return 1;
        std::vector<double> downloads, baselines;
        const int banks = (punches + RSI_LOG_RECORDS_PER_BANK - 1) / RSI_LOG_RECORDS_PER_BANK;
        for (int run = 0; run < kRounds; ++run) {
            const Download d = readLog(t.channel);
            if (!d.ok || d.punches != punches) {
                std::fprintf(stderr, "loopback download failed after %d punches\n", d.punches);
                return 1;
            }
            downloads.push_back(d.seconds);
            const double b = readDataBanks(t.channel, banks + 1);
            if (b < 0)
                return 1;
            baselines.push_back(b);
        }
        const double download = tv::bench::median(downloads), baseline = tv::bench::median(baselines);
        std::printf("loopback: %d punches in %.4f s = %.0f punches/s; %d user data banks in %.4f s (medians of %d "
                    "rounds)\n",
                    punches, download, punches / download, banks + 1, baseline, kRounds);
        ok = tv::bench::ReportFigure(QStringLiteral("punch_download_loopback_vs_data_banks"), download / baseline, 1.5)
             && ok;
    }

    // The emulated serial line: the download against the line time of its bytes.
    {
        Terminal t(punches, rate);
        if (!t.channel)
            return 1;
        const Download d = readLog(t.channel);
        if (!d.ok || d.punches != punches) {
            std::fprintf(stderr, "download at %d bit/s failed after %d punches\n", rate, d.punches);
            return 1;
        }
        const double lineSeconds = double(d.lineBytes) * 10.0 / rate;
        std::printf("%d bit/s: %d punches in %.2f s; %lld protocol bytes need %.2f s on the line "
                    "(%.2f s for the records alone; one round: the line time is the baseline)\n",
                    rate, punches, d.seconds, qlonglong(d.lineBytes), lineSeconds,
                    double(punches) * RSI_LOG_RECORD_SIZE * 10.0 / rate);
        ok = tv::bench::ReportFigure(QStringLiteral("punch_download_%1_vs_line_time").arg(rate),
                                     d.seconds / lineSeconds, 1.1)
             && ok;
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
