/*
 * Accepts loopback TCP callers on one thread and serves each on a thread of its own, where a
 * LinkResponder turns received bytes into answers. The accepting thread owns the connection list;
 * a serving thread only reports its end through the connection's done flag, and the accepting
 * thread then joins and removes it. All loops poll with a short time-out so that they notice
 * m_stop. stop() joins the accepting thread first and takes over the list only afterwards.
 */
#include "TcpEndpoint.h"

#include "LinkResponder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tv::emu {

namespace {

// Upper bound in milliseconds for one wait, and so roughly how long an idle thread takes to notice
// a stop.
constexpr int PollMs = 50;

} // namespace

TcpEndpoint::TcpEndpoint(EmulatedTerminal& terminal, const TransportConfig& config)
    : m_terminal(terminal), m_config(config), m_port(config.tcpPort)
{}

TcpEndpoint::~TcpEndpoint()
{
    stop();
}

bool TcpEndpoint::start(QString* error)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a restarted emulator bind its port while old connections still linger in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(m_port));
    socklen_t len = sizeof addr;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(m_listenFd, 16) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (error)
            *error = QStringLiteral("cannot listen on port %1: %2")
                         .arg(m_port)
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    // For port 0 the system picks a free one, and getsockname() has put it into addr. Storing it
    // lets address() and port() report the real number, and a later start() asks for the same port
    // again.
    m_port = ntohs(addr.sin_port);
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void TcpEndpoint::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // With the accepting thread gone nobody else changes the list. Connections already reaped are
    // no longer in it, so no thread is joined twice.
    for (auto& c : m_connections)
        c->thread.join();
    m_connections.clear();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
}

QString TcpEndpoint::address() const
{
    return QStringLiteral("tcp 127.0.0.1:%1").arg(m_port);
}

void TcpEndpoint::reapFinished()
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        // done is the last thing serve() sets, so the join waits only for the thread to return.
        if ((*it)->done) {
            (*it)->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void TcpEndpoint::run()
{
    while (!m_stop) {
        pollfd lp{m_listenFd, POLLIN, 0};
        const int r = ::poll(&lp, 1, PollMs);
        // Done on each wake-up and before the limit is tested, so a caller who has left no longer
        // takes up a place.
        reapFinished();
        if (r <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Beyond the limit a caller finds the line taken: the connection is
        // closed at once.
        if (int(m_connections.size()) >= std::max(1, m_config.maxConnections)) {
            ::close(fd);
            continue;
        }
        // Sends small writes at once instead of letting TCP gather them, which would disturb the
        // pace of an emulated slow line.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto connection = std::make_unique<Connection>();
        Connection& c = *connection;
        // The list holds pointers, so the reference c stays valid as the list changes. The open
        // count rises before the thread starts, so that thread's decrement cannot come first.
        m_connections.push_back(std::move(connection));
        ++m_open;
        c.thread = std::thread([this, fd, &c] { serve(fd, c); });
    }
}

void TcpEndpoint::serve(int fd, Connection& connection)
{
    LinkResponder responder(m_terminal);
    const auto write = [fd](const uint8_t* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            // send() may take only part of the data, so the loop goes on from there. MSG_NOSIGNAL
            // turns a closed peer into an error result; otherwise SIGPIPE could end the whole
            // process.
            const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    };
    const auto idleLimit = std::chrono::milliseconds(m_config.idleTimeoutMs);
    // Starting the clock at connection time means a caller who never sends a request runs into the
    // limit too.
    auto lastRequest = std::chrono::steady_clock::now();
    while (!m_stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, PollMs) <= 0) {
            // Tested when a wait ends without data; a limit of 0 or less turns the time-out off.
            if (m_config.idleTimeoutMs > 0 && std::chrono::steady_clock::now() - lastRequest >= idleLimit)
                break;
            continue;
        }
        uint8_t buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        const int before = responder.requestCount();
        // A read of 0 means the peer has closed. False from onBytes() means a failed write or an
        // emulated line drop; both end the connection.
        if (n <= 0 || !responder.onBytes(buf, std::size_t(n), write))
            break;
        // Only whole requests count as activity, not a trickle of stray bytes.
        if (responder.requestCount() != before)
            lastRequest = std::chrono::steady_clock::now();
    }
    ::close(fd);
    --m_open;
    // Must stay last: once it is set, the accepting thread may join this thread and destroy the
    // Connection.
    connection.done = true;
}

} // namespace tv::emu
