/*
 * Moves bytes over sockets and serial lines and opens both kinds. The two open functions return a
 * non-blocking, close-on-exec descriptor that the caller must close, or -1 with *reason set. The
 * transfer functions build on that: they do the waiting in poll, measured against a deadline, so a
 * signal or a false wake-up does not start the time anew.
 */
#include "LineIo.h"

#include "FailureText.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace tv::rsi {

namespace {

// Never negative, because poll takes a negative time-out as waiting forever. Less than a whole
// millisecond counts as 0.
int msUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

speed_t speedConstant(int bitRate)
{
    switch (bitRate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    // B0 stands for "not supported" here; isSupportedBitRate and openSerialLine both test for it.
    default: return B0;
    }
}

} // namespace

bool isSupportedBitRate(int bitRate)
{
    return speedConstant(bitRate) != B0;
}

// False can come after part of the data has gone out, so the caller cannot take it to mean that
// nothing was sent.
bool writeAll(int fd, bool isSocket, const uint8_t* data, std::size_t size, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL makes a closed peer show up as an error from send instead of a SIGPIPE that
        // could end the process.
        const ssize_t n =
            isSocket ? ::send(fd, data + done, size - done, MSG_NOSIGNAL) : ::write(fd, data + done, size - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // Reached when the descriptor takes no more for now. The deadline is looked at only here,
        // not while the writes are making progress.
        pollfd p{fd, POLLOUT, 0};
        const int left = msUntil(deadline);
        if (left == 0)
            return false;
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR)
            return false;
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL)))
            return false;
    }
    return true;
}

ReadResult readSome(int fd, uint8_t* buffer, std::size_t size, int timeoutMs, std::size_t* got)
{
    // Fixed once, so repeated rounds share the same time. With a time-out of 0 the poll still runs
    // once and picks up data already waiting.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, msUntil(deadline));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Closed;
        }
        if (r == 0)
            return ReadResult::Timeout;
        // A hang-up is not tested here: read first delivers what is still buffered and then
        // reports the end.
        if (p.revents & POLLNVAL)
            return ReadResult::Closed;
        const ssize_t n = ::read(fd, buffer, size);
        if (n > 0) {
            *got = std::size_t(n);
            return ReadResult::Data;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return ReadResult::Closed;
    }
}

DrainResult discardPending(int fd, std::size_t maxBytes, Clock::time_point deadline)
{
    uint8_t buf[512];
    std::size_t thrownAway = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return DrainResult::Quiet;
        // Looked at only when more input is waiting, so a line that falls silent right at the
        // limit still counts as quiet. The total can pass maxBytes by up to one buffer: with 1000
        // allowed, two full reads throw away 1024.
        if (thrownAway > maxBytes || Clock::now() >= deadline)
            return DrainResult::StillSending;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            thrownAway += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return DrainResult::Quiet;
        return DrainResult::Closed;
    }
}

int connectTcp(const std::string& host, int port, int timeoutMs, std::string* reason)
{
    const std::string where = host + ":" + std::to_string(port);
    if (host.empty()) {
        *reason = "no host given";
        return -1;
    }
    if (port <= 0 || port > 65535) {
        *reason = "port " + std::to_string(port) + " is not a TCP port (1-65535)";
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (const int r = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list); r != 0) {
        *reason = "host \"" + host + "\" could not be resolved: "
                  + (r == EAI_SYSTEM ? systemErrorText(errno) : std::string(::gai_strerror(r)));
        return -1;
    }
    // The time starts after the name lookup and is shared by all addresses, not given to each.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int fd = -1;
    // Tries the addresses in the order given until one connects. *reason keeps the latest failure
    // and may hold text even after a success, so it counts only when -1 is returned.
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            *reason = "connection to " + where + " failed: " + systemErrorText(errno);
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        int err = errno;
        // The non-blocking connect goes on in the background. The socket turns writable when it is
        // decided either way, and SO_ERROR then tells which: 0 in err means connected.
        if (err == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int r;
            do
                r = ::poll(&p, 1, msUntil(deadline));
            while (r < 0 && errno == EINTR);
            socklen_t len = sizeof err;
            if (r == 0)
                err = ETIMEDOUT;
            else if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
        }
        if (err == 0)
            break;
        if (err == ECONNREFUSED)
            *reason = "connection to " + where + " refused";
        else if (err == ETIMEDOUT)
            *reason = "connection to " + where + " timed out after " + secondsText(timeoutMs);
        else
            *reason = "connection to " + where + " failed: " + systemErrorText(err);
        ::close(fd);
        // Back to -1 so that the loop condition lets the next address have its turn.
        fd = -1;
    }
    ::freeaddrinfo(list);
    if (fd >= 0) {
        // Turns off the delay that gathers small writes, so short messages leave at once.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

int openSerialLine(const std::string& path, int bitRate, std::string* reason)
{
    const speed_t speed = speedConstant(bitRate);
    if (path.empty() || speed == B0) {
        *reason = std::to_string(bitRate) + " bit/s is not a bit rate of a serial line";
        return -1;
    }
    // O_NOCTTY keeps the line from becoming the controlling terminal, and O_NONBLOCK keeps open
    // from waiting for a carrier.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = path + ": " + systemErrorText(errno);
        return -1;
    }
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
        *reason = path + " is not a serial line: " + systemErrorText(errno);
        ::close(fd);
        return -1;
    }
    ::cfmakeraw(&t);
    // cfmakeraw has set 8 data bits without parity. CLOCAL ignores the modem status lines and
    // CREAD enables receiving; the next line leaves one stop bit and no hardware flow control.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    // With both at 0 the driver adds no waiting of its own; that is left to poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        *reason = path + ": cannot set " + std::to_string(bitRate) + " bit/s: " + systemErrorText(errno);
        ::close(fd);
        return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    // Signals the device that this end is ready; the result is not checked, so a line without
    // these signals still opens.
    int dtr = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &dtr); // a pseudo-terminal has no modem lines
    return fd;
}

} // namespace tv::rsi
