#pragma once
// Emulated terminals reachable over loopback TCP, each with a row in table
// Machine of the system database in use.

#include "db/SqlSession.h"

#include "EmulatedSession.h"

#include <QList>

#include <memory>

namespace tv::test {

class EmulatedMachines {
public:
    ~EmulatedMachines() { m_emulator.stop(); }

    // Adds a terminal (reader 1) that is started by start().
    emu::EmulatedTerminal& addTerminal(const QString& model = QStringLiteral("HP2K"), int users = 0,
                                       int userCapacity = 7000)
    {
        emu::EmulatedTerminal& t = m_emulator.addTerminal();
        t.setModel(model);
        t.setReaderId(1);
        t.setUserCapacity(userCapacity);
        if (users > 0)
            t.seedUsers(users);
        return t;
    }

    bool start(QString* error) { return BindBuiltRsiLibrary(error) && m_emulator.start(error); }

    // A machine row for terminal `index` (port -1: a port nobody listens on).
    static int insertMachineRow(const QString& cs, const QString& name, int port, int readerId = 1)
    {
        SqlSession db(cs);
        return int(db.insert(QStringLiteral("INSERT INTO Machine (ParentID, AType, Name, Active, ReaderID, "
                                            "ConnectionType, Host, Port, ComPort, BaudRate, UseModemInitString, "
                                            "ModemInitString, NeverUpdated, NeverDownloaded) "
                                            "VALUES (0, -2, ?, 1, ?, 3, '127.0.0.1', ?, 0, 4, 0, '', 1, 1)"),
                             {name, readerId, port}));
    }

    int addMachineRow(const QString& cs, int index, const QString& name)
    {
        return insertMachineRow(cs, name, m_emulator.tcpPort(index));
    }

    emu::Emulator& emulator() { return m_emulator; }
    emu::EmulatedTerminal& terminal(int index) { return m_emulator.terminal(index); }

private:
    emu::Emulator m_emulator;
};

} // namespace tv::test
