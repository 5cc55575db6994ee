// A network of emulated terminals with their endpoints, kept in a JSON state
// file so a demo network survives a restart.
#pragma once

#include "EmulatedTerminal.h"
#include "Endpoint.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tv::emu {

class Emulator {
public:
    Emulator();
    ~Emulator();

    // Reads the state file; false with an error text when it is unreadable.
    bool load(const QString& path, QString* error);
    bool save(const QString& path, QString* error) const;

    EmulatedTerminal& addTerminal();
    int terminalCount() const { return int(m_terminals.size()); }
    EmulatedTerminal& terminal(int index) { return *m_terminals.at(std::size_t(index)); }

    bool start(QString* error);
    void stop();
    // One line per terminal: "1: HP4K on tcp 127.0.0.1:3001, reader 1, 300
    // users, 0 punches (Gate)" (its number, model, where it listens, reader
    // ID, users, punches in its log, name).
    QStringList describe() const;
    // After start: the TCP port or the device of the terminal's endpoint.
    int tcpPort(int index) const;
    // TCP connections to terminal `index` being served now (0 for a line).
    int openConnections(int index) const;
    QString devicePath(int index) const;
    QStringList modemLog(int index) const;
    // True when some terminal's state changed since the last call.
    bool takeChanges();

private:
    std::vector<std::unique_ptr<EmulatedTerminal>> m_terminals;
    std::vector<std::unique_ptr<Endpoint>> m_endpoints;
};

} // namespace tv::emu
