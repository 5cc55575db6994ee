// rsidll32 against a misbehaving peer: every broken answer ends the call with
// a non-zero result, and within its time-out.
#include "LinkCodes.h"
#include "LinkFrame.h"
#include "rsidll32.h"

#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// What the peer does once it has read a request. Answer and StaleThenAnswer are the two cases in
// which the call must still succeed.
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
    // Port 0 in the zeroed address lets the system pick a free port, which getsockname() then
    // reads back. The socket listens before the thread starts, so a client can connect as soon as
    // the constructor returns.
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
        // run() waits in accept() without a limit, so a client has to connect before this object
        // is destroyed; after that its waits end within 3 seconds each. The listener is closed
        // only when the thread no longer uses it.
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
        // The first next() finds an empty decoder and returns None, which leads into the read. A
        // request may arrive in several pieces, so reading goes on until the decoder has a whole
        // frame.
        while (decoder.next(request) != tv::link::FrameDecoder::Event::Frame) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0) {
                ::close(fd);
                return;
            }
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // Zero means that the client closed the line, a negative value that the read failed;
            // either way there is nobody left to answer.
            if (n <= 0) {
                ::close(fd);
                return;
            }
            decoder.feed(buf, std::size_t(n));
        }
        // Command, reader id and sequence are echoed so that the caller takes this as the answer
        // to its own request. Status and payload keep their defaults, which the "sound answer" row
        // expects to end in RSI_OK.
        tv::link::Frame answer;
        answer.kind = tv::link::KindAnswer;
        answer.command = request.command;
        answer.readerId = request.readerId;
        answer.sequence = request.sequence;
        std::vector<uint8_t> bytes = tv::link::encodeFrame(answer);
        switch (m_how) {
        case Misbehaviour::Answer: break;
        case Misbehaviour::Silence: bytes.clear(); break;
        // Must stay above the 8436 bytes of noise that the caller puts up with, or the call would
        // end in a time-out and not in a protocol error.
        case Misbehaviour::Garbage: bytes.assign(3 * tv::link::MaxFrameSize, 0x47); break;
        case Misbehaviour::HalfAnswer:
        // With no payload, half of the frame is the 9 bytes named in the expected reason.
        case Misbehaviour::HalfAnswerThenClose: bytes.resize(bytes.size() / 2); break;
        case Misbehaviour::Oversized:
            // Bytes 12 and 13 are the length field; the checksum is left as it was, since the
            // length has to be refused before a payload of that size is waited for.
            bytes[12] = 0xFF;
            bytes[13] = 0xFF;
            break;
        case Misbehaviour::WrongChecksum: bytes.back() ^= 1; break;
        // The request has been read in full by now, so connecting and sending succeed and the
        // caller meets the closed line only while it waits for the answer.
        case Misbehaviour::CloseAtOnce: ::close(fd); return;
        case Misbehaviour::StaleThenAnswer: {
            tv::link::Frame stale = answer;
            // The cast keeps the number in 16 bits, so a request numbered 0 gives 65535 here. Both
            // frames go out in one send: the caller has to drop the first by its sequence and find
            // the second behind it.
            stale.sequence = uint16_t(answer.sequence - 1);
            auto old = tv::link::encodeFrame(stale);
            old.insert(old.end(), bytes.begin(), bytes.end());
            bytes = old;
            break;
        }
        }
        if (!bytes.empty())
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // This is all that sets the two half answers apart: here the caller sees the line close
        // and reports RSI_ERR_IO, while with HalfAnswer the line stays open and the call runs into
        // RSI_ERR_TIMEOUT.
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
    // Started at the end of the constructor, because run() reads the other members without a lock.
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
            // The same filler byte as in the garbage answer of FakeTerminal, sent in large blocks
            // to fill the socket buffers quickly.
            const std::vector<uint8_t> junk(64 * 1024, 0x47);
            while (!m_stop) {
                pollfd p{fd, POLLOUT, 0};
                // The short wait lets the loop look at m_stop about every 50 ms, even when the
                // client reads nothing and the line stays full.
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                // MSG_DONTWAIT keeps a full buffer from blocking the thread beyond the reach of
                // stop(), and EAGAIN just means trying again. MSG_NOSIGNAL turns a line closed by
                // the client into an error, which ends the loop, where a SIGPIPE would end the
                // test program.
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
        // Once this returns the thread has closed the connection. The joinable() check allows a
        // second call: the test stops the peer itself and the destructor does so again.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    // Written by the test's thread and read by the sending thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

// Lets the enum be used as a test data column. The macro specialises a Qt template and so has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Misbehaviour)

class RsiFailureTest : public QObject {
    Q_OBJECT

private slots:
    // The 0.3 s in the expected texts come from this value; change both together.
    void initTestCase() { qputenv("TV_RSI_TIMEOUT_MS", "300"); }

    // Each failure is also told in words, for the channel and the thread
    // (%1 stands for host:port).
    void brokenAnswers_data()
    {
        QTest::addColumn<Misbehaviour>("how");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("reason");
        // An empty reason means that the channel must hold no error text after the call.
        QTest::newRow("sound answer") << Misbehaviour::Answer << RSI_OK << "";
        QTest::newRow("stale answer skipped") << Misbehaviour::StaleThenAnswer << RSI_OK << "";
        QTest::newRow("silence") << Misbehaviour::Silence << RSI_ERR_TIMEOUT
                                 << "rsiSetHandReader: no answer within 0.3 s from reader 7 at %1";
        QTest::newRow("garbage") << Misbehaviour::Garbage << RSI_ERR_PROTOCOL
                                 << "rsiSetHandReader: more than 8436 bytes of noise from %1 and no answer";
        QTest::newRow("partial frame") << Misbehaviour::HalfAnswer << RSI_ERR_TIMEOUT
                                       << "rsiSetHandReader: the answer from reader 7 at %1 stopped after 9 bytes";
        QTest::newRow("dropped mid-answer")
            << Misbehaviour::HalfAnswerThenClose << RSI_ERR_IO << "rsiSetHandReader: %1 closed the connection";
        QTest::newRow("oversized length") << Misbehaviour::Oversized << RSI_ERR_PROTOCOL
                                          << "rsiSetHandReader: damaged answer (length above the limit) from "
                                             "reader 7 at %1";
        QTest::newRow("wrong checksum") << Misbehaviour::WrongChecksum << RSI_ERR_PROTOCOL
                                        << "rsiSetHandReader: damaged answer (wrong checksum) from reader 7 at %1";
        QTest::newRow("connection closed")
            << Misbehaviour::CloseAtOnce << RSI_ERR_IO << "rsiSetHandReader: %1 closed the connection";
    }

    void brokenAnswers()
    {
        QFETCH(Misbehaviour, how);
        QFETCH(int, expected);
        QFETCH(QString, reason);
        // Declared before the channel is opened, so it is destroyed after the channel has been
        // closed at the end of the test. That close wakes the peer's last poll(), and the join
        // need not sit out its 3 seconds.
        FakeTerminal fake(how);
        const int32_t channel = rsiInitWsock("127.0.0.1", fake.port());
        QVERIFY(channel != 0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rsiSetHandReader(channel, 7, 0), expected);
        // Bounded by the answer time-out, not by the peer: nothing hangs.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        const QString where = QStringLiteral("127.0.0.1:%1").arg(fake.port());
        char text[RSI_ERROR_TEXT_SIZE];
        QCOMPARE(rsiGetLastErrorText(channel, text, sizeof text), 0);
        QCOMPARE(QString::fromLatin1(text), reason.isEmpty() ? QString() : reason.arg(where));
        // Channel 0 asks for the text kept for the calling thread. It is compared only after a
        // failure; the rows that succeed make no claim about it.
        if (!reason.isEmpty()) {
            QCOMPARE(rsiGetLastErrorText(0, text, sizeof text), 0);
            QCOMPARE(QString::fromLatin1(text), reason.arg(where));
        }
        QCOMPARE(rsiCloseWsock(channel), 0);
    }

    // Why no channel was opened: refused, not resolvable, timed out.
    void connectionFailureReasons_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port"); // 0: a port where nothing listens
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << "127.0.0.1" << 0 << "connection to 127.0.0.1:%1 refused";
        // The .invalid domain is reserved and never resolves. The text after the colon depends on
        // the system's resolver, which is why the test compares only the beginning.
        QTest::newRow("not resolvable") << "no-such-terminal.invalid" << 3001
                                        << "host \"no-such-terminal.invalid\" could not be resolved: ";
        QTest::newRow("no host") << "" << 3001 << "no host given";
        QTest::newRow("port out of range") << "127.0.0.1" << 70000 << "port 70000 is not a TCP port (1-65535)";
    }

    void connectionFailureReasons()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, reason);
        // The socket is bound to learn a port number but never listens, and it is closed again, so
        // a connection to that port is refused.
        if (port == 0) { // a port that was free a moment ago
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
            port = ntohs(a.sin_port);
            ::close(fd);
        }
        QCOMPARE(rsiInitWsock(host.toLatin1().constData(), port), 0);
        char text[RSI_ERROR_TEXT_SIZE];
        QCOMPARE(rsiGetLastErrorText(0, text, sizeof text), 0);
        // Only the refused row has a place for the port; calling arg() on a text without one would
        // make Qt print a warning.
        const QString expected = reason.contains(QLatin1String("%1")) ? reason.arg(port) : reason;
        QVERIFY2(QString::fromLatin1(text).startsWith(expected), text);
    }

    // A listener that takes no connection (its queue is full) times out.
    void connectionTimesOut()
    {
        qputenv("TV_RSI_CONNECT_TIMEOUT_MS", "300");
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        // Nobody accepts here, so each channel held open keeps its place in the queue. The loop
        // ends at the first connection that fails, or after eight that all succeeded.
        std::vector<int32_t> held;
        int32_t ch = 0;
        for (int i = 0; i < 8 && (ch = rsiInitWsock("127.0.0.1", ntohs(a.sin_port))) != 0; ++i)
            held.push_back(ch);
        // Taken back before the first check, since a failed check or a skip leaves the function at
        // once and would pass the short limit on to later tests.
        qunsetenv("TV_RSI_CONNECT_TIMEOUT_MS");
        for (int32_t h : held)
            rsiCloseWsock(h);
        ::close(listener);
        if (ch != 0)
            QSKIP("this system takes every connection into the queue");
        char text[RSI_ERROR_TEXT_SIZE];
        // Read after the held channels were closed, so the thread's text must survive those
        // successful closes.
        QCOMPARE(rsiGetLastErrorText(0, text, sizeof text), 0);
        QCOMPARE(QString::fromLatin1(text),
                 QStringLiteral("connection to 127.0.0.1:%1 timed out after 0.3 s").arg(ntohs(a.sin_port)));
    }

    void errorTextBuffer()
    {
        QCOMPARE(rsiInitWsock("", 1), 0);
        // Room for four characters and the terminating zero: "no host given" is cut to "no h", and
        // the call still returns 0.
        char small[5];
        QCOMPARE(rsiGetLastErrorText(0, small, sizeof small), 0);
        QCOMPARE(QByteArray(small), QByteArray("no h"));
        QCOMPARE(rsiGetLastErrorText(0, nullptr, 10), RSI_ERR_ARGUMENT);
        QCOMPARE(rsiGetLastErrorText(0, small, 0), RSI_ERR_ARGUMENT);
        // Filled with 'x' so that the zero found below must have been written by the call: an
        // unknown channel gives an error and an empty text, not a stale one.
        std::memset(small, 'x', sizeof small);
        QCOMPARE(rsiGetLastErrorText(987654, small, sizeof small), RSI_ERR_CHANNEL);
        QCOMPARE(small[0], '\0');
    }

    // Whatever waits on the line before a request is thrown away, but only so
    // much: a peer that never stops sending ends the call instead of holding it.
    void peerThatNeverStopsSendingCannotHoldACall()
    {
        FloodingPeer peer;
        const int32_t channel = rsiInitWsock("127.0.0.1", peer.port());
        QVERIFY(channel != 0);
        QTest::qWait(50); // the line is full before the call starts
        // Runs in a second thread so that the test can give up waiting after 5 seconds and report
        // the failure.
        auto call = std::async(std::launch::async, [channel] { return rsiSetHandReader(channel, 1, 0); });
        const bool returned = call.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        // Has to come before the check: when that fails, the function returns and the destructor
        // of the future waits for the call, which ends only when the flood does.
        peer.stop(); // a held call ends once the peer closes
        QVERIFY2(returned, "the call was held by the sending peer");
        QCOMPARE(call.get(), RSI_ERR_PROTOCOL);
        QCOMPARE(rsiCloseWsock(channel), 0);
    }
};

QTEST_GUILESS_MAIN(RsiFailureTest)
#include "RsiFailureTest.moc"
