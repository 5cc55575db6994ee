#pragma once
// The kinds of terminal connection, as column Machine.ConnectionType stores them.

#include <cstdint>

namespace tv {

enum TConnectionType : uint8_t {
    ctUnknown = 0,
    ctDirect = 1,
    ctModem = 2,
    ctEthernet = 3,
    ctEthernetUDP = 4,
    ctGSM = 5,
};

} // namespace tv
