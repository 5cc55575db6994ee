#pragma once
// The twelve bit rates of a serial connection, indexed by Machine.BaudRate.

#include <array>

namespace tv {

constexpr std::array<int, 12> BaudRateTable = {110,   300,   1200,   4800,   9600,   19200,
                                               38400, 57600, 115200, 230400, 460800, 921600};

// The bit rate at `index`; false when the index is outside 0-11.
bool BaudRateAt(int index, int& rate);

} // namespace tv
