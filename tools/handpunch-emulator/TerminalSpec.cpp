/*
 * Turns a command-line terminal description into a TerminalSpec and applies it to an Emulator.
 * parseTerminalSpec() checks all three fields and writes the result only when they are all valid;
 * applyTerminalSpec() then updates the terminal already on that line or adds a new one.
 */
#include "TerminalSpec.h"

#include "Emulator.h"

#include <QStringList>

namespace tv::emu {

bool parseTerminalSpec(const QString& text, TerminalSpec* spec, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("--terminal %1: %2").arg(text, why);
        return false;
    };
    const QStringList parts = text.split(QLatin1Char(':'));
    // Exactly two colons are allowed, so a device path containing one is rejected.
    if (parts.size() != 3)
        return fail(QStringLiteral("expected MODEL:PORT:READERID, for example HP4K:3001:1"));
    TerminalSpec s;
    s.model = parts[0].toUpper();
    // Tried on a throwaway terminal, which keeps the list of known models in one place.
    if (!EmulatedTerminal().setModel(s.model))
        return fail(QStringLiteral("unknown model (HP2K, HP3K, HP4K, HKCR, HKII or SPECIAL)"));
    const QString port = parts[1];
    bool ok = false;
    // Text that is a whole number is a TCP port; anything else is read as a line kind.
    if (const int number = port.toInt(&ok); ok) {
        if (number < 0 || number > 65535)
            return fail(QStringLiteral("the TCP port must be 0 ... 65535"));
        s.tcpPort = number;
    } else {
        const QString kind = port.section(QLatin1Char('@'), 0, 0);
        if (kind == QLatin1String("serial"))
            s.kind = TransportKind::Serial;
        else if (kind == QLatin1String("modem"))
            s.kind = TransportKind::Modem;
        else
            return fail(QStringLiteral("PORT is a TCP port, serial, modem, serial@DEVICE or modem@DEVICE"));
        // "modem@/dev/ttyS0" gives "/dev/ttyS0". A bare "modem" leaves the device empty, and
        // LineEndpoint then makes a pseudo-terminal.
        s.device = port.section(QLatin1Char('@'), 1);
    }
    // Parsed as 64 bits because the largest ID, 4294967295, does not fit a signed 32-bit integer.
    const qlonglong reader = parts[2].toLongLong(&ok);
    if (!ok || reader < 0 || reader > 0xFFFFFFFFLL)
        return fail(QStringLiteral("the reader ID must be a number 0 ... 4294967295"));
    s.readerId = uint32_t(reader);
    *spec = s;
    return true;
}

EmulatedTerminal& applyTerminalSpec(Emulator& emulator, const TerminalSpec& spec)
{
    auto sameLine = [&](const TransportConfig& c) {
        if (c.kind != spec.kind)
            return false;
        // Port 0 and an empty device ask for a fresh line, so they match no existing terminal:
        // giving "HP4K:serial:1" twice adds two terminals.
        return spec.kind == TransportKind::Tcp ? spec.tcpPort != 0 && c.tcpPort == spec.tcpPort
                                               : !spec.device.isEmpty() && c.device == spec.device;
    };
    for (int i = 0; i < emulator.terminalCount(); ++i) {
        EmulatedTerminal& t = emulator.terminal(i);
        if (sameLine(t.transport())) {
            // Only the model and reader ID change here; the terminal keeps its name and transport.
            t.setModel(spec.model);
            t.setReaderId(spec.readerId);
            return t;
        }
    }
    EmulatedTerminal& t = emulator.addTerminal();
    t.setModel(spec.model);
    t.setReaderId(spec.readerId);
    TransportConfig c;
    c.kind = spec.kind;
    c.tcpPort = spec.tcpPort;
    c.device = spec.device;
    t.setTransport(c);
    t.setName(spec.kind == TransportKind::Tcp
                  ? QStringLiteral("%1 port %2").arg(spec.model).arg(spec.tcpPort)
                  : QStringLiteral("%1 %2").arg(spec.model, spec.kind == TransportKind::Serial
                                                                ? QStringLiteral("serial")
                                                                : QStringLiteral("modem")));
    return t;
}

} // namespace tv::emu
