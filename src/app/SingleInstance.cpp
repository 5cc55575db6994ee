/*
 * Lets one process per user and program folder hold a mark, and lets a second one ask the holder
 * to come forward. A lock file decides who holds it; a local socket of the same name carries the
 * request, which the holder turns into activationRequested. A process calls acquire first and, if
 * that fails, activateRunningInstance.
 */
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace tv {

namespace {
const QByteArray activateRequest = QByteArrayLiteral("activate\n");

QString markFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}
} // namespace

SingleInstance::SingleInstance(const QString& markName, QObject* parent) : QObject(parent), m_markName(markName) {}

QString SingleInstance::MarkNameOf(const QString& programFilePath)
{
    const QFileInfo program(programFilePath);
    // The canonical path resolves symbolic links, so two routes to one folder give the same mark.
    // It is empty for a folder that does not exist.
    QString folder = program.absoluteDir().canonicalPath();
    if (folder.isEmpty())
        folder = program.absolutePath();
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return program.fileName().toUpper() + QLatin1Char('-') + QString::fromLatin1(digest);
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::lockFilePath() const
{
    return markFolder() + QStringLiteral("/%1-%2.lock").arg(m_markName).arg(::getuid());
}

QString SingleInstance::serverName() const
{
    return QStringLiteral("%1-%2").arg(m_markName).arg(::getuid());
}

bool SingleInstance::acquire()
{
    if (m_held)
        return true;
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    m_lock->setStaleLockTime(0); // a lock whose process has died is stale at once
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    m_held = true;

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Done only with the lock held; otherwise it could remove the socket of a live instance.
    QLocalServer::removeServer(serverName()); // left behind by a crashed instance
    if (m_server->listen(serverName())) {
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (socket->readAll().startsWith(activateRequest.trimmed()))
                        emit activationRequested();
                    socket->disconnectFromServer();
                });
            }
        });
    }
    return true;
}

bool SingleInstance::activateRunningInstance(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(activateRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    // Keeps the socket open until the holder has read and hung up. With three waits, the call can
    // take up to three times timeoutMs.
    socket.waitForDisconnected(timeoutMs);
    return sent;
}

void SingleInstance::release()
{
    // The server goes before the lock: in the other order a new holder could already be listening
    // under this name when the old server closes.
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
    m_held = false;
}

} // namespace tv
