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
    values.CurrentOperatorName = file.readString(Settings, QStringLiteral("UserName"), QStringLiteral("Administrator"));
    values.AutoCheckUpdates = file.readBool(Settings, QStringLiteral("AutoUpdate"), values.AutoCheckUpdates);
    values.SystemConnectionString =
        ReadEncipheredSetting(file.readString(Database, QStringLiteral("Main"), QString()), key);
    ReadProxySettings(file, key, values.Proxy);
}

void WriteSettings(ProfileFile& file, const QString& key, const DeskSettings& values)
{
    if (!file.exists())
        return;
    file.writeInteger(Settings, QStringLiteral("DefaultPage"), values.DefaultMachineTab);
    file.writeString(Settings, QStringLiteral("UserName"), values.CurrentOperatorName);
    file.writeBool(Settings, QStringLiteral("AutoUpdate"), values.AutoCheckUpdates);
    file.writeString(Database, QStringLiteral("Main"), WriteEncipheredSetting(values.SystemConnectionString, key));
    WriteProxySettings(file, key, values.Proxy);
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

void WriteProxySettings(ProfileFile& file, const QString& key, const ProxySettings& proxy)
{
    if (!file.exists())
        return;
    file.writeBool(Proxy, QStringLiteral("Enabled"), proxy.Enabled);
    file.writeString(Proxy, QStringLiteral("Host"), proxy.Host);
    file.writeInteger(Proxy, QStringLiteral("Port"), proxy.Port);
    file.writeString(Proxy, QStringLiteral("UserName"), proxy.UserName);
    file.writeString(Proxy, QStringLiteral("Password"), WriteEncipheredSetting(proxy.Password, key));
}

} // namespace tv
