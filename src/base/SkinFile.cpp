/*
 * Finds the skin file named in the settings and loads its text, giving an empty string for content
 * it rejects.
 */
#include "base/SkinFile.h"

#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>

namespace tv {

QString InitSkinFile(ProfileFile& settings, const QString& programFolder)
{
    const QString name = settings.readString(QStringLiteral("Skin"), QStringLiteral("SkinFile"),
                                             QString::fromLatin1(DefaultSkinFileName));
    const QString path = SkinFolderOf(programFolder) + name;
    // The result is not checked, so settings that cannot be written do not keep the skin path from
    // being returned.
    settings.writeString(QStringLiteral("Skin"), QStringLiteral("SkinFile"), QFileInfo(path).fileName());
    return path;
}

QString ReadSkinStyleSheet(const QString& skinFilePath)
{
    constexpr qint64 maxSkinSize = 1024 * 1024;
    QFile file(skinFilePath);
    // The size is tested before reading, so an oversized file is not loaded.
    if (skinFilePath.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > maxSkinSize)
        return QString();
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return QString();
    return QString::fromUtf8(bytes);
}

} // namespace tv
