#pragma once
// The benchmarks' last lines: one "RESULT <name> ratio <x> limit <y> ok|over"
// per figure, the ratio being our time over the baseline's.

#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tv::bench {

// The middle of a run's timings (the upper one of an even count).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
