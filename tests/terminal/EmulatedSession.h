#pragma once
// A terminal session connected over loopback TCP to one emulated terminal,
// with the built librsidll32.so bound by name and short time-outs.

#include "terminal/RsiLibrary.h"
#include "terminal/TDM_HandPunch.h"

#include "Emulator.h"

#include <QtTest>

namespace tv::test {

// Short library time-outs so failure cases end quickly.
inline void ShortenTerminalTimeouts()
{
    qputenv("TV_RSI_TIMEOUT_MS", "400");
    qputenv("TV_RSI_CONNECT_TIMEOUT_MS", "1000");
    qputenv("TV_RSI_MODEM_TIMEOUT_MS", "1000");
    qputenv("TV_RSI_DIAL_TIMEOUT_MS", "2000");
    qputenv("TV_RSI_MODEM_GUARD_MS", "100");
}

// The library of the build's program folder, bound once per test process.
inline const RsiLibrary& BuiltRsiLibrary(QString* why = nullptr)
{
    static QString failure;
    static const RsiLibrary library = [] {
        RsiLibrary bound;
        BindRsiLibrary(qEnvironmentVariable("TV_PROGRAM_DIR") + QStringLiteral("/librsidll32.so"), bound, &failure);
        return bound;
    }();
    if (why && !library.bound)
        *why = failure;
    return library;
}

inline bool BindBuiltRsiLibrary(QString* why)
{
    return BuiltRsiLibrary(why).bound;
}

struct EmulatedSession {
    emu::Emulator emulator;
    emu::EmulatedTerminal& terminal;
    TDM_HandPunch session{BuiltRsiLibrary()};

    explicit EmulatedSession(const QString& model = QStringLiteral("HP2K"), int users = 0)
        : terminal(emulator.addTerminal())
    {
        terminal.setModel(model);
        terminal.setReaderId(1);
        terminal.setUserCapacity(7000);
        if (users > 0)
            terminal.seedUsers(users);
        session.Timings = TerminalTimings{0, 0, 5};
    }

    ~EmulatedSession()
    {
        session.HandPunch_Disconnect();
        emulator.stop();
    }

    // Starts the emulator, connects and clears the request log.
    bool connect()
    {
        QString error;
        if (!BindBuiltRsiLibrary(&error) || !emulator.start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        MachineConnection& c = session.Connection();
        c.MachineID = 1;
        c.ConnectionType = ctEthernet;
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = emulator.tcpPort(0);
        c.ReaderID = 1;
        bool typeValid = false;
        if (!session.HandPunch_ConnectToMachine(error, typeValid)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        terminal.clearRequestLog();
        return true;
    }
};

} // namespace tv::test
