/*
 * Builds paths as text with '/' separators and does not check that they exist. Folders may be
 * passed with or without the final separator, since one is added only when missing. A relative
 * program path is resolved against the current directory.
 */
#include "base/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace tv {

static QString withTrailingSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString ProgramFolderOf(const QString& programFilePath)
{
    return withTrailingSeparator(QFileInfo(programFilePath).absolutePath());
}

QString SettingsFilePathOf(const QString& programFilePath)
{
    // completeBaseName drops only the last extension, so "desk.v2.exe" leads to "desk.v2.ini".
    const QFileInfo info(programFilePath);
    return ProgramFolderOf(programFilePath) + info.completeBaseName() + QStringLiteral(".ini");
}

QString DataFolderOf(const QString& programFolder)
{
    return withTrailingSeparator(programFolder) + QStringLiteral("Data/");
}

QString SystemFolderOf(const QString& programFolder)
{
    return withTrailingSeparator(programFolder) + QStringLiteral("System/");
}

QString SkinFolderOf(const QString& programFolder)
{
    return withTrailingSeparator(programFolder) + QStringLiteral("Skin/");
}

QString DefaultApplicationTitle(const QString& programFilePath)
{
    const QString name = QFileInfo(programFilePath).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

} // namespace tv
