#pragma once
// The main program's values kept in its settings file, and the reading and
// writing of them (sections Settings, Database and Proxy).

#include "base/ProfileFile.h"

#include <QString>

namespace tv {

struct ProxySettings {
    bool Enabled = false;
    QString Host;
    int Port = 0;
    QString UserName;
    QString Password;
};

struct DeskSettings {
    int DefaultMachineTab = 2;
    QString CurrentOperatorName;
    bool AutoCheckUpdates = true;
    QString SystemConnectionString;
    ProxySettings Proxy;
};

// Reads every value in the documented order; the current values are the
// defaults. Changes nothing when the file does not exist. `Database`/`Main`
// and `Proxy`/`Password` are read through ReadEncipheredSetting with `key`.
void ReadSettings(const ProfileFile& file, const QString& key, DeskSettings& values);
// Writes every key of Settings, Database and Proxy; writes nothing when the
// file does not exist. Never writes the Skin section. False when a key could
// not be written (file.errorString() says why).
bool WriteSettings(ProfileFile& file, const QString& key, const DeskSettings& values);

// Reads and writes the updater's proxy keys (the same five keys of `Proxy`).
void ReadProxySettings(const ProfileFile& file, const QString& key, ProxySettings& proxy);
bool WriteProxySettings(ProfileFile& file, const QString& key, const ProxySettings& proxy);

} // namespace tv
