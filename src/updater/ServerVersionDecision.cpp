/*
 * Turns the fetched version file into one of three outcomes: an error, no update, or a new version
 * with its size and address. The checks run in a fixed order and the first that applies sets the
 * message.
 */
#include "updater/ServerVersionDecision.h"

#include "update/VersionFile.h"

namespace tv {

ServerVersionDecision DecideServerVersion(bool fileExists, const QByteArray& content, const QString& currentVersion)
{
    ServerVersionDecision d;
    if (!fileExists) {
        d.errorFlag = true;
        d.message = QStringLiteral("Error: Server Error (0010), Please check Later!");
        return d;
    }
    const QStringList lines = SplitTextLines(content);
    // Index 3 is read below, so four lines are required; further ones are ignored.
    if (lines.size() < 4) {
        d.errorFlag = true;
        d.message = QStringLiteral("Error: Server Error (0020), Please check Later!");
        return d;
    }
    // Versions are compared as text for equality only, so any difference counts as new.
    if (lines.at(0) == currentVersion) {
        d.message = QStringLiteral("No New version or updates available!");
        return d;
    }
    d.serverVersion = lines.at(0);
    d.manualAddress = lines.at(3);
    qint64 size = 0;
    // Version and address are already filled in when the size line fails.
    if (!TryParseWholeNumber(lines.at(2), size)) {
        d.errorFlag = true;
        d.message = QStringLiteral("Error: Server Error (1220), Please check Later!");
        return d;
    }
    d.size = size;
    d.newVersion = true;
    d.message = QStringLiteral("New version available: ") + d.serverVersion;
    return d;
}

} // namespace tv
