#include "operations/PunchPush.h"

#include "base/IsoTime.h"
#include "db/TransactionStore.h"
#include "operations/HttpPoster.h"
#include "terminal/PunchLogRecords.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace tv {

namespace {

const QString storedTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QJsonValue isoTimeOf(const QString& stored)
{
    const QDateTime local = QDateTime::fromString(stored, storedTimeFormat);
    return local.isValid() ? QJsonValue(IsoTimeWithOffset(local)) : QJsonValue(QJsonValue::Null);
}

// Stored local times in ISO 8601 with the site's UTC offset at that time. The
// C library looks at the system's time zone file on every local-time
// conversion, so a batch asks for each hour's offset once: an hour whose first
// and last second exist and have the same offset has it throughout; any other
// time (a change of offset within the hour, an unusual text) is converted on
// its own.
class IsoTimes {
public:
    QJsonValue operator()(const QString& stored)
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
            known = m_hourOffsets.insert(hour, uniformOffset(date, time.hour()));
        if (!*known)
            return isoTimeOf(stored);
        return QDateTime(date, time, Qt::OffsetFromUTC, **known).toString(Qt::ISODate);
    }

private:
    static std::optional<int> uniformOffset(const QDate& date, int hour)
    {
        const QDateTime first(date, QTime(hour, 0), Qt::LocalTime);
        const QDateTime last(date, QTime(hour, 59, 59), Qt::LocalTime);
        if (!first.isValid() || !last.isValid() || first.time() != QTime(hour, 0) || last.time() != QTime(hour, 59, 59)
            || first.offsetFromUtc() != last.offsetFromUtc())
            return std::nullopt;
        return first.offsetFromUtc();
    }

    QHash<QString, std::optional<int>> m_hourOffsets;
};

QJsonArray flagNames(int flags)
{
    QJsonArray names;
    if (flags & PunchTimeImpossible)
        names.append(QStringLiteral("time-impossible"));
    if (flags & PunchUserIdUnreadable)
        names.append(QStringLiteral("user-id-unreadable"));
    if (flags & PunchClockSuspect)
        names.append(QStringLiteral("clock-suspect"));
    return names;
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

QByteArray PunchBatchJson(const QList<PunchForDelivery>& punches, const QDateTime& sentAt)
{
    QJsonArray items;
    IsoTimes isoTime;
    for (const PunchForDelivery& p : punches)
        items.append(QJsonObject{
            {QStringLiteral("idempotencyKey"), PunchIdempotencyKey(p)},
            {QStringLiteral("terminalSerial"), p.terminalSerial},
            {QStringLiteral("machineId"), p.machineId},
            {QStringLiteral("machineName"), p.machineName},
            {QStringLiteral("sequence"), p.sequence},
            {QStringLiteral("userId"), p.userId ? QJsonValue(QString::number(*p.userId)) : QJsonValue()},
            {QStringLiteral("employeeName"), p.employeeName.isEmpty() ? QJsonValue() : QJsonValue(p.employeeName)},
            {QStringLiteral("time"), p.punchTime.isEmpty() ? QJsonValue() : isoTime(p.punchTime)},
            {QStringLiteral("kind"), PunchKindName(p.kind)},
            {QStringLiteral("kindCode"), p.kind},
            {QStringLiteral("flags"), flagNames(p.flags)},
            {QStringLiteral("polledAt"), isoTime(p.polledAt)},
        });
    const QJsonObject batch{{QStringLiteral("schema"), QStringLiteral("tallyvane-punches/1")},
                            {QStringLiteral("sentAt"), IsoTimeWithOffset(sentAt)},
                            {QStringLiteral("count"), qint64(punches.size())},
                            {QStringLiteral("punches"), items}};
    return QJsonDocument(batch).toJson(QJsonDocument::Compact);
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
