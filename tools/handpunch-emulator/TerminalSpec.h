// A terminal given on the emulator's command line: MODEL:PORT:READERID, where
// PORT is a TCP port (0: any free one), "serial" or "modem" (a new
// pseudo-terminal), or "serial@DEVICE" / "modem@DEVICE".
#pragma once

#include "EmulatedTerminal.h"

#include <QString>

namespace tv::emu {

class Emulator;

struct TerminalSpec {
    QString model;
    TransportKind kind = TransportKind::Tcp;
    int tcpPort = 0;
    QString device;
    uint32_t readerId = 1;
};

bool parseTerminalSpec(const QString& text, TerminalSpec* spec, QString* error);

// The emulator's terminal reached where --terminal names it (same TCP port,
// or same device), now of the model and reader ID given there; a new one when
// there is none, so a state file keeps each terminal's users across restarts.
EmulatedTerminal& applyTerminalSpec(Emulator& emulator, const TerminalSpec& spec);

} // namespace tv::emu
