#pragma once
// The parameters of the machine the terminal session talks to.

#include "db/ConnectionType.h"

#include <QString>

#include <cstdint>

namespace tv {

struct MachineConnection {
    int32_t MachineID = 0;
    TConnectionType ConnectionType = ctUnknown;
    int32_t ComPort = 1;     // COM number, 1-based
    int32_t BaudRate = 9600; // bits per second
    int32_t ReaderID = 1;
    QString Host; // Ethernet: host; Dial-up: telephone number
    int32_t Port = 3001;
    bool UseModemInitString = true;
    QString ModemInitString = QStringLiteral("AT&K0&M0");

    // The reset before a load; the two modem fields keep their values.
    void reset()
    {
        MachineID = 0;
        ConnectionType = ctUnknown;
        ComPort = 1;
        BaudRate = 9600;
        ReaderID = 0;
        Host.clear();
        Port = 3001;
    }
};

} // namespace tv
