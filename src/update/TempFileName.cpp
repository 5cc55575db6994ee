/*
 * Tries numbered names from 1 upward and returns the first path where nothing exists yet. No file
 * is created, so the name is not reserved for the caller.
 */
#include "TempFileName.h"

#include <QDir>
#include <QFileInfo>

namespace tv {

QString FreshTempFileName(const QString& prefix, const QString& extension, const QString& folder)
{
    QString stem = prefix.trimmed();
    if (stem.isEmpty())
        stem = QStringLiteral("temp");
    stem = stem.left(4);
    const QDir dir(folder.isEmpty() ? QDir::tempPath() : folder);
    for (int n = 1;; ++n) {
        const QString path = dir.filePath(QStringLiteral("%1_%2.%3").arg(stem).arg(n).arg(extension));
        if (!QFileInfo::exists(path))
            return path;
    }
}

} // namespace tv
