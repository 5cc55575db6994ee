#pragma once
// A started emulator with one terminal on loopback TCP and an rsidll32
// channel connected to it and addressed to its reader.

#include "Emulator.h"
#include "rsidll32.h"

#include <QtTest>

struct EmulatedLink {
    tv::emu::Emulator emulator;
    tv::emu::EmulatedTerminal& terminal;
    int32_t channel = 0;

    explicit EmulatedLink(const QString& model = QStringLiteral("HP2K"), uint32_t readerId = 1)
        : terminal(emulator.addTerminal())
    {
        terminal.setModel(model);
        terminal.setReaderId(readerId);
        terminal.setUserCapacity(5000);
    }

    ~EmulatedLink()
    {
        if (channel)
            rsiCloseWsock(channel);
    }

    // Starts the emulator and connects; false when either fails.
    bool connect(int32_t readerId = -1)
    {
        QString error;
        if (!emulator.start(&error))
            return false;
        channel = rsiInitWsock("127.0.0.1", emulator.tcpPort(0));
        if (!channel)
            return false;
        return rsiSetHandReader(channel, readerId < 0 ? int32_t(terminal.readerId()) : readerId, 0) == 0;
    }
};

inline QByteArray bytesOf(const uint8_t* p, int n)
{
    return QByteArray(reinterpret_cast<const char*>(p), n);
}
