/*
 * Reads the stored health of the terminals, judges it against an age and a clock limit and reports
 * it as text lines or JSON, with a metrics file on request. RunStatusCommand parses the limits
 * first, so that a bad one returns 2 before the database is read. One time stamp and one set of
 * limits serve the report, the metrics and the exit status, so that they judge the fleet alike.
 */
#include "StatusCommand.h"

#include "db/MachineHealthStore.h"
#include "network/FleetHealth.h"

#include "Installation.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cstdio>

namespace tv::admin {

const char* const statusUsageText =
    "  status [--json] [--max-age AGE] [--max-clock-offset SECONDS] [--prometheus FILE]\n"
    "              per terminal: last contact, last poll, log fill, clock offset, last error;\n"
    "              exit 1 when a terminal was not reached within AGE (default 24h; s, m, h, d)\n";

namespace {

// "90", "90s", "15m", "24h", "2d" in seconds; none when it is not such a text.
std::optional<qint64> ageSeconds(const QString& text)
{
    // Nine digits at most keep the product far inside qint64: 999999999 days are about 8.6e13
    // seconds. A sign, a fraction or a space before the unit does not match.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,9})([smhd]?)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 count = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
    // A missing unit falls through to 1 just as "s" does: "90" gives 90, "15m" gives 15 * 60 =
    // 900.
    const qint64 scale = unit == QLatin1String("m")   ? 60
                         : unit == QLatin1String("h") ? 3600
                         : unit == QLatin1String("d") ? 86400
                                                      : 1;
    return count * scale;
}

} // namespace

int RunStatusCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions({QCommandLineOption(QStringLiteral("json")),
                       {QStringLiteral("max-age"), QString(), QStringLiteral("age")},
                       {QStringLiteral("max-clock-offset"), QString(), QStringLiteral("seconds")},
                       {QStringLiteral("prometheus"), QString(), QStringLiteral("file")}});
    if (!parseCommandLine(parser, arguments))
        return 2;
    // The command word is itself a positional argument, hence 1 and not 0.
    if (parser.positionalArguments().size() != 1) {
        printError(QStringLiteral("status takes no further arguments."));
        return 2;
    }
    // Each limit keeps the default of HealthLimits unless its option is given.
    HealthLimits limits;
    if (parser.isSet(QStringLiteral("max-age"))) {
        const auto age = ageSeconds(parser.value(QStringLiteral("max-age")));
        if (!age) {
            printError(QStringLiteral("--max-age needs an age such as 3600, 90m, 24h or 2d."));
            return 2;
        }
        limits.maxAgeSeconds = *age;
    }
    if (parser.isSet(QStringLiteral("max-clock-offset"))) {
        // Shares the parser for ages, so 2m is accepted too and means 120 seconds; a negative
        // offset is refused.
        const auto offset = ageSeconds(parser.value(QStringLiteral("max-clock-offset")));
        if (!offset) {
            printError(QStringLiteral("--max-clock-offset needs a number of seconds."));
            return 2;
        }
        limits.maxClockOffsetSeconds = *offset;
    }
    const std::optional<AppContext> found = installationContext(parser);
    if (!found)
        return 1;
    const AppContext& context = *found;
    QList<MachineHealth> fleet;
    QString error;
    if (!ReadMachineHealth(context.SystemConnectionString, &fleet, &error)) {
        printError(QStringLiteral("Cannot read the fleet's health: ") + error);
        return 1;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (parser.isSet(QStringLiteral("prometheus"))) {
        const QString file = parser.value(QStringLiteral("prometheus"));
        // Written in addition to the report and before it: when this fails, the command ends with
        // 1 and prints no report.
        if (!WriteMetricsFile(file, FleetHealthMetrics(fleet, now, limits), &error)) {
            printError(QStringLiteral("Cannot write %1: %2").arg(file, error));
            return 1;
        }
    }
    if (parser.isSet(QStringLiteral("json"))) {
        const QByteArray json = FleetHealthJson(fleet, now, limits);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    } else {
        for (const QString& line : FleetHealthLines(fleet, now, limits))
            printLine(line);
    }
    // The exit status rests on reached alone, and one terminal without it is enough for 1. An
    // empty fleet gives 0.
    bool allReached = true;
    for (const MachineHealth& health : fleet)
        allReached = allReached && JudgeHealth(health, now, limits).reached;
    return allReached ? 0 : 1;
}

} // namespace tv::admin
