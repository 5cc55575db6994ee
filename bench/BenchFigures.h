#pragma once
// The benchmarks' last lines: one "RESULT <name> ratio <x> limit <y> ok|over"
// per figure, the ratio being our time over the baseline's. Every figure is
// the median of its rounds over the baseline's median of as many rounds run
// side by side, and says how many rounds it took.

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace tv::bench {

// The middle of a run's timings (the upper one of an even count).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The time of `work` in milliseconds; `ok` turns false when it fails.
inline double timedMs(const std::function<bool()>& work, bool& ok)
{
    QElapsedTimer timer;
    timer.start();
    ok = work() && ok;
    return double(timer.nsecsElapsed()) / 1e6;
}

// The timings of one figure: ours and the baseline's, one pair per round.
struct Rounds {
    std::vector<double> ours, base;
    double ratio() const { return median(ours) / median(base); }
    // "<what>: ours <x> ms, <baseline> <y> ms (medians of <n> rounds)"
    void print(const char* what, const char* baseline) const
    {
        std::printf("%s: ours %.2f ms, %s %.2f ms (medians of %d rounds)\n", what, median(ours), baseline, median(base),
                    int(ours.size()));
    }
};

struct Figure {
    QString name;
    double ratio = 0;
};

// One line; true when the figure was measured and is within the limit.
inline bool ReportFigure(const QString& name, double ratio, double limit, bool measured = true)
{
    const bool within = measured && ratio <= limit;
    std::printf("RESULT %s ratio %.3f limit %.2f %s\n", qPrintable(name), ratio, limit, within ? "ok" : "over");
    return within;
}

// A line per figure, after a note when a run failed (its figures are then
// all "over"); the benchmark's exit status.
inline int ReportFigures(const std::vector<Figure>& figures, double limit, bool runsSucceeded)
{
    if (!runsSucceeded)
        std::printf("a run failed; the figures are not comparable\n");
    bool ok = runsSucceeded;
    for (const Figure& figure : figures)
        ok = ReportFigure(figure.name, figure.ratio, limit, runsSucceeded) && ok;
    return ok ? 0 : 1;
}

} // namespace tv::bench
