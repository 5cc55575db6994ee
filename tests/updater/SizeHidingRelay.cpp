/*
 * Passes FTP control lines between a client and the server on the loopback port m_serverPort, but
 * answers SIZE itself. start() runs the object's thread, moves the object there and opens the
 * listener; an accepted client then gets its own socket to the server. Bytes wait in one buffer
 * per direction until a full CRLF line is there, so a command split over two reads is still
 * recognised. hostText() is of use only after start() has returned true.
 */
#include "SizeHidingRelay.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace tv::test {

SizeHidingRelay::SizeHidingRelay(quint16 serverPort) : m_serverPort(serverPort) {}

SizeHidingRelay::~SizeHidingRelay()
{
    if (m_thread.isRunning()) {
        // The sockets belong to the relay's thread, so they are deleted there, while its event
        // loop still runs; after quit() this blocking call would never return.
        QMetaObject::invokeMethod(
            this, [this] { qDeleteAll(children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
}

bool SizeHidingRelay::start()
{
    m_thread.start();
    moveToThread(&m_thread);
    bool ok = false;
    QMetaObject::invokeMethod(
        this,
        [this, &ok] {
            m_listener = new QTcpServer(this);
            connect(m_listener, &QTcpServer::newConnection, this, &SizeHidingRelay::onNewConnection);
            // Without a port argument the system picks a free one, which is why the port is read
            // back next.
            ok = m_listener->listen(QHostAddress::LocalHost);
            m_port = m_listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

QString SizeHidingRelay::hostText() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void SizeHidingRelay::onNewConnection()
{
    while (QTcpSocket* client = m_listener->nextPendingConnection()) {
        client->setParent(this);
        auto* server = new QTcpSocket(this);
        auto* pendingRequest = new QByteArray;
        auto* pendingReply = new QByteArray;
        // The buffers share the life of the server socket.
        connect(server, &QObject::destroyed, [pendingRequest, pendingReply] {
            delete pendingRequest;
            delete pendingReply;
        });
        // Client lines go on unchanged; a SIZE request is answered here.
        connect(client, &QTcpSocket::readyRead, server, [client, server, pendingRequest] {
            *pendingRequest += client->readAll();
            qsizetype eol;
            while ((eol = pendingRequest->indexOf("\r\n")) >= 0) {
                const QByteArray line = pendingRequest->left(eol + 2);
                pendingRequest->remove(0, eol + 2);
                if (line.toUpper().startsWith("SIZE "))
                    client->write("502 Command not implemented\r\n");
                else
                    server->write(line);
            }
        });
        connect(server, &QTcpSocket::readyRead, client, [client, server, pendingReply] {
            *pendingReply += server->readAll();
            qsizetype eol;
            while ((eol = pendingReply->indexOf("\r\n")) >= 0) {
                client->write(pendingReply->left(eol + 2));
                pendingReply->remove(0, eol + 2);
            }
        });
        // When one side hangs up, the other is closed too.
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
    }
}

} // namespace tv::test
