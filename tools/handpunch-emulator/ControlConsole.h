// The emulator's control commands, one per line on its standard input, with
// which a demo person or a test acts at a terminal: place a hand for a remote
// enrollment, let it time out or cancel it, refuse the next user record,
// punch.
#pragma once

#include <QString>
#include <QStringList>

namespace tv::emu {

class Emulator;

class ControlConsole {
public:
    explicit ControlConsole(Emulator& emulator);

    // Carries out one command line; returns the reply lines ("ok: ...",
    // "error: ..."). quit is set by "quit".
    QStringList execute(const QString& line, bool* quit);

    static QString help();

private:
    Emulator& m_emulator;
};

} // namespace tv::emu
