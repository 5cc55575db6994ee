// Delivering 100,000 stored punches to a local receiver with PunchPushes
// (read the undelivered ones, build each JSON batch, POST it, mark its
// punches delivered) against the plainest way to send the same bytes: one
// libcurl handle POSTing the same batch bodies one after another to the same
// receiver. The receiver (in this process, on its own thread) reads each
// request whole and answers 200. Each round pushes to a new endpoint path, so
// every punch is undelivered again. Goal: within 1.5x; the last line is
// "RESULT punch_push_sqlite ratio <x> limit 1.50 ok|over".
// Usage: bench_punch_push [punches]   (default 100000)

#include "db/SystemSchema.h"
#include "db/TransactionStore.h"
#include "operations/PunchPush.h"

#include "BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tv;
using namespace tv::bench;

namespace {

constexpr int kRounds = 3;
constexpr int kBatch = 250;

// Answers every request of every connection with 200 once its body is in.
class Receiver {
public:
    bool start()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listener, 16) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { acceptLoop(); });
        return true;
    }
    ~Receiver()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        if (m_thread.joinable())
            m_thread.join();
        for (std::thread& t : m_connections)
            t.join();
    }
    int port() const { return m_port; }

private:
    void acceptLoop()
    {
        while (!m_stop) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            m_connections.emplace_back([client] { serve(client); });
        }
    }
    static void serve(int client)
    {
        std::string buffer;
        char chunk[65536];
        for (;;) {
            const size_t headerEnd = buffer.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                size_t length = 0;
                const size_t at = buffer.find("Content-Length: ");
                if (at != std::string::npos && at < headerEnd)
                    length = std::strtoul(buffer.c_str() + at + 16, nullptr, 10);
                if (buffer.size() >= headerEnd + 4 + length) {
                    buffer.erase(0, headerEnd + 4 + length);
                    static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
                    if (::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL) < 0)
                        break;
                    continue;
                }
            }
            const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            buffer.append(chunk, size_t(got));
        }
        ::close(client);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
    std::vector<std::thread> m_connections;
};

bool storePunches(const QString& cs, int count)
{
    const QDateTime start(QDate(2026, 12, 1), QTime(6, 0));
    QList<StoredPunch> punches;
    punches.reserve(count);
    for (int i = 0; i < count; ++i) {
        StoredPunch p;
        p.machineId = 1 + i % 20;
        p.terminalSerial = 100001 + i % 20;
        p.sequence = i;
        p.userId = 1 + i % 300;
        p.punchTime = start.addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        p.kind = 1 + i % 2;
        p.rawRecord = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper();
        p.polledAt = QStringLiteral("2026-12-15 09:30:00");
        punches << p;
    }
    int inserted = 0;
    QString error;
    if (!StorePunches(cs, punches, &inserted, &error) || inserted != count) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

// The plain loop: the same bodies, one handle, one POST after another.
bool plainPosts(const std::string& url, const std::vector<QByteArray>& bodies)
{
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    bool ok = true;
    for (const QByteArray& body : bodies) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        long status = 0;
        ok = curl_easy_perform(curl) == CURLE_OK && ok;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        ok = status == 200 && ok;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir folder;
    const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + folder.filePath(QStringLiteral("bench.db"));
    QString error;
    if (!CreateSystemDatabase(cs, QStringLiteral("Bench"), &error) || !storePunches(cs, count)) {
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(error));
        return 1;
    }
    Receiver receiver;
    if (!receiver.start()) {
        std::fprintf(stderr, "no receiver\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(receiver.port());

    std::vector<double> ours, plain;
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        PushSettings settings;
        settings.url = base + QStringLiteral("round%1").arg(round);
        settings.batchSize = kBatch;
        // The same bytes for the plain loop, batch for batch (a dry run reads
        // but sends and marks nothing).
        std::vector<QByteArray> bodies;
        qint64 punches = 0;
        ok = DryRunPunches(
                 cs, settings, [&](const QByteArray& body) { bodies.push_back(body); }, &punches, &error)
             && punches == count && ok;

        QElapsedTimer timer;
        timer.start();
        const PushReport report = PushPunches(cs, settings);
        ours.push_back(timer.nsecsElapsed() / 1e6);
        ok = report.ok && report.delivered == count && ok;
        if (!report.ok)
            std::fprintf(stderr, "%s\n", qPrintable(report.error));

        timer.restart();
        ok = plainPosts(QString(base + QStringLiteral("plain%1").arg(round)).toStdString(), bodies) && ok;
        plain.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("punch push: %d punches in batches of %d, ours %.1f ms, plain libcurl loop %.1f ms (medians of %d)\n",
                count, kBatch, median(ours), median(plain), kRounds);
    return ReportFigures({{QStringLiteral("punch_push_sqlite"), median(ours) / median(plain)}}, 1.5, ok);
}
