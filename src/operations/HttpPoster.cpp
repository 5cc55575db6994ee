/*
 * Sends JSON bodies through one libcurl handle that the constructor sets up once and each post()
 * reuses. The constructor fixes address, timeouts, TLS checks, proxy, login and headers; post()
 * adds only the body, the answer buffer and the error buffer, then blocks until the transfer ends.
 * Received data flows through keepAnswer into the answer, and a failed transfer is sorted by
 * retryable(). The handle carries state between calls, so one object must not run two posts at the
 * same time.
 */
#include "operations/HttpPoster.h"

#include <curl/curl.h>

#include <algorithm>

namespace tv {

namespace {

constexpr qsizetype AnswerBytesKept = 64 * 1024;

void initCurlOnce()
{
    // A function-local static is initialised once, even when several threads arrive together, so
    // later posters skip the global set-up.
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// Keeps the start of the answer and drops the rest. With 65,530 bytes already held, a block of 100
// leaves room for 6: 6 are appended, yet 100 is returned.
size_t keepAnswer(char* data, size_t size, size_t count, void* target)
{
    auto* body = static_cast<QByteArray*>(target);
    const size_t bytes = size * count;
    const qsizetype room = AnswerBytesKept - body->size();
    if (room > 0)
        body->append(data, std::min<qsizetype>(room, qsizetype(bytes)));
    // libcurl takes any other count as a write error and would abort the transfer, so dropped
    // bytes are reported as consumed too.
    return bytes;
}

// Failures that another attempt cannot mend: a refused certificate, a wrong
// address or option.
bool retryable(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return true;
    default: return false;
    }
}

} // namespace

HttpPoster::HttpPoster(HttpPostSettings settings) : m_settings(std::move(settings))
{
    initCurlOnce();
    CURL* curl = curl_easy_init();
    m_curl = curl;
    if (!curl)
        return;
    m_url = m_settings.url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, m_url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(m_settings.timeoutSeconds));
    // Connecting may take at most 30 seconds of the whole limit: a timeout of 120 gives 30 here, a
    // timeout of 10 gives 10.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(std::min(m_settings.timeoutSeconds, 30)));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tallyvane vaneadmin");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_settings.caFile.isEmpty()) {
        m_caFile = m_settings.caFile.toLocal8Bit();
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_caFile.constData());
    }
    if (m_settings.proxy.Enabled && !m_settings.proxy.Host.isEmpty()) {
        m_proxy = m_settings.proxy.Host.toUtf8();
        curl_easy_setopt(curl, CURLOPT_PROXY, m_proxy.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(m_settings.proxy.Port));
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        if (!m_settings.proxy.UserName.isEmpty()) {
            m_proxyUser = m_settings.proxy.UserName.toUtf8();
            m_proxyPassword = m_settings.proxy.Password.toUtf8();
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, m_proxyUser.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, m_proxyPassword.constData());
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }
    // A bearer token wins over a user name; with neither, no login is set.
    if (!m_settings.bearerToken.isEmpty()) {
        m_token = m_settings.bearerToken.toUtf8();
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BEARER));
        curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, m_token.constData());
    } else if (!m_settings.userName.isEmpty()) {
        m_user = m_settings.userName.toUtf8();
        m_password = m_settings.password.toUtf8();
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.constData());
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // A large body goes at once, without waiting for "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    // libcurl keeps the pointer to this list and does not copy it, so the list has to outlive the
    // handle's last transfer.
    m_headers = headers;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepAnswer);
}

HttpPoster::~HttpPoster()
{
    // The handle goes first because it still refers to the header list freed below.
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
    curl_slist_free_all(static_cast<curl_slist*>(m_headers));
}

HttpAnswer HttpPoster::post(const QByteArray& json)
{
    HttpAnswer answer;
    auto* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        answer.error = QStringLiteral("Out of memory.");
        return answer;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(json.size()));
    // The body is not copied either; json stays valid because the transfer finishes before post()
    // returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.constData());
    const CURLcode code = curl_easy_perform(curl);
    // The buffer lives on this stack frame, so the handle must forget it before the function
    // returns.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (code != CURLE_OK) {
        answer.retryable = retryable(code);
        // libcurl may leave the buffer empty; the general text for the code then stands in.
        answer.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        return answer;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    // Set for any HTTP status, since a 404 or 500 also ends in CURLE_OK; the caller has to look at
    // status.
    answer.transferred = true;
    return answer;
}

} // namespace tv
