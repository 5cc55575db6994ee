#pragma once
// The update server's address and log-on, read from the enciphered update
// settings file System/remote.dat that both programs share.

#include <QString>
#include <QStringList>

namespace tv {

struct UpdateServerSettings {
    QString FTP_HOST;
    QString FTP_USER;
    QString FTP_PASS;
    QString DIR_UPDATES;
};

struct UpdateSettingsResult {
    bool ok = false;
    QString message;
    UpdateServerSettings settings;
};

QString UpdateSettingsFilePath(const QString& programFolder);

// The value of a "name=value" line: names compared without regard to case,
// the value is everything after the first "=", trimmed; empty when missing.
QString ListFileValue(const QStringList& lines, const QString& name);

// Messages: "Settings File not found! No update server is set up: ...", those of DecipherListFile, and
// "Invalid Settings file!. Error: <text>". Errors of the deciphering steps
// (CipherError) are raised to the caller, as DecipherListFile raises them.
UpdateSettingsResult ReadUpdateSettings(const QString& programFolder, const QString& key);

} // namespace tv
