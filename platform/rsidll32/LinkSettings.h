// Time-outs and COM port devices of the library, from the environment and the
// program's settings file.
#pragma once

#include <string>

namespace tv::rsi {

class LinkSettings {
public:
    static int answerTimeoutMs();     // silence allowed while waiting for an answer
    static int connectTimeoutMs();    // TCP connect
    static int modemReplyTimeoutMs(); // answer to one AT command
    static int dialTimeoutMs();       // from dialing to CONNECT
    static int modemGuardMs();        // silence around the escape sequence

    // The serial device of COM port comIndex + 1, empty when out of range.
    static std::string serialDevicePath(int comIndex);
    // The settings file the library reads: TV_RSI_PORTS_FILE, else the
    // executable's path with ".ini" in place of its extension.
    static std::string settingsFilePath();
};

} // namespace tv::rsi
