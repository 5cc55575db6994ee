#pragma once
// One check of the update server: log on, fetch latest.txt, compare its first
// line with the program's own version text.

#include "crypto/DeskSettings.h"
#include "update/FtpClient.h"

#include <QString>

namespace tv {

struct UpdateCheckResult {
    bool available = false;
    QString currentVersion;
    QString serverVersion;
    qint64 size = 0;
};

struct UpdateCheckContext {
    QString programFolder; // holds System/remote.dat
    QString key;           // StoredTextKey
    ProxySettings proxy;
    QString currentVersion;
    QString tempFolder; // empty: the user's temporary folder
    FtpTimeouts timeouts;
};

// Larger version files are refused; the real one is four short lines.
constexpr qint64 MaxVersionFileBytes = 64 * 1024;

FtpProxy ToFtpProxy(const ProxySettings& proxy);

// Never raises and never shows anything; the temporary copy of latest.txt is
// removed in every case. Only inequality of the version texts counts.
UpdateCheckResult CheckForUpdate(FtpClient& client, const UpdateCheckContext& context) noexcept;

} // namespace tv
