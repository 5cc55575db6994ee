#pragma once
// Delivering the stored punches to a payroll or HR system over HTTP(S): the
// punches not yet delivered to the endpoint go out oldest first as JSON
// batches (docs/integration.md); a batch is marked delivered, per punch with
// the time and the endpoint, only after the receiver answered 2xx for it. A
// 4xx answer stops the push with the receiver's message; 5xx answers, time-outs
// and broken connections are tried again after a growing pause, a bounded
// number of times. Each punch carries an idempotency key (terminal serial and
// sequence number), the same on every resend, so a receiver drops repeats.

#include "crypto/DeskSettings.h"
#include "db/PunchDeliveryStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace tv {

struct PushCredentials {
    QString bearerToken;
    QString userName; // basic authentication with the password
    QString password;
    bool any() const { return !bearerToken.isEmpty() || !userName.isEmpty(); }
};

struct PushSettings {
    QString url;
    int batchSize = 250;
    QString caFile; // empty: the system's certificate authorities
    PushCredentials credentials;
    ProxySettings proxy;     // the desk's proxy; off: none
    int timeoutSeconds = 30; // for one batch, from connect to the answer's end
    int attempts = 6;        // per batch, the first included
    int firstPauseMs = 2000; // before the second attempt, doubled each time
    int longestPauseMs = 60000;
};

struct PushReport {
    bool ok = false;
    qint64 delivered = 0;
    int batches = 0;
    int retries = 0;
    int httpStatus = 0; // of the answer that stopped the push
    QString error;
};

// The endpoint's name in table PunchDeliveries, or the reason the address
// cannot be used (not http/https, credentials in it, credentials over plain
// HTTP to another computer).
struct PushEndpoint {
    bool ok = false;
    QString endpoint;
    QString error;
};
PushEndpoint CheckPushEndpoint(const QString& url, const PushCredentials& credentials);

// One batch as the receiver gets it; `sentAt` is its time of sending.
QByteArray PunchBatchJson(const QList<PunchForDelivery>& punches, const QDateTime& sentAt);
// "<terminal serial>-<sequence>".
QString PunchIdempotencyKey(const PunchForDelivery& punch);

// Reports each batch delivered (count so far) while it goes on.
using PushProgress = std::function<void(qint64 delivered, int batches)>;

PushReport PushPunches(const QString& connectionString, const PushSettings& settings,
                       const PushProgress& progress = {});

// What PushPunches would send, batch by batch, without sending or marking
// anything; false and the error when the punches cannot be read.
bool DryRunPunches(const QString& connectionString, const PushSettings& settings,
                   const std::function<void(const QByteArray& batch)>& batchOut, qint64* punches, QString* errorText);

} // namespace tv
