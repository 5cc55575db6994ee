/*
 * Starts the updater's window and runs the event loop, unless updates for this folder come from a
 * package manager; then it only says so and ends with code 0.
 */
#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"
#include "base/SkinFile.h"
#include "ui/ProgramIcon.h"
#include "ui/WidgetDialogs.h"
#include "update/PackageManagedUpdates.h"
#include "updater/TupFormMain.h"
#include "updater/UpdateRun.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Online Update"));
    QApplication::setWindowIcon(tv::ProgramIcon());
    tv::WidgetDialogs dialogs;
    tv::SetDialogs(&dialogs);
    // This needs the application object created above.
    const QString updaterPath = QCoreApplication::applicationFilePath();
    if (tv::UpdatesComeFromPackageManager(tv::ProgramFolderOf(updaterPath))) {
        tv::ShowInformation(tv::PackageManagerUpdateText());
        tv::SetDialogs(nullptr);
        return 0;
    }
    tv::ProfileFile own(tv::SettingsFilePathOf(updaterPath));
    const QString skin = tv::InitSkinFile(own, tv::ProgramFolderOf(updaterPath));
    // Declared before the form, so the form that shows the run is destroyed first.
    tv::UpdateRun run(app.arguments().mid(1), updaterPath);
    tv::TupFormMain form(run, skin);
    form.show();
    const int code = app.exec();
    // The seam points to a local object, so it is cleared before that object goes.
    tv::SetDialogs(nullptr);
    return code;
}
