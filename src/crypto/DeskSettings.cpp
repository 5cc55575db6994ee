/*
 * Moves the desk's settings between a ProfileFile and the settings structs, one key at a time. The
 * connection string and the proxy password pass through the enciphered-setting helpers with the
 * caller's key; the other values are stored as they are. The Settings pair hands the Proxy section
 * to the proxy pair, which can also be called alone. A missing file is no error in either
 * direction: reads leave the struct alone and writes report success.
 */
#include "crypto/DeskSettings.h"

#include "crypto/StoredTextCipher.h"

namespace tv {

namespace {

const QString Settings = QStringLiteral("Settings");
const QString Database = QStringLiteral("Database");
const QString Proxy = QStringLiteral("Proxy");

} // namespace

void ReadSettings(const ProfileFile& file, const QString& key, DeskSettings& values)
{
    if (!file.exists())
        return;
    values.DefaultMachineTab = file.readInteger(Settings, QStringLiteral("DefaultPage"), values.DefaultMachineTab);
    // The fallback is a fixed name, not the value passed in, so an absent key replaces the current
    // operator name.
    values.CurrentOperatorName = file.readString(Settings, QStringLiteral("UserName"), QStringLiteral("Administrator"));
    values.AutoCheckUpdates = file.readBool(Settings, QStringLiteral("AutoUpdate"), values.AutoCheckUpdates);
    // The fallback is an empty text rather than the current value, so an absent key clears the
    // connection string.
    values.SystemConnectionString =
        ReadEncipheredSetting(file.readString(Database, QStringLiteral("Main"), QString()), key);
    ReadProxySettings(file, key, values.Proxy);
}

bool WriteSettings(ProfileFile& file, const QString& key, const DeskSettings& values)
{
    if (!file.exists())
        return true;
    // Every key is tried, also after one failed.
    bool ok = file.writeInteger(Settings, QStringLiteral("DefaultPage"), values.DefaultMachineTab);
    // The write stands to the left of && so that it still runs when ok is already false; swapped,
    // one failure would skip all later keys.
    ok = file.writeString(Settings, QStringLiteral("UserName"), values.CurrentOperatorName) && ok;
    ok = file.writeBool(Settings, QStringLiteral("AutoUpdate"), values.AutoCheckUpdates) && ok;
    ok = file.writeString(Database, QStringLiteral("Main"), WriteEncipheredSetting(values.SystemConnectionString, key))
         && ok;
    return WriteProxySettings(file, key, values.Proxy) && ok;
}

void ReadProxySettings(const ProfileFile& file, const QString& key, ProxySettings& proxy)
{
    if (!file.exists())
        return;
    proxy.Enabled = file.readBool(Proxy, QStringLiteral("Enabled"), proxy.Enabled);
    proxy.Host = file.readString(Proxy, QStringLiteral("Host"), proxy.Host);
    proxy.Port = file.readInteger(Proxy, QStringLiteral("Port"), proxy.Port);
    proxy.UserName = file.readString(Proxy, QStringLiteral("UserName"), proxy.UserName);
    // An absent key keeps the current (plain) password as it is.
    if (const std::optional<QString> stored = file.readValue(Proxy, QStringLiteral("Password")))
        proxy.Password = ReadEncipheredSetting(*stored, key);
}

bool WriteProxySettings(ProfileFile& file, const QString& key, const ProxySettings& proxy)
{
    if (!file.exists())
        return true;
    bool ok = file.writeBool(Proxy, QStringLiteral("Enabled"), proxy.Enabled);
    ok = file.writeString(Proxy, QStringLiteral("Host"), proxy.Host) && ok;
    ok = file.writeInteger(Proxy, QStringLiteral("Port"), proxy.Port) && ok;
    ok = file.writeString(Proxy, QStringLiteral("UserName"), proxy.UserName) && ok;
    return file.writeString(Proxy, QStringLiteral("Password"), WriteEncipheredSetting(proxy.Password, key)) && ok;
}

} // namespace tv
