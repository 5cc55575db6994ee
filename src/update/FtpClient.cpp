/*
 * Runs FTP requests through libcurl's multi interface while keeping the Qt event loop turning.
 * connectToHost(), changeDirectory() and download() each fill a Transfer and hand it to perform(),
 * which does the curl work and sets the error state. The multi handle holds the logged-on
 * connection between calls, so resetMulti() is what drops it. changeDirectory() and download()
 * need an earlier successful connectToHost(). Slots can run during perform(), so m_busy admits one
 * transfer at a time and abort() only raises a flag for the loop.
 */
#include "update/FtpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QUrl>

#include <curl/curl.h>

namespace tv {

namespace {

// curl_global_init() must run before other libcurl calls; the function-local static makes that
// happen once, however many clients are created.
void initCurlOnce()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

QByteArray encodeSegments(const QString& path)
{
    QByteArray out;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += QUrl::toPercentEncoding(parts.at(i));
    }
    return out;
}

} // namespace

// State of one perform() call, kept on the caller's stack; the write callback reaches it through
// CURLOPT_WRITEDATA. The file stays owned by download(), and a negative maxBytes means no limit.
struct FtpClient::Transfer {
    QByteArray url;
    bool noBody = false;
    QFile* file = nullptr;
    qint64 maxBytes = -1;
    qint64 received = 0;
    // Differs from received at the start, so the first round of a download emits work() even with
    // no data yet.
    qint64 reported = -1;
    bool tooLarge = false;
    bool writeFailed = false;
    FtpClient* client = nullptr;
};

// Returning fewer bytes than offered makes curl stop with a write error; the flags tell perform()
// which cause to report. With a limit of 65536, 60000 bytes received and a block of 16384, the sum
// 76384 is too large and nothing of the block is written.
static size_t writeToFile(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<FtpClient::Transfer*>(user);
    const size_t n = size * count;
    if (t->maxBytes >= 0 && t->received + qint64(n) > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    if (!t->file || t->file->write(data, qint64(n)) != qint64(n)) {
        t->writeFailed = true;
        return 0;
    }
    t->received += qint64(n);
    return n;
}

FtpClient::FtpClient(QObject* parent) : QObject(parent)
{
    initCurlOnce();
    resetMulti();
}

FtpClient::~FtpClient()
{
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

void FtpClient::resetMulti()
{
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    m_multi = curl_multi_init();
}

// Only a single colon followed by a port from 1 to 65535 is split off: "name:2121" gives name and
// 2121, while "name:99999" stays whole as the host, with port 21. More than one colon, as in an
// IPv6 address, also leaves the text whole.
void FtpClient::setHost(const QString& host)
{
    const QString h = host.trimmed();
    const qsizetype colon = h.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = colon > 0 && h.count(QLatin1Char(':')) == 1 ? h.mid(colon + 1).toInt(&ok) : 0;
    if (ok && port > 0 && port < 65536) {
        m_hostName = h.left(colon);
        m_port = port;
    } else {
        m_hostName = h;
        m_port = 21;
    }
    m_connected = false;
}

QByteArray FtpClient::baseUrl() const
{
    QByteArray url = "ftp://";
    const QByteArray ace = QUrl::toAce(m_hostName);
    url += ace.isEmpty() ? m_hostName.toUtf8() : ace;
    url += ':' + QByteArray::number(m_port) + '/';
    return url;
}

// An absolute path needs its leading slash as %2F, because the slash after the host only separates
// and FTP URL paths are otherwise taken from the log-on folder. With m_directory "/pub/new", the
// file "a b.txt" gives "%2Fpub/new/a%20b.txt" after the base.
QString FtpClient::urlFor(const QString& path, bool directory) const
{
    QByteArray url = baseUrl();
    QString p = path;
    if (!p.startsWith(QLatin1Char('/')) && !m_directory.isEmpty())
        p = m_directory + (m_directory.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + p;
    if (p.startsWith(QLatin1Char('/'))) {
        url += "%2F";
        p = p.mid(1);
    }
    url += encodeSegments(p);
    if (directory && !url.endsWith('/'))
        url += '/';
    return QString::fromLatin1(url);
}

bool FtpClient::perform(Transfer& t)
{
    if (m_busy) {
        m_error = QStringLiteral("The FTP client is busy.");
        return false;
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        m_error = QStringLiteral("Out of memory.");
        return false;
    }
    // curl may write here until the handle is cleaned up, so the buffer must outlive easy.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray user = m_userName.toUtf8();
    const QByteArray pass = m_password.toUtf8();
    const QByteArray proxyHost = m_proxy.host.toUtf8();
    const QByteArray proxyUser = m_proxy.userName.toUtf8();
    const QByteArray proxyPass = m_proxy.password.toUtf8();

    curl_easy_setopt(easy, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, pass.constData());
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    // A null port string selects passive mode; "-" selects active mode with the machine's default
    // address.
    curl_easy_setopt(easy, CURLOPT_FTPPORT, m_passive ? nullptr : "-");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeouts.connectMs));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, long(m_timeouts.lowSpeedBytesPerSecond));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(m_timeouts.lowSpeedSeconds));
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_timeouts.lowSpeedSeconds));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    if (m_proxy.enabled && !m_proxy.host.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxyHost.constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, long(m_proxy.port));
        curl_easy_setopt(easy, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        // Without the tunnel curl would ask an HTTP proxy to fetch the ftp URL itself instead of
        // relaying the FTP connection.
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!m_proxy.userName.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyPass.constData());
        }
    } else {
        // An empty string also switches off a proxy named in the environment variables.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }
    if (t.noBody) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeToFile);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        // Refuses at once when the server tells the size; the count in writeToFile() catches the
        // rest.
        if (t.maxBytes >= 0)
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.maxBytes));
    }

    m_busy = true;
    m_abortRequested = false;
    m_remoteMissing = false;
    auto* multi = static_cast<CURLM*>(m_multi);
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    bool aborted = false;
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        bool done = false;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                result = msg->data.result;
                done = true;
            }
        }
        if (!t.noBody && t.received != t.reported) {
            t.reported = t.received;
            emit work(t.received);
        }
        if (done || running == 0)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (m_abortRequested) {
            aborted = true;
            break;
        }
        // Waits for network activity for at most 10 ms, so window events and an abort request are
        // served soon even when the server is silent.
        curl_multi_poll(multi, nullptr, 0, 10, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    m_busy = false;

    if (aborted) {
        // A transfer cut off in the middle leaves the control connection in an
        // unknown state: start afresh.
        resetMulti();
        m_connected = false;
        m_error = QStringLiteral("Transfer aborted.");
        return false;
    }
    if (result == CURLE_OK)
        return true;
    m_remoteMissing = result == CURLE_REMOTE_FILE_NOT_FOUND || result == CURLE_FTP_COULDNT_RETR_FILE
                      || result == CURLE_REMOTE_ACCESS_DENIED;
    if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        m_error = QStringLiteral("The file on the server is larger than expected.");
    else if (t.writeFailed)
        m_error = QStringLiteral("Unable to write the local file.");
    else
        m_error =
            errorBuffer[0] ? QString::fromLocal8Bit(errorBuffer) : QString::fromLatin1(curl_easy_strerror(result));
    // A refused path leaves the log-on intact; after other errors the connection is dropped and
    // connectToHost() is needed again.
    if (result != CURLE_REMOTE_FILE_NOT_FOUND && result != CURLE_REMOTE_ACCESS_DENIED
        && result != CURLE_FTP_COULDNT_RETR_FILE) {
        resetMulti();
        m_connected = false;
    }
    return false;
}

bool FtpClient::connectToHost()
{
    m_directory.clear();
    Transfer t;
    t.url = baseUrl();
    t.noBody = true;
    m_connected = perform(t);
    return m_connected;
}

bool FtpClient::changeDirectory(const QString& directory)
{
    if (!m_connected) {
        m_error = QStringLiteral("Not connected.");
        return false;
    }
    Transfer t;
    const QString saved = m_directory;
    t.url = urlFor(directory, true).toLatin1();
    // Without a body curl only changes to the folder, which shows that it exists and may be
    // entered.
    t.noBody = true;
    if (!perform(t)) {
        m_directory = saved;
        return false;
    }
    if (directory.startsWith(QLatin1Char('/')))
        m_directory = directory;
    else
        m_directory = (saved.isEmpty() ? QString() : saved + QStringLiteral("/")) + directory;
    return true;
}

bool FtpClient::download(const QString& remotePath, const QString& localFile, qint64 maxBytes)
{
    if (!m_connected) {
        m_error = QStringLiteral("Not connected.");
        return false;
    }
    QFile file(localFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("Unable to create the file ") + localFile;
        return false;
    }
    Transfer t;
    t.url = urlFor(remotePath, false).toLatin1();
    t.file = &file;
    t.maxBytes = maxBytes;
    emit work(0);
    const bool ok = perform(t);
    file.close();
    if (!ok)
        QFile::remove(localFile);
    return ok;
}

void FtpClient::abort()
{
    if (m_busy)
        m_abortRequested = true;
}

void FtpClient::disconnectFromHost()
{
    // perform() is still using the multi handle, so it must not be freed here; the aborted
    // transfer resets it on its way out.
    if (m_busy) {
        m_abortRequested = true;
        return;
    }
    resetMulti();
    m_connected = false;
    m_directory.clear();
}

} // namespace tv
