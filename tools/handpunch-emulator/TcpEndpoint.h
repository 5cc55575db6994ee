// An emulated terminal on a TCP port of the loopback interface. Each
// connection is served by its own thread, up to a limit; a connection that
// stays silent for the idle time-out is closed.
#pragma once

#include "EmulatedTerminal.h"
#include "Endpoint.h"

#include <atomic>
#include <list>
#include <memory>
#include <thread>

namespace tv::emu {

class TcpEndpoint : public Endpoint {
public:
    TcpEndpoint(EmulatedTerminal& terminal, const TransportConfig& config);
    ~TcpEndpoint() override;

    bool start(QString* error) override;
    void stop() override;
    void requestStop() override { m_stop = true; }
    QString address() const override;
    int port() const { return m_port; }
    // Connections being served now; a caller that has hung up is counted
    // until its thread has noticed.
    int openConnections() const { return m_open; }

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void run();
    void serve(int fd, Connection& connection);
    void reapFinished();

    EmulatedTerminal& m_terminal;
    TransportConfig m_config;
    int m_port;
    int m_listenFd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_open{0};
    std::thread m_thread;
    std::list<std::unique_ptr<Connection>> m_connections; // touched by the accepting thread only
};

} // namespace tv::emu
