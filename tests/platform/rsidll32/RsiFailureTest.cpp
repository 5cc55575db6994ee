// rsidll32 against a misbehaving peer: every broken answer ends the call with
// a non-zero result, and within its time-out.
#include "LinkCodes.h"
#include "LinkFrame.h"
#include "rsidll32.h"

#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

enum class Misbehaviour {
    Answer,
    Silence,
    Garbage,
    HalfAnswer,
    HalfAnswerThenClose,
    Oversized,
    WrongChecksum,
    CloseAtOnce,
    StaleThenAnswer
};

// Accepts one connection, reads one request and answers it badly.
class FakeTerminal {
public:
    explicit FakeTerminal(Misbehaviour how) : m_how(how)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }

    ~FakeTerminal()
    {
        m_thread.join();
        ::close(m_listen);
    }

    int port() const { return m_port; }

private:
    void run()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        tv::link::FrameDecoder decoder;
        tv::link::Frame request;
        uint8_t buf[512];
        while (decoder.next(request) != tv::link::FrameDecoder::Event::Frame) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0) {
                ::close(fd);
                return;
            }
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            decoder.feed(buf, std::size_t(n));
        }
        tv::link::Frame answer;
        answer.kind = tv::link::KindAnswer;
        answer.command = request.command;
        answer.readerId = request.readerId;
        answer.sequence = request.sequence;
        std::vector<uint8_t> bytes = tv::link::encodeFrame(answer);
        switch (m_how) {
        case Misbehaviour::Answer: break;
        case Misbehaviour::Silence: bytes.clear(); break;
        case Misbehaviour::Garbage: bytes.assign(3 * tv::link::MaxFrameSize, 0x47); break;
        case Misbehaviour::HalfAnswer:
        case Misbehaviour::HalfAnswerThenClose: bytes.resize(bytes.size() / 2); break;
        case Misbehaviour::Oversized:
            bytes[12] = 0xFF;
            bytes[13] = 0xFF;
            break;
        case Misbehaviour::WrongChecksum: bytes.back() ^= 1; break;
        case Misbehaviour::CloseAtOnce: ::close(fd); return;
        case Misbehaviour::StaleThenAnswer: {
            tv::link::Frame stale = answer;
            stale.sequence = uint16_t(answer.sequence - 1);
            auto old = tv::link::encodeFrame(stale);
            old.insert(old.end(), bytes.begin(), bytes.end());
            bytes = old;
            break;
        }
        }
        if (!bytes.empty())
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (m_how == Misbehaviour::HalfAnswerThenClose) {
            ::close(fd);
            return;
        }
        // Keep the line open until the caller has given up.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 3000);
        ::close(fd);
    }

    Misbehaviour m_how;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Accepts one connection and sends garbage without pause until stopped.
class FloodingPeer {
public:
    FloodingPeer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            const std::vector<uint8_t> junk(64 * 1024, 0x47);
            while (!m_stop) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                if (::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
                    break;
            }
            ::close(fd);
        });
    }

    ~FloodingPeer()
    {
        stop();
        ::close(m_listen);
    }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

Q_DECLARE_METATYPE(Misbehaviour)

class RsiFailureTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("TV_RSI_TIMEOUT_MS", "300"); }

    void brokenAnswers_data()
    {
        QTest::addColumn<Misbehaviour>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("sound answer") << Misbehaviour::Answer << RSI_OK;
        QTest::newRow("stale answer skipped") << Misbehaviour::StaleThenAnswer << RSI_OK;
        QTest::newRow("silence") << Misbehaviour::Silence << RSI_ERR_TIMEOUT;
        QTest::newRow("garbage") << Misbehaviour::Garbage << RSI_ERR_PROTOCOL;
        QTest::newRow("partial frame") << Misbehaviour::HalfAnswer << RSI_ERR_TIMEOUT;
        QTest::newRow("dropped mid-answer") << Misbehaviour::HalfAnswerThenClose << RSI_ERR_IO;
        QTest::newRow("oversized length") << Misbehaviour::Oversized << RSI_ERR_PROTOCOL;
        QTest::newRow("wrong checksum") << Misbehaviour::WrongChecksum << RSI_ERR_PROTOCOL;
        QTest::newRow("connection closed") << Misbehaviour::CloseAtOnce << RSI_ERR_IO;
    }

    void brokenAnswers()
    {
        QFETCH(Misbehaviour, how);
        QFETCH(int, expected);
        FakeTerminal fake(how);
        const int32_t channel = rsiInitWsock("127.0.0.1", fake.port());
        QVERIFY(channel != 0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rsiSetHandReader(channel, 1, 0), expected);
        // Bounded by the answer time-out, not by the peer: nothing hangs.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(rsiCloseWsock(channel), 0);
    }

    // Whatever waits on the line before a request is thrown away, but only so
    // much: a peer that never stops sending ends the call instead of holding it.
    void peerThatNeverStopsSendingCannotHoldACall()
    {
        FloodingPeer peer;
        const int32_t channel = rsiInitWsock("127.0.0.1", peer.port());
        QVERIFY(channel != 0);
        QTest::qWait(50); // the line is full before the call starts
        auto call = std::async(std::launch::async, [channel] { return rsiSetHandReader(channel, 1, 0); });
        const bool returned = call.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        peer.stop(); // a held call ends once the peer closes
        QVERIFY2(returned, "the call was held by the sending peer");
        QCOMPARE(call.get(), RSI_ERR_PROTOCOL);
        QCOMPARE(rsiCloseWsock(channel), 0);
    }
};

QTEST_GUILESS_MAIN(RsiFailureTest)
#include "RsiFailureTest.moc"
