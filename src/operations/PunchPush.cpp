#include "operations/PunchPush.h"

#include "base/IsoTime.h"
#include "db/TransactionStore.h"
#include "operations/HttpPoster.h"
#include "terminal/PunchLogRecords.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace tv {

namespace {

const QString storedTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QJsonValue isoTime(const QString& stored)
{
    const QDateTime local = QDateTime::fromString(stored, storedTimeFormat);
    return local.isValid() ? QJsonValue(IsoTimeWithOffset(local)) : QJsonValue(QJsonValue::Null);
}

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
