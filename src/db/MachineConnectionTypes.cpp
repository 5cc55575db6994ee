/*
 * Looks up the display text of a stored connection type or baud rate index in fixed tables, with a
 * bounds check before each access.
 */
#include "db/MachineConnectionTypes.h"

#include <array>

namespace tv {

namespace {
// Indexed by TConnectionType, in the words of the machine page's choice.
constexpr std::array<const char*, 6> kConnectionTypeNames{"Unknown",  "Direct",         "Dial-up",
                                                          "Ethernet", "Ethernet (UDP)", "GSM Network"};
// The position is the stored index, so the order must stay: index 4 reads as 9600, index 12 as an
// empty text.
constexpr std::array<int, 12> kBaudRates{110,   300,   1200,   4800,   9600,   19200,
                                         38400, 57600, 115200, 230400, 460800, 921600};
} // namespace

QString ConnectionTypeText(int code)
{
    if (code < 0 || code >= int(kConnectionTypeNames.size()))
        return QString::number(code);
    return QString::fromLatin1(kConnectionTypeNames[size_t(code)]);
}

QString BaudRateText(int index)
{
    if (index < 0 || index >= int(kBaudRates.size()))
        return QString();
    return QString::number(kBaudRates[size_t(index)]);
}

} // namespace tv
