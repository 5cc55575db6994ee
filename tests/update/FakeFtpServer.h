#pragma once
// A small FTP server on 127.0.0.1 for tests: one user, files held in memory,
// passive mode only, and switches for the ways a real server goes wrong. It
// runs in its own thread, as a real server would, because the client may wait
// for a reply without returning to the event loop. Set the fields before start().

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

class QTcpServer;
class QTcpSocket;

namespace tv::test {

class FakeFtpServer : public QObject {
    Q_OBJECT
public:
    FakeFtpServer();
    ~FakeFtpServer() override;

    bool start();
    quint16 port() const;
    QString hostText() const; // "127.0.0.1:<port>"

    QString user = QStringLiteral("update");
    QString password = QStringLiteral("secret");
    QHash<QString, QByteArray> files; // absolute paths, e.g. "/updates/latest.txt"

    // Sends file data in chunks of this size with this pause between them.
    int chunkSize = 1 << 20;
    int chunkIntervalMs = 0;
    // Stops sending file data (keeping the connection open) after this many bytes.
    qint64 stallAfterBytes = -1;
    // Accepts connections but never answers.
    bool silent = false;

    QStringList commandsSeen() const; // every command received, in order
    int connectionCount() const;

private:
    struct Session;
    void onNewConnection();
    void onCommand(Session* s, const QByteArray& line);
    void maybeStartRetr(Session* s);
    void sendChunk(Session* s);
    QString resolve(const Session* s, const QString& path) const;
    bool isDirectory(const QString& path) const;

    QThread m_thread;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    QList<Session*> m_sessions;
    mutable QMutex m_mutex;
    QStringList m_commands;
    int m_connections = 0;
};

} // namespace tv::test
