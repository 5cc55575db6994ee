/*
 * Local time is converted to a fixed offset because toString prints offsets only then.
 */
#include "base/IsoTime.h"

namespace tv {

QString IsoTimeWithOffset(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace tv
