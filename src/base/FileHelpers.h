#pragma once
// File name and file content helpers shared by both programs.

#include <QString>

namespace tv {

// Turns `path` into a free name by adding or raising a "_XXXX" hexadecimal
// counter before the extension, then creates the folder and an empty file
// there. False (and an empty path for a blank one) when that fails.
bool MakeUniqueFileName(QString& path);
// A free path in the temporary folder (or `folder` when given): prefix (trimmed, "temp" when empty, at
// most 4 characters) + "_" + counter from 1 + "." + extension.
QString MakeTempFileName(const QString& prefix, const QString& extension, const QString& folder = QString());
// Lines of a text file; 0 when it cannot be read.
int CountFileLines(const QString& path);

} // namespace tv
