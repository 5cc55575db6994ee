#pragma once
// The FTP client of the update check and the updater: passive transfers,
// log-on, change of directory, download to a file with progress, abort, and an
// optional HTTP CONNECT proxy. Calls return when done but keep the event loop
// turning meanwhile, so windows stay alive and abort() can be called from them.

#include <QObject>
#include <QString>

namespace tv {

// Connect time-out, and the rate below which a transfer (or a silent server)
// counts as dead once it lasted the given seconds.
struct FtpTimeouts {
    int connectMs = 20000;
    int lowSpeedBytesPerSecond = 1;
    int lowSpeedSeconds = 60;
};

struct FtpProxy {
    bool enabled = false;
    QString host;
    int port = 0;
    QString userName;
    QString password;
};

class FtpClient : public QObject {
    Q_OBJECT
public:
    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    // "name" or "name:port"; the port defaults to 21.
    void setHost(const QString& host);
    void setUserName(const QString& userName) { m_userName = userName; }
    void setPassword(const QString& password) { m_password = password; }
    void setPassive(bool passive) { m_passive = passive; }
    void setProxy(const FtpProxy& proxy) { m_proxy = proxy; }
    void setTimeouts(const FtpTimeouts& timeouts) { m_timeouts = timeouts; }

    // Connects and logs on. False with errorString() on failure.
    bool connectToHost();
    bool isConnected() const { return m_connected; }
    bool changeDirectory(const QString& directory);
    // Downloads a file (absolute server path, or relative to the current
    // directory) into localFile, replacing it. A failed or aborted download
    // leaves no local file. maxBytes < 0: no limit.
    bool download(const QString& remotePath, const QString& localFile, qint64 maxBytes = -1);
    // Ends the running transfer; the call in progress fails. No effect when idle.
    void abort();
    bool isBusy() const { return m_busy; }
    void disconnectFromHost();

    QString errorString() const { return m_error; }
    // The last failure was the server saying the file or folder does not exist.
    bool remoteFileMissing() const { return m_remoteMissing; }

    struct Transfer;

signals:
    // Bytes transferred so far by the running download.
    void work(qint64 bytes);

private:
    QByteArray baseUrl() const;
    bool perform(Transfer& transfer);
    QString urlFor(const QString& path, bool directory) const;
    void resetMulti();

    void* m_multi = nullptr;
    QString m_hostName;
    int m_port = 21;
    QString m_userName;
    QString m_password;
    bool m_passive = true;
    FtpProxy m_proxy;
    FtpTimeouts m_timeouts;
    QString m_directory;
    bool m_connected = false;
    bool m_busy = false;
    bool m_abortRequested = false;
    QString m_error;
    bool m_remoteMissing = false;
};

} // namespace tv
