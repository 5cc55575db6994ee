#pragma once
// A fresh name for a temporary file: prefix (first four characters, "temp"
// when empty), "_", a counter from 1 and the extension, in the given folder
// (the user's temporary folder by default), naming no existing file or folder.

#include <QString>

namespace tv {

QString FreshTempFileName(const QString& prefix, const QString& extension, const QString& folder = QString());

} // namespace tv
