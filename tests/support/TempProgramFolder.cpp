/*
 * Points the program-wide App() values at a temporary folder for the lifetime of the object, then
 * puts the earlier values back.
 */
#include "TempProgramFolder.h"

#include "base/ProgramFolder.h"
#include "crypto/StoredTextCipher.h"

#include <QDir>

namespace tv::test {

TempProgramFolder::TempProgramFolder() : m_saved(App())
{
    const QString base = folder();
    for (const char* sub : {"Data", "Skin", "System", "Updates"})
        QDir(base).mkpath(QString::fromLatin1(sub));
    AppValues& app = App();
    app.ProgramFilePath = base + QStringLiteral("vanedesk");
    app.ProgramFolder = base;
    app.DataFolder = DataFolderOf(base);
    // Derived from ProgramFilePath, which must be set first.
    app.SettingsFilePath = SettingsFilePathOf(app.ProgramFilePath);
    app.SkinFilePath = SkinFolderOf(base) + QStringLiteral("Longhorn.skn");
    app.EditorSkinFilePath = app.SkinFilePath;
    app.StoredTextKey = BuildStoredTextKey(base);
}

TempProgramFolder::~TempProgramFolder()
{
    App() = m_saved;
}

QString TempProgramFolder::folder() const
{
    // The closing slash matters: callers append names directly, as in "/tmp/x/" plus "vanedesk".
    return m_dir.path() + QLatin1Char('/');
}

QString TempProgramFolder::filePath(const QString& relative) const
{
    return folder() + relative;
}

} // namespace tv::test
