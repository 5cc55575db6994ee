/*
 * Turns stored machine health records into verdicts and renders them as a text table, as JSON and
 * as metrics. JudgeHealth is the single place where the limits are applied; the three renderers
 * call it for each machine with the caller's `now` and limits, so the same input gets the same
 * verdict in every format. Nothing is kept between calls. A missing reading is kept apart from
 * zero: it appears as "unknown", "never", an empty field, a JSON null or an absent sample, except
 * that the last-contact metric reports 0. WriteMetricsFile takes bytes that are already rendered
 * and knows nothing of their content.
 */
#include "network/FleetHealth.h"

#include "base/IsoTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdlib>
#include <functional>

namespace tv {

namespace {

// An unknown time becomes null rather than a missing key, so every machine's object has the same
// keys.
QJsonValue jsonTime(const std::optional<QDateTime>& when)
{
    return when ? QJsonValue(IsoTimeWithOffset(*when)) : QJsonValue(QJsonValue::Null);
}

// The cast to qint64 lets one template serve optionals of different integer widths; a fractional
// value would lose its decimals here.
template <typename T>
QJsonValue jsonNumber(const std::optional<T>& value)
{
    return value ? QJsonValue(qint64(*value)) : QJsonValue(QJsonValue::Null);
}

// A label value of the exposition format: backslash, quote and line feed escaped.
QString labelValue(const QString& text)
{
    // Builds a new text in one pass, so a backslash added before a quote is never itself escaped
    // again: a"b becomes a\"b.
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            escaped += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else
            escaped += c;
    }
    return escaped;
}

// A tab or line break in a text would split its line.
QString oneField(const QString& text)
{
    // Replaces one character by one blank, so the length stays the same and a CR LF pair becomes
    // two blanks.
    QString field = text;
    for (QChar& c : field)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return field;
}

// One row of the metric table in FleetHealthMetrics. The two pointers are not owned and refer to
// string literals. The function gets the verdict too, so a metric can report a judged result
// without applying the limits again.
struct Metric {
    const char* name;
    const char* help;
    // The machine's value; none leaves the machine out of this metric.
    std::function<std::optional<double>(const MachineHealth&, const HealthVerdict&)> value;
};

} // namespace

std::optional<int> LogFillPercent(const MachineHealth& health)
{
    // A capacity of zero or less counts as unknown, which also keeps the division below from
    // dividing by zero.
    if (!health.logEntries || !health.logCapacity || *health.logCapacity <= 0)
        return std::nullopt;
    // Multiplies in 64 bits before dividing, since a 32-bit product would overflow above
    // 21,474,836 entries. The division cuts off decimals: 4990 of 5000 is 99.8 and gives 99.
    return int(qint64(*health.logEntries) * 100 / *health.logCapacity);
}

// Each check sets its flag and adds its text together, so `problems` is empty exactly when the
// terminal is reached and no other flag is set. The texts come in a fixed order: contact,
// failures, clock, log.
HealthVerdict JudgeHealth(const MachineHealth& health, const QDateTime& now, const HealthLimits& limits)
{
    HealthVerdict verdict;
    // The limit itself still counts as reached: with 86400 seconds, a contact 86400 seconds old
    // passes and one of 86401 does not. Without any contact the flag stays false.
    verdict.reached = health.lastContact && health.lastContact->secsTo(now) <= limits.maxAgeSeconds;
    if (!health.lastContact)
        verdict.problems << QStringLiteral("never reached");
    else if (!verdict.reached)
        verdict.problems << QStringLiteral("not reached since ") + HealthTimeText(health.lastContact);
    // Independent of `reached`: a terminal contacted an hour ago whose latest run failed is both
    // reached and failing.
    verdict.failing = health.consecutiveFailures > 0;
    if (verdict.failing)
        verdict.problems << (health.consecutiveFailures == 1
                                 ? QStringLiteral("the last run failed")
                                 : QStringLiteral("%1 runs in a row failed").arg(health.consecutiveFailures));
    // Fast and slow clocks are treated alike. With a limit of 60, offsets of 60 and -60 pass, 61
    // and -61 do not; an unknown offset is no drift.
    verdict.clockDrifted =
        health.clockOffsetSeconds && std::llabs(*health.clockOffsetSeconds) > limits.maxClockOffsetSeconds;
    if (verdict.clockDrifted)
        verdict.problems << QStringLiteral("clock off by ") + ClockOffsetText(health);
    const std::optional<int> fill = LogFillPercent(health);
    // Compares the truncated percentage, so with a limit of 90 a log at 4549 of 5000 (90.98, cut
    // to 90) passes and one at 4550 (91) is reported.
    verdict.logNearlyFull = fill && *fill > limits.logFullPercent;
    if (verdict.logNearlyFull)
        verdict.problems << QStringLiteral("log %1 % full").arg(*fill);
    return verdict;
}

QString LogFillText(const MachineHealth& health)
{
    // A fill value exists only when both entries and capacity are known, so the two can be read
    // below without further tests.
    const std::optional<int> fill = LogFillPercent(health);
    if (!fill)
        return QStringLiteral("unknown");
    return QStringLiteral("%1 / %2 (%3 %)").arg(*health.logEntries).arg(*health.logCapacity).arg(*fill);
}

QString ClockOffsetText(const MachineHealth& health)
{
    if (!health.clockOffsetSeconds)
        return QStringLiteral("unknown");
    const qint64 s = *health.clockOffsetSeconds;
    // A negative number brings its own sign; zero is shown as "+0 s".
    return (s >= 0 ? QStringLiteral("+") : QString()) + QString::number(s) + QStringLiteral(" s");
}

QString HealthTimeText(const std::optional<QDateTime>& when)
{
    // Local time is for people reading the table and the problem texts; the JSON times carry an
    // offset and the metrics use Unix seconds.
    return when ? when->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("never");
}

QStringList FleetHealthLines(const QList<MachineHealth>& fleet, const QDateTime& now, const HealthLimits& limits)
{
    // The titles must stay in the order of the fields joined below, since nothing but position
    // ties them together.
    QStringList lines{QStringLiteral(
        "ID\tName\tState\tLast contact\tOperation\tLast poll\tPunches\tLog\tClock offset\tFailures\tLast error")};
    for (const MachineHealth& h : fleet) {
        const HealthVerdict verdict = JudgeHealth(h, now, limits);
        // Name, operation and error are free text and go through oneField, as a tab inside one
        // would shift the later columns. The punch count stays empty without a poll, so it is not
        // mistaken for a poll that brought nothing.
        lines << QStringList{QString::number(h.machineId),
                             oneField(h.name),
                             verdict.problems.isEmpty() ? QStringLiteral("ok")
                                                        : verdict.problems.join(QStringLiteral("; ")),
                             HealthTimeText(h.lastContact),
                             oneField(h.lastOperation),
                             HealthTimeText(h.lastPoll),
                             h.lastPoll ? QString::number(h.lastPollPunches) : QString(),
                             LogFillText(h),
                             ClockOffsetText(h),
                             QString::number(h.consecutiveFailures),
                             oneField(h.lastError)}
                     .join(QLatin1Char('\t'));
    }
    return lines;
}

QByteArray FleetHealthJson(const QList<MachineHealth>& fleet, const QDateTime& now, const HealthLimits& limits)
{
    QJsonArray machines;
    for (const MachineHealth& h : fleet) {
        const HealthVerdict verdict = JudgeHealth(h, now, limits);
        // Texts go in as they are because QJsonDocument does the escaping. QJsonObject sorts its
        // keys, so the order written here is not the order in the output.
        machines.append(QJsonObject{
            {QStringLiteral("ID"), h.machineId},
            {QStringLiteral("Name"), h.name},
            {QStringLiteral("Healthy"), verdict.problems.isEmpty()},
            {QStringLiteral("Reached"), verdict.reached},
            {QStringLiteral("Problems"), QJsonArray::fromStringList(verdict.problems)},
            {QStringLiteral("LastContact"), jsonTime(h.lastContact)},
            {QStringLiteral("LastOperation"), h.lastOperation},
            {QStringLiteral("LastPoll"), jsonTime(h.lastPoll)},
            {QStringLiteral("LastPollPunches"), h.lastPoll ? QJsonValue(h.lastPollPunches) : QJsonValue()},
            {QStringLiteral("LogEntries"), jsonNumber(h.logEntries)},
            {QStringLiteral("LogCapacity"), jsonNumber(h.logCapacity)},
            {QStringLiteral("LogFillPercent"), jsonNumber(LogFillPercent(h))},
            {QStringLiteral("ClockOffsetSeconds"), jsonNumber(h.clockOffsetSeconds)},
            {QStringLiteral("ClockReadAt"), jsonTime(h.clockReadAt)},
            {QStringLiteral("ConsecutiveFailures"), h.consecutiveFailures},
            {QStringLiteral("LastError"), h.lastError},
            {QStringLiteral("LastErrorAt"), jsonTime(h.lastErrorAt)},
        });
    }
    return QJsonDocument(machines).toJson(QJsonDocument::Indented);
}

QByteArray FleetHealthMetrics(const QList<MachineHealth>& fleet, const QDateTime& now, const HealthLimits& limits)
{
    using Value = std::optional<double>;
    const auto seconds = [](const std::optional<QDateTime>& when) -> Value {
        return when ? Value(double(when->toSecsSinceEpoch())) : Value();
    };
    // The table drives the loop below, so a new metric needs only a new entry. Some functions hold
    // `seconds` by reference and must not outlive this call. Returning an empty Value leaves the
    // machine out; last contact uses 0 instead, so a terminal never reached still has a sample.
    const QList<Metric> metrics{
        {"tallyvane_terminal_up", "1 when the terminal was reached within the maximum age, else 0.",
         [](const MachineHealth&, const HealthVerdict& v) { return Value(v.reached ? 1 : 0); }},
        {"tallyvane_terminal_last_contact_timestamp_seconds",
         "Last successful contact with the terminal, Unix time; 0 when never.",
         [&](const MachineHealth& h, const HealthVerdict&) { return Value(seconds(h.lastContact).value_or(0)); }},
        {"tallyvane_terminal_consecutive_failures", "Runs in a row that failed on the terminal.",
         [](const MachineHealth& h, const HealthVerdict&) { return Value(h.consecutiveFailures); }},
        {"tallyvane_terminal_last_poll_timestamp_seconds", "Last successful poll of the terminal's punches, Unix time.",
         [&](const MachineHealth& h, const HealthVerdict&) { return seconds(h.lastPoll); }},
        {"tallyvane_terminal_last_poll_punches", "New punches the last poll brought.",
         [](const MachineHealth& h, const HealthVerdict&) { return h.lastPoll ? Value(h.lastPollPunches) : Value(); }},
        {"tallyvane_terminal_log_entries", "Punches waiting in the terminal's log at the last reading.",
         [](const MachineHealth& h, const HealthVerdict&) { return h.logEntries ? Value(*h.logEntries) : Value(); }},
        {"tallyvane_terminal_log_capacity", "Capacity of the terminal's log.",
         [](const MachineHealth& h, const HealthVerdict&) { return h.logCapacity ? Value(*h.logCapacity) : Value(); }},
        {"tallyvane_terminal_clock_offset_seconds",
         "The terminal's clock minus the server's at the last sync or reading.",
         [](const MachineHealth& h, const HealthVerdict&) {
             return h.clockOffsetSeconds ? Value(double(*h.clockOffsetSeconds)) : Value();
         }},
    };
    // Judged once per machine and matched to `fleet` by index, because the loop below passes over
    // the whole fleet again for each metric.
    QList<HealthVerdict> verdicts;
    for (const MachineHealth& h : fleet)
        verdicts << JudgeHealth(h, now, limits);
    QByteArray text;
    // The exposition format wants all samples of a metric together under its HELP and TYPE lines,
    // hence metrics outside and machines inside. The two header lines are written even when no
    // machine has a value.
    for (const Metric& metric : metrics) {
        text += QByteArray("# HELP ") + metric.name + ' ' + metric.help + "\n# TYPE " + metric.name + " gauge\n";
        for (qsizetype i = 0; i < fleet.size(); ++i) {
            const Value value = metric.value(fleet[i], verdicts[i]);
            if (!value)
                continue;
            // A sample reads like tallyvane_terminal_up{machine_id="3",machine="Gate"} 1. The ID
            // keeps machines of the same name apart. Fifteen significant digits write a Unix time
            // such as 1700000000 in full, where the default six would give 1.7e+09.
            text += QByteArray(metric.name) + "{machine_id=\"" + QByteArray::number(fleet[i].machineId)
                    + "\",machine=\"" + labelValue(fleet[i].name).toUtf8() + "\"} "
                    + QByteArray::number(*value, 'g', 15) + '\n';
        }
    }
    // Written even for an empty fleet and taken from the same `now` as the verdicts, so a
    // monitoring system can tell when the figures themselves have grown old.
    text += "# HELP tallyvane_status_timestamp_seconds When this status was written, Unix time.\n"
            "# TYPE tallyvane_status_timestamp_seconds gauge\n"
            "tallyvane_status_timestamp_seconds "
            + QByteArray::number(now.toSecsSinceEpoch()) + '\n';
    return text;
}

bool WriteMetricsFile(const QString& fileName, const QByteArray& metrics, QString* errorText)
{
    QSaveFile file(fileName);
    // The steps run in this order and stop at the first failure; a short write counts as one. Only
    // commit() puts the new content in place, so after a failed open or write the previous file
    // remains.
    if (!file.open(QIODevice::WriteOnly) || file.write(metrics) != metrics.size() || !file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

} // namespace tv
