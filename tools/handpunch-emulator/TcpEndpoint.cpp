#include "TcpEndpoint.h"

#include "LinkResponder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tv::emu {

TcpEndpoint::TcpEndpoint(EmulatedTerminal& terminal, int port) : m_terminal(terminal), m_port(port) {}

TcpEndpoint::~TcpEndpoint()
{
    stop();
}

bool TcpEndpoint::start(QString* error)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(m_port));
    socklen_t len = sizeof addr;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(m_listenFd, 4) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (error)
            *error = QStringLiteral("cannot listen on port %1: %2")
                         .arg(m_port)
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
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
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
}

QString TcpEndpoint::address() const
{
    return QStringLiteral("tcp 127.0.0.1:%1").arg(m_port);
}

void TcpEndpoint::run()
{
    while (!m_stop) {
        pollfd lp{m_listenFd, POLLIN, 0};
        if (::poll(&lp, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        LinkResponder responder(m_terminal);
        const auto write = [fd](const uint8_t* data, std::size_t size) {
            std::size_t done = 0;
            while (done < size) {
                const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                done += std::size_t(n);
            }
            return true;
        };
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            uint8_t buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || !responder.onBytes(buf, std::size_t(n), write))
                break;
        }
        ::close(fd);
    }
}

} // namespace tv::emu
