#pragma once
// An installed copy (the Debian package, `cmake --install`) is updated by the
// package manager: the automatic check stays silent, and "Check for Update"
// and the updater say so instead of downloading into a program folder they
// must not change.

#include <QString>

namespace tv {

bool UpdatesComeFromPackageManager(const QString& programFolder);
QString PackageManagerUpdateText();

} // namespace tv
