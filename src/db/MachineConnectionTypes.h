#pragma once
// Texts of a machine's connection settings as the network lists show them.
// The connection kinds are TConnectionType (Machine.ConnectionType) and the bit
// rates BaudRateTable (indexed by Machine.BaudRate).

#include <QString>

namespace tv {

// The connection kind in the operator's words ("Direct", "Dial-up",
// "Ethernet", "GSM Network", as the machine page offers them); a code outside
// TConnectionType reads as its number.
QString ConnectionTypeText(int code);

// The BaudRateTable entry at `index` as decimal text; empty outside 0-11.
QString BaudRateText(int index);

} // namespace tv
