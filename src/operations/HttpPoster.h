#pragma once
// POSTs JSON bodies to one address over one libcurl handle (the connection
// is kept between posts): server verified against the system's certificate
// authorities or a given file, no redirects, the given proxy or none.

#include "crypto/DeskSettings.h"

#include <QByteArray>
#include <QString>

namespace tv {

struct HttpAnswer {
    bool transferred = false; // a whole answer arrived
    bool retryable = false;   // a failure that another attempt may not meet
    long status = 0;
    QByteArray body; // the first 64 KiB
    QString error;   // why nothing (whole) arrived
};

struct HttpPostSettings {
    QString url;
    QString caFile;
    QString bearerToken;
    QString userName;
    QString password;
    ProxySettings proxy;
    int timeoutSeconds = 30;
};

class HttpPoster {
public:
    explicit HttpPoster(HttpPostSettings settings);
    ~HttpPoster();
    HttpPoster(const HttpPoster&) = delete;
    HttpPoster& operator=(const HttpPoster&) = delete;

    HttpAnswer post(const QByteArray& json);

private:
    HttpPostSettings m_settings;
    void* m_curl = nullptr;
    void* m_headers = nullptr;
    QByteArray m_url, m_caFile, m_token, m_user, m_password, m_proxy, m_proxyUser, m_proxyPassword;
};

} // namespace tv
