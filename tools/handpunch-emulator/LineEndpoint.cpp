/*
 * Runs the terminal's end of a serial line on one worker thread, either directly or behind a small
 * Hayes modem emulation. start() prepares a raw, non-blocking descriptor and launches run(), which
 * polls it and sends incoming bytes to onCommandBytes() while the modem is offline, or to
 * onDataBytes() and the LinkResponder while data flows. The members m_online, m_line, m_heldPlus
 * and the two time points belong to that thread and need no lock; only the modem log is shared,
 * under m_logMutex. stop() ends the thread before it closes the descriptor.
 */
#include "LineEndpoint.h"

#include "LinkResponder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tv::emu {

LineEndpoint::LineEndpoint(EmulatedTerminal& terminal, const TransportConfig& config)
    : m_terminal(terminal), m_config(config), m_modem(config.kind == TransportKind::Modem)
{}

LineEndpoint::~LineEndpoint()
{
    stop();
}

bool LineEndpoint::start(QString* error)
{
    if (m_config.device.isEmpty()) {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0) {
            if (error)
                *error = QStringLiteral("cannot make a pseudo-terminal");
            return false;
        }
        m_path = QString::fromLocal8Bit(::ptsname(m_fd));
        // Raw from the start, so nothing the terminal sends is echoed back.
        const int slave = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (slave >= 0 && ::tcgetattr(slave, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slave, TCSANOW, &t);
        }
        if (slave >= 0)
            ::close(slave);
    } else {
        m_path = m_config.device;
        m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (m_fd < 0 || ::tcgetattr(m_fd, &t) != 0) {
            if (error)
                *error = QStringLiteral("cannot open %1").arg(m_path);
            return false;
        }
        ::cfmakeraw(&t);
        // CLOCAL makes the driver ignore the modem control lines, so a cable without carrier
        // detect still works, and CREAD turns the receiver on.
        t.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    // Cleared before the thread exists, so an endpoint that was stopped can be started again;
    // otherwise run() would leave its loop at once.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void LineEndpoint::stop()
{
    // run() looks at the flag at least after each 20 ms poll. The join must come before the close,
    // since the thread still reads and writes m_fd. A second call finds no joinable thread and
    // m_fd at -1, so the destructor can call this after an explicit stop().
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QString LineEndpoint::address() const
{
    return (m_modem ? QStringLiteral("modem ") : QStringLiteral("serial ")) + m_path;
}

QStringList LineEndpoint::modemLog() const
{
    // The worker thread appends to the list while another thread may ask for it, so the copy is
    // made under the lock.
    std::lock_guard lock(m_logMutex);
    return m_modemLog;
}

bool LineEndpoint::send(const QByteArray& bytes)
{
    std::size_t done = 0;
    // The descriptor is non-blocking, so a peer that does not read makes write() return EAGAIN
    // instead of hanging the thread. The loop then waits up to 20 ms for room and tries again,
    // resuming after the bytes already taken. After five seconds it gives up, and the result is
    // false unless everything was written.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (done < std::size_t(bytes.size()) && Clock::now() < deadline) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, std::size_t(bytes.size()) - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, 20);
    }
    return done == std::size_t(bytes.size());
}

void LineEndpoint::hangUp()
{
    // Back to command mode with no trace of the old call: held plus signs, a half-typed command
    // and a partly received frame must not leak into the next one.
    m_online = false;
    m_heldPlus = 0;
    m_line.clear();
    if (m_responder)
        m_responder->reset();
}

void LineEndpoint::run()
{
    LinkResponder responder(m_terminal);
    // The responder lives on this thread's stack. The pointer lets hangUp() and onCommandLine()
    // reset it, and is cleared before the object goes away.
    m_responder = &responder;
    // A direct line has no command mode and is online from the first byte; a modem must be dialled
    // first.
    m_online = !m_modem;
    m_lastData = Clock::now();
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 20);
        // Second half of the "+++" escape: three held plus signs followed by silence for the guard
        // time. It is tested before reading, so bytes that arrive after the silence are already
        // taken as commands. The 20 ms poll makes the test run even when nothing arrives. The plus
        // signs are discarded, not passed on.
        if (m_modem && m_online && m_heldPlus == 3
            && Clock::now() - m_plusTime >= std::chrono::milliseconds(m_config.guardMs)) {
            m_heldPlus = 0;
            m_online = false;
            send("\r\nOK\r\n");
        }
        if (r <= 0)
            continue;
        uint8_t buf[4096];
        const ssize_t n = (p.revents & POLLIN) ? ::read(m_fd, buf, sizeof buf) : -1;
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // Nobody holds the other end of the line: carrier and DTR are down.
            if (m_modem)
                hangUp();
            else
                responder.reset();
            // With the other end closed, poll() can return immediately, so this pause keeps the
            // loop from spinning until someone opens the line.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (m_modem && !m_online)
            onCommandBytes(buf, std::size_t(n));
        else
            onDataBytes(buf, std::size_t(n), responder);
    }
    m_responder = nullptr;
}

void LineEndpoint::onDataBytes(const uint8_t* data, std::size_t size, LinkResponder& responder)
{
    const auto now = Clock::now();
    const auto guard = std::chrono::milliseconds(m_config.guardMs);
    QByteArray pass;
    for (std::size_t i = 0; i < size; ++i) {
        // First half of the escape: the first plus sign counts only after guard time without data,
        // the next two only while one is held. Held signs are not forwarded yet, as they may turn
        // out to be data. With three held, an "A" releases them and "+++A" goes to the responder;
        // a fourth plus sign likewise releases all four.
        const bool mayEscape =
            m_modem && data[i] == '+' && m_heldPlus < 3 && (m_heldPlus > 0 || now - m_lastData >= guard);
        if (mayEscape) {
            ++m_heldPlus;
            m_plusTime = now;
            continue;
        }
        if (m_heldPlus > 0) {
            pass.append(m_heldPlus, '+');
            m_heldPlus = 0;
        }
        pass.append(char(data[i]));
    }
    if (pass.isEmpty())
        return;
    m_lastData = now;
    const auto write = [this](const uint8_t* bytes, std::size_t count) {
        return send(QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(count)));
    };
    if (!responder.onBytes(reinterpret_cast<const uint8_t*>(pass.constData()), std::size_t(pass.size()), write)) {
        // A dropped line: the modem loses its carrier.
        if (m_modem) {
            // The state is cleared before the message goes out, so whatever the caller sends next
            // is read as a command.
            hangUp();
            send("\r\nNO CARRIER\r\n");
        }
    }
}

void LineEndpoint::onCommandBytes(const uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char c = char(data[i]);
        if (c == '\r' || c == '\n') {
            // A command ended by CR LF runs once: the CR executes it, and the LF then finds an
            // empty line.
            if (!m_line.trimmed().isEmpty())
                onCommandLine(QString::fromLatin1(m_line.trimmed()));
            m_line.clear();
            if (m_online) // the rest belongs to the data stream
                return;
        } else if (m_line.size() < 256) {
            // Bytes past the 256th are ignored up to the next line end, which bounds the buffer
            // when a caller never sends one.
            m_line.append(c);
        }
    }
}

void LineEndpoint::onCommandLine(const QString& line)
{
    {
        std::lock_guard lock(m_logMutex);
        m_modemLog << line;
    }
    if (!line.startsWith(QLatin1String("AT"), Qt::CaseInsensitive))
        return;
    // The whole line must match apart from case, so refusing "ATX4" does not refuse "ATX4E0".
    for (const QString& refused : m_config.refusedCommands)
        if (line.compare(refused, Qt::CaseInsensitive) == 0) {
            send("\r\nERROR\r\n");
            return;
        }
    const QString upper = line.toUpper();
    if (upper.startsWith(QLatin1String("ATD"))) {
        // "ATDT5551234" leaves "T5551234", and dropping the tone or pulse letter gives "5551234",
        // which must equal a configured number exactly.
        QString number = line.mid(3).trimmed();
        if (number.startsWith(QLatin1Char('T'), Qt::CaseInsensitive)
            || number.startsWith(QLatin1Char('P'), Qt::CaseInsensitive))
            number = number.mid(1);
        if (m_config.busyNumbers.contains(number)) {
            send("\r\nBUSY\r\n");
            return;
        }
        if (m_config.noDialtoneNumbers.contains(number)) {
            send("\r\nNO DIALTONE\r\n");
            return;
        }
        if (m_config.noCarrierNumbers.contains(number)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_config.connectDelayMs));
            send("\r\nNO CARRIER\r\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_config.connectDelayMs));
        const int rate = m_terminal.faults().lineBitRate;
        m_online = true;
        // Counts connecting as data, so an escape needs a full guard time of silence after it.
        m_lastData = Clock::now();
        if (m_responder)
            m_responder->reset();
        // Without a paced line (rate 0) the modem reports 9600; a rate of 2400 gives "CONNECT
        // 2400".
        send(QByteArray("\r\nCONNECT ") + QByteArray::number(rate > 0 ? rate : 9600) + "\r\n");
        return;
    }
    send("\r\nOK\r\n");
}

} // namespace tv::emu
