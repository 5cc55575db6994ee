/*
 * Carries single text commands between two processes over a Unix domain socket. On the serving
 * side, listen() claims the path, and each call of serve() makes one pass: it polls the listening
 * socket and the clients in m_clients, collects what they send, hands a finished line to execute,
 * writes the reply and closes that client, then accepts new ones. On the asking side, send()
 * connects, writes one line and reads until the other end closes. The caller has to keep calling
 * serve(), since there is no thread here and nothing is accepted or answered in between.
 */
#include "ControlSocket.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tv::emu {

namespace {

using Clock = std::chrono::steady_clock;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Refuses a path that would not leave room for the terminating zero. With the 108 bytes sun_path
// has on Linux, 107 bytes pass and 108 do not. The length counts encoded bytes, so a path with
// accented letters can be too long with fewer characters.
bool socketAddress(const QString& path, sockaddr_un* address, QString* error)
{
    const QByteArray bytes = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof address->sun_path)
        return fail(error, QStringLiteral("the control socket path \"%1\" is empty or longer than %2 bytes")
                               .arg(path)
                               .arg(sizeof address->sun_path - 1));
    std::memcpy(address->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// A connected client socket, or -1 with errno set.
int connectTo(const sockaddr_un& address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close() may change errno, and callers build their message from the reason connect()
        // gave.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a peer that has gone into an error return; without it SIGPIPE would
        // by default end the process.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

ControlSocket::~ControlSocket()
{
    for (size_t i = m_clients.size(); i-- > 0;)
        closeClient(i);
    if (m_fd < 0)
        return;
    ::close(m_fd);
    // Removed only while it is still the socket this emulator made.
    struct stat st {};
    const QByteArray bytes = QFile::encodeName(m_path);
    if (::lstat(bytes.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == m_inode)
        ::unlink(bytes.constData());
}

QString ControlSocket::defaultPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Data/handpunch-emulator.sock"));
}

bool ControlSocket::listen(const QString& path, QString* error)
{
    sockaddr_un address;
    if (!socketAddress(path, &address, error))
        return false;
    const QByteArray bytes = QFile::encodeName(path);
    struct stat st {};
    // lstat() looks at the link itself, so a symbolic link is refused like a file, even one that
    // points to a socket.
    if (::lstat(bytes.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(error, QStringLiteral("\"%1\" exists and is not a socket; the control socket is not made "
                                              "over it")
                                   .arg(path));
        // The file alone does not tell whether its maker still runs; a trial connection does. If
        // it succeeds, the path belongs to a live listener and stays untouched.
        const int other = connectTo(address);
        if (other >= 0) {
            ::close(other);
            return fail(error, QStringLiteral("another emulator is listening on \"%1\"").arg(path));
        }
        ::unlink(bytes.constData()); // left behind by an emulator that ended without cleaning up
    }
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return fail(error, QStringLiteral("control socket: %1").arg(systemError()));
    // Made for the owner alone from the start: no moment where others may connect.
    const mode_t previous = ::umask(0177);
    const bool bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int bindError = errno;
    ::umask(previous);
    if (!bound || ::listen(m_fd, 8) != 0 || ::lstat(bytes.constData(), &st) != 0) {
        // A failed bind() is reported with the errno kept from before umask(); otherwise errno
        // still belongs to listen() or lstat().
        errno = bound ? errno : bindError;
        const QString text = QStringLiteral("control socket \"%1\": %2").arg(path, systemError());
        ::close(m_fd);
        m_fd = -1;
        return fail(error, text);
    }
    m_inode = st.st_ino;
    m_path = path;
    return true;
}

void ControlSocket::accept()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        ucred peer{};
        socklen_t size = sizeof peer;
        // Checked before the client gets into m_clients, so nothing a refused peer sends reaches
        // execute. Failing to learn the peer's user counts as a refusal too.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
            writeAll(fd, "error: the emulator takes commands only from the user running it\n");
            ::close(fd);
            continue;
        }
        m_clients.push_back({fd, {}, Clock::now()});
    }
}

void ControlSocket::closeClient(size_t index)
{
    ::close(m_clients[index].fd);
    m_clients.erase(m_clients.begin() + qsizetype(index));
}

void ControlSocket::serve(int timeoutMs, const std::function<QStringList(const QString& line)>& execute)
{
    // Without a listening socket the call still waits out timeoutMs, which keeps a caller's loop
    // from spinning.
    if (m_fd < 0) {
        ::poll(nullptr, 0, timeoutMs);
        return;
    }
    std::vector<pollfd> fds;
    fds.push_back({m_fd, POLLIN, 0});
    for (const Client& client : m_clients)
        fds.push_back({client.fd, POLLIN, 0});
    // With clients connected, a timeout goes on into the loop below, because silent clients have
    // to be measured against ClientTimeout.
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0 && m_clients.empty())
        return;
    // From the back, because closeClient() erases from m_clients: only entries already handled
    // move, and fds[i + 1] stays the entry of m_clients[i].
    for (size_t i = m_clients.size(); i-- > 0;) {
        Client& client = m_clients[i];
        const short events = fds[i + 1].revents;
        if (events & POLLIN) {
            char buffer[1024];
            const ssize_t n = ::read(client.fd, buffer, sizeof buffer);
            if (n > 0)
                client.pending.append(buffer, n);
            const qsizetype end = client.pending.indexOf('\n');
            // A newline ends the command, and so does the end of input if text is pending: "help"
            // without a newline, then a closed sending side, still runs. Anything after the first
            // newline is dropped.
            if (end >= 0 || (n == 0 && !client.pending.isEmpty())) {
                const QString line = QString::fromLocal8Bit(client.pending.left(end < 0 ? client.pending.size() : end));
                const QStringList reply = execute(line.trimmed());
                writeAll(client.fd, (reply.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit());
                closeClient(i);
                continue;
            }
            if (n <= 0 && !(n < 0 && errno == EAGAIN)) {
                closeClient(i);
                continue;
            }
            if (client.pending.size() > MaxLineBytes) {
                writeAll(client.fd, "error: no command is that long\n");
                closeClient(i);
                continue;
            }
        } else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
            closeClient(i);
            continue;
        }
        if (Clock::now() - client.since > ClientTimeout)
            closeClient(i);
    }
    // Accepting comes last: a client added earlier would have no entry in fds during this pass.
    if (fds[0].revents & POLLIN)
        accept();
}

bool ControlSocket::send(const QString& path, const QString& line, QStringList* reply, QString* error)
{
    sockaddr_un address;
    if (!socketAddress(path, &address, error))
        return false;
    const int fd = connectTo(address);
    if (fd < 0)
        return fail(error, QStringLiteral("no emulator is listening on \"%1\" (%2)").arg(path, systemError()));
    if (!writeAll(fd, (line + QLatin1Char('\n')).toLocal8Bit())) {
        ::close(fd);
        return fail(error, QStringLiteral("the emulator on \"%1\" did not take the command").arg(path));
    }
    ::shutdown(fd, SHUT_WR);
    QByteArray answer;
    // 5 + 5 = 10 seconds, longer than the emulator itself keeps a silent client.
    const auto deadline = Clock::now() + ClientTimeout + std::chrono::seconds(5);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (Clock::now() > deadline || ::poll(&p, 1, 100) < 0) {
            ::close(fd);
            return fail(error, QStringLiteral("the emulator on \"%1\" did not answer").arg(path));
        }
        if (!(p.revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, n);
        if (answer.size() > 1024 * 1024)
            break;
    }
    ::close(fd);
    *reply = QString::fromLocal8Bit(answer).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return true;
}

} // namespace tv::emu
