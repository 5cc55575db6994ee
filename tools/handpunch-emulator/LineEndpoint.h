// An emulated terminal on a serial device, on a direct line or behind an
// emulated Hayes modem. Without a device it makes a pseudo-terminal whose
// other end is the terminal's serial port.
#pragma once

#include "EmulatedTerminal.h"
#include "Endpoint.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace tv::emu {

class LinkResponder;

class LineEndpoint : public Endpoint {
public:
    LineEndpoint(EmulatedTerminal& terminal, const TransportConfig& config);
    ~LineEndpoint() override;

    bool start(QString* error) override;
    void stop() override;
    void requestStop() override { m_stop = true; }
    QString address() const override;
    QString devicePath() const { return m_path; }
    // The AT commands the modem received, in order.
    QStringList modemLog() const;

private:
    using Clock = std::chrono::steady_clock;

    void run();
    bool send(const QByteArray& bytes);
    void onCommandBytes(const uint8_t* data, std::size_t size);
    void onCommandLine(const QString& line);
    void onDataBytes(const uint8_t* data, std::size_t size, LinkResponder& responder);
    void hangUp();

    EmulatedTerminal& m_terminal;
    TransportConfig m_config;
    bool m_modem;
    QString m_path;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_logMutex;
    QStringList m_modemLog;

    bool m_online = false; // modem: carrier up, data mode
    QByteArray m_line;
    int m_heldPlus = 0;
    Clock::time_point m_lastData;
    Clock::time_point m_plusTime;
    LinkResponder* m_responder = nullptr;
};

} // namespace tv::emu
