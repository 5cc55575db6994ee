// The emulator's TCP service: several connections at once, idle ones closed,
// and a damaged request stream that recovers at the next sound frame.
#include "Emulator.h"
#include "LinkCodes.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A raw TCP client of the emulator.
class RawClient {
public:
    explicit RawClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(m_fd); }

    bool connected() const { return m_connected; }

    bool send(const std::vector<uint8_t>& bytes)
    {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    bool send(const QByteArray& bytes) { return send(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

    // The next answer frame within the time; nullopt on silence or close.
    std::optional<tv::link::Frame> answer(int ms = 2000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        tv::link::Frame f;
        while (Clock::now() < deadline) {
            if (m_decoder.next(f) == tv::link::FrameDecoder::Event::Frame)
                return f;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            uint8_t buf[4096];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return std::nullopt;
            m_decoder.feed(buf, std::size_t(n));
        }
        return std::nullopt;
    }

    // True when the emulator closes the connection within the time.
    bool closedWithin(int ms)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            uint8_t buf[256];
            if (::read(m_fd, buf, sizeof buf) <= 0)
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    tv::link::FrameDecoder m_decoder;
};

std::vector<uint8_t> request(uint8_t command, uint16_t sequence, uint32_t reader = 1)
{
    tv::link::Frame f;
    f.command = command;
    f.readerId = reader;
    f.sequence = sequence;
    return tv::link::encodeFrame(f);
}

} // namespace

class EmulatorServiceTest : public QObject {
    Q_OBJECT

    static void startOne(tv::emu::Emulator& e, int idleMs)
    {
        auto& t = e.addTerminal();
        tv::emu::TransportConfig c;
        c.idleTimeoutMs = idleMs;
        t.setTransport(c);
        QVERIFY(e.start(nullptr));
    }

private slots:
    // A client that connects and says nothing holds nobody else up.
    void silentClientBlocksNoOne()
    {
        tv::emu::Emulator e;
        startOne(e, 60000);
        RawClient silent(e.tcpPort(0));
        QVERIFY(silent.connected());
        QTest::qWait(100); // the silent one is surely taken first
        RawClient second(e.tcpPort(0)), third(e.tcpPort(0));
        QVERIFY(second.send(request(tv::link::CmdGetReaderInfo, 1)));
        QVERIFY(third.send(request(tv::link::CmdGetStatus, 9)));
        const auto a2 = second.answer(), a3 = third.answer();
        QVERIFY(a2 && a3);
        QCOMPARE(a2->sequence, uint16_t(1));
        QCOMPARE(a2->payload.size(), std::size_t(104));
        QCOMPARE(a3->sequence, uint16_t(9));
    }

    void idleConnectionIsClosed()
    {
        tv::emu::Emulator e;
        startOne(e, 300);
        RawClient idle(e.tcpPort(0)), busy(e.tcpPort(0));
        // The busy client keeps talking; only the silent one is closed.
        for (int i = 0; i < 8; ++i) {
            QVERIFY(busy.send(request(tv::link::CmdGetStatus, uint16_t(i))));
            QVERIFY(busy.answer());
            QTest::qWait(100);
        }
        QVERIFY(idle.closedWithin(3000));
        QVERIFY(busy.send(request(tv::link::CmdGetStatus, 100)));
        QVERIFY(busy.answer());
    }

    // Stray bytes that look like the start of a frame do not swallow the
    // requests after them.
    void strayHeaderDoesNotSwallowRequests_data()
    {
        QTest::addColumn<QByteArray>("stray");
        QTest::newRow("magic and kind") << QByteArray::fromHex("485051");
        QTest::newRow("header with a long length") << QByteArray::fromHex("4850512601000000010000000A0F");
        QTest::newRow("damaged request") << QByteArray::fromHex("48505110010000000100000000009999");
    }

    void strayHeaderDoesNotSwallowRequests()
    {
        QFETCH(QByteArray, stray);
        tv::emu::Emulator e;
        startOne(e, 60000);
        RawClient client(e.tcpPort(0));
        QVERIFY(client.send(stray));
        QTest::qWait(50);
        for (uint16_t seq = 1; seq <= 3; ++seq) {
            QVERIFY(client.send(request(tv::link::CmdGetStatus, seq)));
            const auto a = client.answer();
            QVERIFY2(a, qPrintable(QStringLiteral("request %1 got no answer").arg(seq)));
            QCOMPARE(a->sequence, seq);
        }
    }
};

QTEST_GUILESS_MAIN(EmulatorServiceTest)
#include "EmulatorServiceTest.moc"
