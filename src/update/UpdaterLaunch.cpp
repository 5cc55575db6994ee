/*
 * Starts the separate updater program for the running main program and turns a failed start into a
 * message box. OnlineUpdate1Click drives it: package-managed copies are turned away, the
 * unsaved-changes guard is asked, the updater file is looked for, and only then do its path and
 * arguments go to a starter. The starter's result code is worded by StartErrorText, so the codes
 * and that switch belong together.
 */
#include "update/UpdaterLaunch.h"

#include "base/DialogSeam.h"
#include "update/PackageManagedUpdates.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace tv {

QString UpdaterProgramPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("updater"));
}

// The arguments stay separate strings, so a title or path with blanks needs no quotes here.
// UpdaterCommandLine spells out the same order as one text, so a change to one has to be made in
// the other.
QStringList UpdaterArguments(const UpdaterLaunchRequest& r)
{
    return {QStringLiteral("AUTOCLOSE"),
            QStringLiteral("AUTORUN"),
            r.currentVersion,
            r.applicationTitle,
            r.programPath,
            r.skinFilePath};
}

QString UpdaterCommandLine(const UpdaterLaunchRequest& r)
{
    const auto quoted = [](const QString& s) -> QString { return QLatin1Char('"') + s + QLatin1Char('"'); };
    return quoted(UpdaterProgramPath(r.programFolder)) + QStringLiteral(" AUTOCLOSE AUTORUN ") + r.currentVersion
           + QLatin1Char(' ') + quoted(r.applicationTitle) + QLatin1Char(' ') + quoted(r.programPath) + QLatin1Char(' ')
           + quoted(r.skinFilePath);
}

QString StartErrorText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("The system is out of memory or resources.");
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 11: return QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).");
    default: return QStringLiteral("Error Code: ") + QString::number(code);
    }
}

// The checks run from folder to file to permission, so a missing folder gives 3 although the file
// is missing too. Codes 5 and 31 have no wording of their own and reach the user as "Error Code:
// 5" and "Error Code: 31".
std::optional<int> StartDetachedProcess(const QString& program, const QStringList& arguments)
{
    const QFileInfo info(program);
    if (!info.absoluteDir().exists())
        return 3;
    if (!info.exists())
        return 2;
    if (!info.isFile() || !info.isExecutable())
        return 5; // access denied
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return std::nullopt;
    // QProcess gives the reason only as text here, so the code is picked by searching for known
    // words: "Exec format error" becomes 11.
    const QString why = process.errorString();
    if (why.contains(QLatin1String("Exec format"), Qt::CaseInsensitive))
        return 11;
    if (why.contains(QLatin1String("memory"), Qt::CaseInsensitive)
        || why.contains(QLatin1String("resource"), Qt::CaseInsensitive))
        return 0;
    return 31; // a general failure
}

QString OnlineUpdate1Click(const UpdaterLaunchRequest& request, const std::function<bool()>& unsavedChangesGuard,
                           const ProcessStarter& starter)
{
    if (UpdatesComeFromPackageManager(request.programFolder)) {
        Dialogs().message(MsgIcon::Information, MsgButtons::Ok, PackageManagerUpdateText());
        return PackageManagerUpdateText();
    }
    // A refusal returns an empty text and shows no box, the same result as a successful start.
    if (unsavedChangesGuard && !unsavedChangesGuard())
        return QString();
    QString error;
    const QString updater = UpdaterProgramPath(request.programFolder);
    // This test comes first so that a missing updater gets its own message instead of the text for
    // code 2; it applies to a supplied starter as well.
    if (!QFileInfo(updater).isFile()) {
        error = QStringLiteral("Online Updater Program not found!\r\nPlease consult Support.");
    } else {
        const ProcessStarter start = starter ? starter : ProcessStarter(&StartDetachedProcess);
        if (const std::optional<int> code = start(updater, UpdaterArguments(request)))
            error = StartErrorText(*code);
    }
    if (!error.isEmpty())
        Dialogs().message(MsgIcon::Error, MsgButtons::Ok, error);
    return error;
}

} // namespace tv
