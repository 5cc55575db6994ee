/*
 * Joins four version numbers with dots; VersionText passes the TV_VERSION constants through the
 * same formatter, keeping one format.
 */
#include "base/VersionInfo.h"

#include "base/BuildVersion.h"

namespace tv {

QString FormatVersionText(int major, int minor, int release, int build)
{
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

QString VersionText()
{
    return FormatVersionText(TV_VERSION_MAJOR, TV_VERSION_MINOR, TV_VERSION_RELEASE, TV_VERSION_BUILD);
}

} // namespace tv
