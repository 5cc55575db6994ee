/*
 * Chooses the settings file and carries the proxy and the message delay between it and the struct;
 * exceptions end the load or save quietly.
 */
#include "updater/UpdaterSettings.h"

#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"

#include <QFileInfo>

namespace tv {

QString UpdaterSettingsFilePath(const QString& programPath, const QString& updaterPath)
{
    if (!programPath.isEmpty()) {
        const QString own = SettingsFilePathOf(programPath);
        if (QFileInfo(own).isFile())
            return own;
    }
    return SettingsFilePathOf(updaterPath);
}

void LoadUpdaterSettings(const QString& settingsFile, const QString& key, UpdaterSettings& settings)
{
    try {
        const ProfileFile file(settingsFile);
        // The proxy comes first, so if reading it throws, MessageDelay keeps the value it had.
        ReadProxySettings(file, key, settings.Proxy);
        settings.MessageDelay =
            file.readInteger(QStringLiteral("Setings"), QStringLiteral("MessageDelay"), settings.MessageDelay);
    } catch (...) {
    }
}

void SaveUpdaterSettings(const QString& settingsFile, const QString& key, const UpdaterSettings& settings)
{
    try {
        ProfileFile file(settingsFile);
        // The first write creates the file when it does not exist yet.
        file.writeInteger(QStringLiteral("Setings"), QStringLiteral("MessageDelay"), settings.MessageDelay);
        // This is skipped when writing the delay throws. The delay's section and key must stay
        // spelled as in LoadUpdaterSettings, or the saved value is not found again.
        WriteProxySettings(file, key, settings.Proxy);
    } catch (...) {
    }
}

} // namespace tv
