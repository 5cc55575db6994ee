/*
 * Looks up a bit rate by index, leaving `rate` untouched when the index is out of range.
 */
#include "db/BaudRateTable.h"

namespace tv {

bool BaudRateAt(int index, int& rate)
{
    if (index < 0 || index >= int(BaudRateTable.size()))
        return false;
    rate = BaudRateTable[std::size_t(index)];
    return true;
}

} // namespace tv
