/*
 * Answers a small part of FTP over loopback sockets, on a thread that the object moves itself to.
 * Each control connection gets a Session, whose incoming bytes are cut into lines and handed to
 * onCommand. A download needs both a RETR and the data connection opened after PASV, in either
 * order; maybeStartRetr waits for the pair, and sendChunk then repeats itself by timer. Sessions
 * and sockets are used on the server thread, while the mutex covers the command log and connection
 * count, which tests read from their own thread.
 */
#include "FakeFtpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace tv::test {

// State of one control connection. Sessions are freed only in the server's destructor, not when a
// client leaves, so the handlers that capture a Session pointer can still use it after a
// disconnect.
struct FakeFtpServer::Session {
    QTcpSocket* control = nullptr;
    QTcpServer* passive = nullptr;
    QTcpSocket* data = nullptr;
    // Bytes received but not yet ended by a line break.
    QByteArray buffer;
    QString cwd = QStringLiteral("/");
    bool loggedOn = false;
    QString pendingUser;
    // Set from an accepted RETR until its first chunk goes out.
    bool retrPending = false;
    QByteArray retrData;
    // Offset in retrData of the next byte to send.
    qint64 sent = 0;
};

FakeFtpServer::FakeFtpServer() {}

FakeFtpServer::~FakeFtpServer()
{
    // Without start() there is no thread, and no sockets or sessions exist.
    if (m_thread.isRunning()) {
        // Sockets and timers belong to the server thread, so the clean-up runs there. The blocking
        // call returns before quit() ends the event loop that has to run it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                qDeleteAll(children());
                qDeleteAll(m_sessions);
                m_sessions.clear();
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
}

bool FakeFtpServer::start()
{
    m_thread.start();
    // After this, calls queued to this object run on the server thread. Without the move, the
    // blocking call below would wait for its own thread and never return. m_thread itself has no
    // parent and stays with the caller, who can still stop it.
    moveToThread(&m_thread);
    bool ok = false;
    QMetaObject::invokeMethod(
        this,
        [this, &ok] {
            // Created inside the call because a QObject and its parent must live in the same
            // thread.
            m_server = new QTcpServer(this);
            connect(m_server, &QTcpServer::newConnection, this, &FakeFtpServer::onNewConnection);
            // With no port given, the system picks a free one, so servers running side by side do
            // not collide. The choice is read back on the next line.
            ok = m_server->listen(QHostAddress::LocalHost);
            m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

// Needs no lock: the port is written once, inside start()'s blocking call.
quint16 FakeFtpServer::port() const
{
    return m_port;
}

QStringList FakeFtpServer::commandsSeen() const
{
    QMutexLocker lock(&m_mutex);
    return m_commands;
}

int FakeFtpServer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

QString FakeFtpServer::hostText() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void FakeFtpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        {
            QMutexLocker lock(&m_mutex);
            ++m_connections;
        }
        auto* s = new Session;
        s->control = socket;
        // The socket starts out as a child of the listening server; from here it belongs to this
        // object.
        socket->setParent(this);
        m_sessions << s;
        // The connection is counted and stays open, but it gets neither a greeting nor a read
        // handler.
        if (silent)
            continue;
        socket->write("220 Fake FTP ready\r\n");
        connect(socket, &QTcpSocket::readyRead, this, [this, s] {
            // TCP keeps no line boundaries. If "USER a\r\nPA" arrives, one command is handled,
            // eight bytes are removed and "PA" waits for the rest.
            s->buffer += s->control->readAll();
            qsizetype eol;
            while ((eol = s->buffer.indexOf("\r\n")) >= 0) {
                const QByteArray line = s->buffer.left(eol);
                s->buffer.remove(0, eol + 2);
                onCommand(s, line);
            }
        });
    }
}

// With cwd "/", "a.txt" first becomes "//a.txt" and then "/a.txt"; "/updates/" becomes "/updates".
// That is the form of the keys in files. ".." is not interpreted.
QString FakeFtpServer::resolve(const Session* s, const QString& path) const
{
    QString p = path.startsWith(QLatin1Char('/')) ? path : s->cwd + QLatin1Char('/') + path;
    while (p.contains(QStringLiteral("//")))
        p.replace(QStringLiteral("//"), QStringLiteral("/"));
    if (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// Directories exist only as prefixes of file paths. The added slash keeps "/up" from matching
// "/updates/latest.txt".
bool FakeFtpServer::isDirectory(const QString& path) const
{
    if (path == QStringLiteral("/"))
        return true;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (it.key().startsWith(path + QLatin1Char('/')))
            return true;
    return false;
}

void FakeFtpServer::onCommand(Session* s, const QByteArray& line)
{
    const qsizetype sp = line.indexOf(' ');
    const QString verb = QString::fromLatin1(sp < 0 ? line : line.left(sp)).toUpper();
    const QString arg = sp < 0 ? QString() : QString::fromUtf8(line.mid(sp + 1));
    QMutexLocker lock(&m_mutex);
    // The log holds the verb in capitals and its argument, as in "CWD /updates", but leaves out
    // the password.
    m_commands << (verb == QStringLiteral("PASS") ? verb : verb + (arg.isEmpty() ? QString() : QLatin1Char(' ') + arg));
    lock.unlock();
    QTcpSocket* c = s->control;
    const auto reply = [c](const QByteArray& text) { c->write(text + "\r\n"); };

    if (verb == QStringLiteral("USER")) {
        s->pendingUser = arg;
        reply("331 Password required");
    } else if (verb == QStringLiteral("PASS")) {
        s->loggedOn = s->pendingUser == user && arg == password;
        reply(s->loggedOn ? "230 Logged on" : "530 Login incorrect");
    } else if (verb == QStringLiteral("QUIT")) {
        reply("221 Bye");
        c->disconnectFromHost();
    } else if (!s->loggedOn) {
        reply("530 Please log on");
    } else if (verb == QStringLiteral("PWD")) {
        reply("257 \"" + s->cwd.toUtf8() + "\" is the current directory");
    } else if (verb == QStringLiteral("CWD")) {
        const QString dir = resolve(s, arg);
        if (isDirectory(dir)) {
            s->cwd = dir;
            reply("250 Directory changed");
        } else {
            reply("550 No such directory");
        }
    } else if (verb == QStringLiteral("TYPE")) {
        reply("200 Type set");
    } else if (verb == QStringLiteral("PASV")) {
        delete s->passive;
        s->passive = new QTcpServer(this);
        s->passive->listen(QHostAddress::LocalHost);
        connect(s->passive, &QTcpServer::newConnection, this, [this, s] {
            s->data = s->passive->nextPendingConnection();
            maybeStartRetr(s);
        });
        const quint16 p = s->passive->serverPort();
        // The port is sent as two bytes: 50001 goes out as 195,81, since 195 * 256 + 81 = 50001.
        reply(QStringLiteral("227 Entering Passive Mode (127,0,0,1,%1,%2)").arg(p >> 8).arg(p & 0xff).toLatin1());
    } else if (verb == QStringLiteral("SIZE")) {
        const QString f = resolve(s, arg);
        if (files.contains(f))
            reply("213 " + QByteArray::number(files.value(f).size()));
        else
            reply("550 No such file");
    } else if (verb == QStringLiteral("RETR")) {
        const QString f = resolve(s, arg);
        if (!files.contains(f)) {
            reply("550 No such file");
            return;
        }
        s->retrPending = true;
        s->retrData = files.value(f);
        s->sent = 0;
        reply("150 Opening data connection");
        maybeStartRetr(s);
    } else {
        reply("502 Command not implemented");
    }
}

void FakeFtpServer::maybeStartRetr(Session* s)
{
    // Called when RETR is accepted and when the data connection arrives; whichever comes second
    // starts the transfer. Clearing the flag lets each RETR start only once.
    if (!s->retrPending || !s->data)
        return;
    s->retrPending = false;
    sendChunk(s);
}

void FakeFtpServer::sendChunk(Session* s)
{
    if (!s->data)
        return;
    // 300000 bytes in chunks of 65536 make four full chunks and a last one of 37856. An empty file
    // gives 0 and goes straight to closing.
    qint64 n = qMin<qint64>(chunkSize, s->retrData.size() - s->sent);
    if (stallAfterBytes >= 0)
        n = qMin<qint64>(n, stallAfterBytes - s->sent);
    if (n > 0) {
        s->data->write(s->retrData.constData() + s->sent, n);
        s->sent += n;
    }
    if (stallAfterBytes >= 0 && s->sent >= stallAfterBytes)
        return; // keep the connection open and silent
    // Even a pause of 0 ms goes through the event loop, so commands can be handled between chunks.
    if (s->sent < s->retrData.size()) {
        // Timed by the listening server, so stopping the fake server (which
        // deletes it with the sessions) cancels chunks still due.
        QTimer::singleShot(chunkIntervalMs, m_server, [this, s] { sendChunk(s); });
        return;
    }
    QTcpSocket* data = s->data;
    // Cleared so that the next RETR waits for a new data connection.
    s->data = nullptr;
    // Completion can be reached by the signal and by the direct call below. The flag is shared
    // between the copies of the lambda, so 226 is sent once.
    auto finished = std::make_shared<bool>(false);
    const auto complete = [s, data, finished] {
        if (*finished)
            return;
        *finished = true;
        data->deleteLater();
        if (s->control->state() == QAbstractSocket::ConnectedState)
            s->control->write("226 Transfer complete\r\n");
    };
    connect(data, &QTcpSocket::disconnected, this, complete);
    // Closes only after the pending bytes are written, so 226 follows the data. If the socket is
    // already closed, no signal will come, hence the direct call.
    data->disconnectFromHost();
    if (data->state() == QAbstractSocket::UnconnectedState)
        complete();
}

} // namespace tv::test
