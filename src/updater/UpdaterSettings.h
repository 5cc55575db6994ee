#pragma once
// The updater's settings: the proxy and the pause after each status message,
// kept in the main program's settings file when it exists, else in its own.

#include "crypto/DeskSettings.h"

#include <QString>

namespace tv {

struct UpdaterSettings {
    ProxySettings Proxy;
    int MessageDelay = 1000; // ms
};

// The main program's settings file (programPath with ".ini") when it exists,
// else the updater's own one.
QString UpdaterSettingsFilePath(const QString& programPath, const QString& updaterPath);

// Each key read with the current value as default; errors are ignored.
void LoadUpdaterSettings(const QString& settingsFile, const QString& key, UpdaterSettings& settings);
void SaveUpdaterSettings(const QString& settingsFile, const QString& key, const UpdaterSettings& settings);

} // namespace tv
