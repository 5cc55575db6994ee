#pragma once
// What the updater makes of the server's latest.txt.

#include <QByteArray>
#include <QString>

namespace tv {

struct ServerVersionDecision {
    bool newVersion = false;
    bool errorFlag = false;
    QString message;
    QString serverVersion;
    qint64 size = 0;
    QString manualAddress;
};

// fileExists: whether the download left a version file; content: its bytes.
ServerVersionDecision DecideServerVersion(bool fileExists, const QByteArray& content, const QString& currentVersion);

} // namespace tv
