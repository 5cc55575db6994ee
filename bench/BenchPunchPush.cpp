// Delivering 100,000 stored punches to a local receiver with PunchPushes
// (read the undelivered ones, build each JSON batch, POST it, mark its
// punches delivered) against the plainest way to do the same: the same
// statement reading the undelivered punches batch after batch through the
// SQLite C API, the same batch bodies POSTed one after another by one
// libcurl handle, and each batch's punches marked delivered by a prepared
// INSERT in one transaction once the receiver answered. The baseline's
// bodies are made before the clock (by a dry run), so our JSON counts
// against us. The receiver (in this process, on its own thread) reads each
// request whole and answers 200. Each round pushes to new endpoint paths, so
// every punch is undelivered again. Goal: within 1.5x; the last line is
// "RESULT punch_push_sqlite ratio <x> limit 1.50 ok|over". (The baseline
// was the POSTs alone, with no read and no mark: a figure no push that
// keeps its delivery marks could meet.)
// Usage: bench_punch_push [punches]   (default 100000)

#include "db/SystemSchema.h"
#include "db/TransactionStore.h"
#include "operations/PunchPush.h"

#include "BenchFigures.h"
#include "PlainSql.h"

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

// The statement that reads a batch of undelivered punches, as the push has it.
const char* const kUndelivered =
    "SELECT t.ID, t.MachineID, m.Name, t.TerminalSerial, t.Sequence, t.UserID, e.FullName, t.PunchTime, t.Kind, "
    "t.Flags, t.PolledAt FROM Transactions t LEFT JOIN Machine m ON m.ID = t.MachineID LEFT JOIN EmployeeNames e "
    "ON e.UserID = t.UserID WHERE t.ID > ? AND NOT EXISTS (SELECT 1 FROM PunchDeliveries d WHERE d.TransactionID "
    "= t.ID AND d.Endpoint = ?) ORDER BY t.ID LIMIT ?";

struct PlainPunch {
    qint64 id = 0, terminalSerial = 0, sequence = 0, userId = 0;
    int machineId = 0, kind = 0, flags = 0;
    QString machineName, employeeName, punchTime, polledAt;
};

QString columnText(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// The plain push: per batch the read, the POST of the same body, the marks.
bool plainPush(const QString& file, const std::string& url, const std::vector<QByteArray>& bodies)
{
    PlainSqlite db(file);
    sqlite3_stmt* read = db.prepare(kUndelivered);
    sqlite3_stmt* mark = db.prepare(
        "INSERT INTO PunchDeliveries (TransactionID, Endpoint, DeliveredAt) VALUES (?, ?, ?) ON CONFLICT DO NOTHING");
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    bool ok = read && mark;
    qint64 afterId = 0;
    size_t batch = 0;
    std::vector<PlainPunch> punches;
    while (ok) {
        sqlite3_bind_int64(read, 1, afterId);
        sqlite3_bind_text(read, 2, url.c_str(), int(url.size()), SQLITE_STATIC);
        sqlite3_bind_int(read, 3, kBatch);
        punches.clear();
        while (sqlite3_step(read) == SQLITE_ROW) {
            PlainPunch p;
            p.id = sqlite3_column_int64(read, 0);
            p.machineId = sqlite3_column_int(read, 1);
            p.machineName = columnText(read, 2);
            p.terminalSerial = sqlite3_column_int64(read, 3);
            p.sequence = sqlite3_column_int64(read, 4);
            p.userId = sqlite3_column_int64(read, 5);
            p.employeeName = columnText(read, 6);
            p.punchTime = columnText(read, 7);
            p.kind = sqlite3_column_int(read, 8);
            p.flags = sqlite3_column_int(read, 9);
            p.polledAt = columnText(read, 10);
            punches.push_back(std::move(p));
        }
        sqlite3_reset(read);
        if (punches.empty())
            break;
        if (batch >= bodies.size())
            return false;
        const QByteArray& body = bodies[batch++];
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        long status = 0;
        ok = curl_easy_perform(curl) == CURLE_OK;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        ok = ok && status == 200 && db.exec("BEGIN IMMEDIATE");
        const QByteArray at = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
        for (const PlainPunch& p : punches) {
            if (!ok)
                break;
            sqlite3_bind_int64(mark, 1, p.id);
            sqlite3_bind_text(mark, 2, url.c_str(), int(url.size()), SQLITE_STATIC);
            sqlite3_bind_text(mark, 3, at.constData(), int(at.size()), SQLITE_STATIC);
            ok = db.step(mark);
        }
        ok = ok && db.exec("COMMIT");
        afterId = punches.back().id;
    }
    sqlite3_finalize(read);
    sqlite3_finalize(mark);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return ok && batch == bodies.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("bench.db"));
    const QString cs = QStringLiteral("Provider=SQLite;Data Source=") + file;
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
        // The same bytes for the plain push, batch for batch (a dry run reads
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
        ok = plainPush(file, QString(base + QStringLiteral("plain%1").arg(round)).toStdString(), bodies) && ok;
        plain.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("punch push: %d punches in batches of %d, ours %.1f ms, plain read, POST and mark %.1f ms (medians of "
                "%d rounds)\n",
                count, kBatch, median(ours), median(plain), kRounds);
    return ReportFigures({{QStringLiteral("punch_push_sqlite"), median(ours) / median(plain)}}, 1.5, ok);
}
