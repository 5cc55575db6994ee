#pragma once
// "Check for Update": starts the updater program with its six-argument command
// line and reports a failed start in an error box.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tv {

struct UpdaterLaunchRequest {
    QString programFolder;    // folder of the running main program
    QString currentVersion;   // "%d.%d.%d.%d"
    QString applicationTitle; // "Tallyvane"
    QString programPath;      // full path of the running main program
    QString skinFilePath;     // full path of the current skin file
};

// Starts a program as a separate process without waiting; nullopt when it
// started, else a result code of the table StartErrorText knows.
using ProcessStarter = std::function<std::optional<int>(const QString& program, const QStringList& arguments)>;

QString UpdaterProgramPath(const QString& programFolder);
// AUTOCLOSE, AUTORUN, version, title, program path, skin path.
QStringList UpdaterArguments(const UpdaterLaunchRequest& request);
// The command line as one text: updater path and arguments 4-6 quoted.
QString UpdaterCommandLine(const UpdaterLaunchRequest& request);
QString StartErrorText(int code);
std::optional<int> StartDetachedProcess(const QString& program, const QStringList& arguments);

// The "Check for Update" command. In an installed copy it only shows
// PackageManagerUpdateText(). unsavedChangesGuard (given only when an
// operator has logged on) returning false stops before anything starts.
// Returns the error text shown, empty when the updater was started.
QString OnlineUpdate1Click(const UpdaterLaunchRequest& request, const std::function<bool()>& unsavedChangesGuard = {},
                           const ProcessStarter& starter = {});

} // namespace tv
