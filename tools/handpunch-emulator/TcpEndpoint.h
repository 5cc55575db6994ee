// An emulated terminal on a TCP port of the loopback interface, serving one
// connection at a time.
#pragma once

#include "EmulatedTerminal.h"
#include "Endpoint.h"

#include <atomic>
#include <thread>

namespace tv::emu {

class TcpEndpoint : public Endpoint {
public:
    TcpEndpoint(EmulatedTerminal& terminal, int port);
    ~TcpEndpoint() override;

    bool start(QString* error) override;
    void stop() override;
    QString address() const override;
    int port() const { return m_port; }

private:
    void run();

    EmulatedTerminal& m_terminal;
    int m_port;
    int m_listenFd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace tv::emu
