#pragma once
// A relay for the control connection of an FTP server that refuses every SIZE
// request ("502"), as a hostile or plain server may: the client then learns
// a file's size only from the bytes that arrive. Data connections go to the
// server directly (its passive replies name its own port). Runs in its own
// thread, like the fake server behind it.

#include <QObject>
#include <QString>
#include <QThread>

class QTcpServer;

namespace tv::test {

class SizeHidingRelay : public QObject {
    Q_OBJECT
public:
    explicit SizeHidingRelay(quint16 serverPort);
    ~SizeHidingRelay() override;

    bool start();
    QString hostText() const; // "127.0.0.1:<port>"

private:
    void onNewConnection();

    quint16 m_serverPort;
    QThread m_thread;
    QTcpServer* m_listener = nullptr;
    quint16 m_port = 0;
};

} // namespace tv::test
