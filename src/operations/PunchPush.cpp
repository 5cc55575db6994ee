#include "operations/PunchPush.h"

#include "base/IsoTime.h"
#include "db/TransactionStore.h"
#include "operations/HttpPoster.h"
#include "terminal/PunchLogRecords.h"

#include <QHash>
#include <QHostAddress>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace tv {

namespace {

const QString storedTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A JSON string: quotes, backslashes and control characters escaped, the
// rest as UTF-8.
void appendJsonString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (uchar(c) < 0x20) {
                out.append("\\u00");
                out.append(hex[uchar(c) >> 4]);
                out.append(hex[uchar(c) & 0xf]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// A text value, or null for none.
void appendJsonText(QByteArray& out, const std::optional<QString>& text)
{
    if (text)
        appendJsonString(out, *text);
    else
        out.append("null");
}

std::optional<QString> isoTimeOf(const QString& stored)
{
    const QDateTime local = QDateTime::fromString(stored, storedTimeFormat);
    return local.isValid() ? std::optional<QString>(IsoTimeWithOffset(local)) : std::nullopt;
}

// Stored local times in ISO 8601 with the site's UTC offset at that time. The
// C library looks at the system's time zone file on every local-time
// conversion, so a batch asks for each hour's offset once: an hour whose first
// and last second exist and have the same offset has it throughout, and its
// times take that offset's text; any other time (a change of offset within
// the hour, an unusual text) is converted on its own.
class IsoTimes {
public:
    std::optional<QString> operator()(const QString& stored)
    {
        bool ok = stored.size() == 19 && stored.at(4) == QLatin1Char('-') && stored.at(7) == QLatin1Char('-')
                  && stored.at(10) == QLatin1Char(' ') && stored.at(13) == QLatin1Char(':')
                  && stored.at(16) == QLatin1Char(':');
        const auto number = [&](qsizetype from, qsizetype size) {
            bool digits = true;
            const int value = QStringView(stored).mid(from, size).toInt(&digits);
            ok = ok && digits;
            return value;
        };
        const QDate date = ok ? QDate(number(0, 4), number(5, 2), number(8, 2)) : QDate();
        const QTime time = ok ? QTime(number(11, 2), number(14, 2), number(17, 2)) : QTime();
        if (!ok || !date.isValid() || !time.isValid())
            return isoTimeOf(stored);
        const QString hour = stored.left(13);
        auto known = m_hourOffsets.constFind(hour);
        if (known == m_hourOffsets.cend())
            known = m_hourOffsets.insert(hour, offsetText(date, time.hour()));
        if (!*known)
            return isoTimeOf(stored);
        QString iso = stored;
        iso[10] = QLatin1Char('T');
        return iso + **known;
    }

private:
    // What ISO 8601 puts after the seconds for the hour's one offset ("Z",
    // "+01:00"), or none when the hour has no single offset.
    static std::optional<QString> offsetText(const QDate& date, int hour)
    {
        const QDateTime first(date, QTime(hour, 0), Qt::LocalTime);
        const QDateTime last(date, QTime(hour, 59, 59), Qt::LocalTime);
        if (!first.isValid() || !last.isValid() || first.time() != QTime(hour, 0) || last.time() != QTime(hour, 59, 59)
            || first.offsetFromUtc() != last.offsetFromUtc())
            return std::nullopt;
        const QString whole =
            QDateTime(date, QTime(hour, 0), Qt::OffsetFromUTC, first.offsetFromUtc()).toString(Qt::ISODate);
        return whole.mid(19); // after "yyyy-MM-ddTHH:mm:ss"
    }

    QHash<QString, std::optional<QString>> m_hourOffsets;
};

void appendFlagNames(QByteArray& out, int flags)
{
    out.append('[');
    const char* separator = "";
    for (const auto& [flag, name] : {std::pair{PunchTimeImpossible, "\"time-impossible\""},
                                     std::pair{PunchUserIdUnreadable, "\"user-id-unreadable\""},
                                     std::pair{PunchClockSuspect, "\"clock-suspect\""}}) {
        if (flags & flag) {
            out.append(separator).append(name);
            separator = ",";
        }
    }
    out.append(']');
}

// The receiver's answer as one line of plain text: control characters out,
// so what a receiver sends cannot steer the operator's terminal.
QString answerText(const QByteArray& body)
{
    QString text = QString::fromUtf8(body.left(2000)).simplified();
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    if (text.size() > 500)
        text = text.left(500) + QStringLiteral(" ...");
    return text;
}

bool isLocalHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool retryableStatus(long status)
{
    return status >= 500 || status == 408 || status == 429;
}

} // namespace

QString PunchIdempotencyKey(const PunchForDelivery& punch)
{
    return QString::number(punch.terminalSerial) + QLatin1Char('-') + QString::number(punch.sequence);
}

PushEndpoint CheckPushEndpoint(const QString& url, const PushCredentials& credentials)
{
    PushEndpoint result;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.error = QStringLiteral("%1 is not an http:// or https:// address.").arg(url);
        return result;
    }
    if (!parsed.userInfo().isEmpty()) {
        result.error = QStringLiteral("The address must not hold credentials: give them in a file or the environment.");
        return result;
    }
    if (credentials.any() && scheme == QLatin1String("http") && !isLocalHost(parsed.host())) {
        result.error = QStringLiteral("Credentials are sent only over https:// (or to this computer), never in the "
                                      "clear over the network.");
        return result;
    }
    result.ok = true;
    result.endpoint = parsed.toString(QUrl::FullyEncoded);
    return result;
}

// Written straight into bytes, keys in the order QJsonDocument gives them:
// the batches are the push's hot path, and building them as QJsonObjects
// cost more than reading and marking the punches.
QByteArray PunchBatchJson(const QList<PunchForDelivery>& punches, const QDateTime& sentAt)
{
    QByteArray out;
    out.reserve(128 + punches.size() * 400);
    out.append("{\"count\":").append(QByteArray::number(punches.size())).append(",\"punches\":[");
    IsoTimes isoTime;
    const char* separator = "";
    for (const PunchForDelivery& p : punches) {
        out.append(separator).append("{\"employeeName\":");
        separator = ",";
        appendJsonText(out, p.employeeName.isEmpty() ? std::nullopt : std::optional<QString>(p.employeeName));
        out.append(",\"flags\":");
        appendFlagNames(out, p.flags);
        out.append(",\"idempotencyKey\":");
        appendJsonString(out, PunchIdempotencyKey(p));
        out.append(",\"kind\":");
        appendJsonString(out, PunchKindName(p.kind));
        out.append(",\"kindCode\":").append(QByteArray::number(p.kind));
        out.append(",\"machineId\":").append(QByteArray::number(p.machineId));
        out.append(",\"machineName\":");
        appendJsonString(out, p.machineName);
        out.append(",\"polledAt\":");
        appendJsonText(out, isoTime(p.polledAt));
        out.append(",\"sequence\":").append(QByteArray::number(p.sequence));
        out.append(",\"terminalSerial\":").append(QByteArray::number(p.terminalSerial));
        out.append(",\"time\":");
        appendJsonText(out, p.punchTime.isEmpty() ? std::nullopt : isoTime(p.punchTime));
        out.append(",\"userId\":");
        appendJsonText(out, p.userId ? std::optional<QString>(QString::number(*p.userId)) : std::nullopt);
        out.append('}');
    }
    out.append("],\"schema\":\"tallyvane-punches/1\",\"sentAt\":");
    appendJsonString(out, IsoTimeWithOffset(sentAt));
    out.append('}');
    return out;
}

PushReport PushPunches(const QString& connectionString, const PushSettings& settings, const PushProgress& progress)
{
    PushReport report;
    const PushEndpoint endpoint = CheckPushEndpoint(settings.url, settings.credentials);
    if (!endpoint.ok) {
        report.error = endpoint.error;
        return report;
    }
    HttpPoster poster({settings.url, settings.caFile, settings.credentials.bearerToken, settings.credentials.userName,
                       settings.credentials.password, settings.proxy, settings.timeoutSeconds});
    // Each batch reads on from the last one's highest ID: starting from the
    // first punch every time would step over every delivered punch again, so
    // a push's time grew with the square of its punches. A punch stored
    // meanwhile with a lower ID (a transaction that committed late) waits
    // for the next push.
    qint64 afterId = 0;
    for (;;) {
        QList<PunchForDelivery> punches;
        if (!ReadUndeliveredPunches(connectionString, endpoint.endpoint, afterId, std::max(1, settings.batchSize),
                                    &punches, &report.error))
            return report;
        if (punches.isEmpty())
            break;
        const QByteArray body = PunchBatchJson(punches, QDateTime::currentDateTime());
        HttpAnswer answer;
        for (int attempt = 1;; ++attempt) {
            answer = poster.post(body);
            const bool again = answer.transferred ? retryableStatus(answer.status) : answer.retryable;
            if (!again || attempt >= std::max(1, settings.attempts))
                break;
            ++report.retries;
            const qint64 pause =
                std::min<qint64>(qint64(settings.firstPauseMs) << std::min(attempt - 1, 20), settings.longestPauseMs);
            QThread::msleep(std::max<qint64>(0, pause));
        }
        if (!answer.transferred) {
            report.error =
                QStringLiteral("The punches could not be delivered to %1: %2").arg(endpoint.endpoint, answer.error);
            return report;
        }
        if (answer.status < 200 || answer.status > 299) {
            report.httpStatus = int(answer.status);
            const QString message = answerText(answer.body);
            report.error = QStringLiteral("%1 answered HTTP %2%3")
                               .arg(endpoint.endpoint)
                               .arg(answer.status)
                               .arg(message.isEmpty() ? QString() : QStringLiteral(": ") + message);
            return report;
        }
        QList<qint64> ids;
        ids.reserve(punches.size());
        for (const PunchForDelivery& p : punches)
            ids.append(p.id);
        afterId = punches.last().id; // read in the order of their IDs
        if (!MarkPunchesDelivered(connectionString, ids, endpoint.endpoint, QDateTime::currentDateTime(),
                                  &report.error)) {
            report.error = QStringLiteral("The receiver took %1 punches, but they could not be marked delivered "
                                          "(they will be sent again with the same keys): ")
                               .arg(punches.size())
                           + report.error;
            return report;
        }
        report.delivered += punches.size();
        ++report.batches;
        if (progress)
            progress(report.delivered, report.batches);
    }
    report.ok = true;
    return report;
}

bool DryRunPunches(const QString& connectionString, const PushSettings& settings,
                   const std::function<void(const QByteArray& batch)>& batchOut, qint64* punches, QString* errorText)
{
    *punches = 0;
    const PushEndpoint endpoint = CheckPushEndpoint(settings.url, settings.credentials);
    if (!endpoint.ok) {
        if (errorText)
            *errorText = endpoint.error;
        return false;
    }
    qint64 afterId = 0;
    for (;;) {
        QList<PunchForDelivery> batch;
        if (!ReadUndeliveredPunches(connectionString, endpoint.endpoint, afterId, std::max(1, settings.batchSize),
                                    &batch, errorText))
            return false;
        if (batch.isEmpty())
            return true;
        batchOut(PunchBatchJson(batch, QDateTime::currentDateTime()));
        *punches += batch.size();
        afterId = batch.last().id;
    }
}

} // namespace tv
