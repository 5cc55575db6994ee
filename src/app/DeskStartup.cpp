/*
 * Fills the application-wide values and runs the desk from the first window to the end of the
 * message loop. The start sequence depends on its order: values first, then the single-instance
 * guard, the terminal library, the splash and the main window. The objects are locals of RunDesk,
 * so they live as long as the message loop and are destroyed in reverse order. A restart gives up
 * the instance mark, starts the program again and lets this loop end.
 */
#include "app/DeskStartup.h"

#include "app/DeskApplication.h"
#include "app/DeskContext.h"
#include "app/HostPrefix.h"
#include "app/TDM.h"
#include "app/TFormMain.h"
#include "app/TFormSplash.h"
#include "base/InstallationPaths.h"
#include "base/PrivateFileModes.h"
#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"
#include "base/SkinFile.h"
#include "base/WaitProcessingMessages.h"
#include "db/ConnectionString.h"
#include "db/InstallationContext.h"
#include "templates/SpreadsheetSource.h"
#include "terminal/RsiLibrary.h"
#include "ui/ProgramIcon.h"
#include "ui/Skin.h"
#include "ui/WidgetDialogs.h"

#include <QProcess>

#include <memory>

namespace tv {

Q_LOGGING_CATEGORY(lcStartup, "tallyvane.startup", QtWarningMsg)

QString InitializeModule(AppContext& app, const QString& programFilePath)
{
    app.ProgramFilePath = programFilePath;
    // Comes first because the steps below use the settings path, program folder and data folder of
    // the context.
    const InstallationPaths paths = FillInstallationContext(app, programFilePath);
    QString problem;
    PrepareDataFolder(paths, &problem);

    ProfileFile settings(app.SettingsFilePath);
    app.SkinFilePath = InitSkinFile(settings, app.ProgramFolder);
    app.EditorSkinFilePath = app.SkinFilePath;
    // Only one text is returned, so a settings-file error takes the place of a data-folder
    // problem.
    if (!settings.errorString().isEmpty())
        problem = UnwritableFileText(settings.path(), settings.errorString());

    app.DefaultNamesSource = ExcelPresetConnectionString(app.DataFolder);
    app.DefaultHostPrefix = ComputeDefaultHostPrefix();
    return problem;
}

void RestartApplication(const QString& programFilePath, SingleInstance& mark)
{
    // Released before the new process starts; otherwise that process could find the desk already
    // running and end at once.
    mark.release();
    QProcess::startDetached(programFilePath, {});
    QCoreApplication::quit();
}

int RunDesk(int argc, char** argv)
{
    DeskApplication app(argc, argv);
    WidgetDialogs dialogs;
    SetDialogs(&dialogs);

    // Set before InitializeModule works on the data folder and the settings file.
    UsePrivateFileModes();
    DeskContext context;
    const QString settingsProblem = InitializeModule(context.App, QCoreApplication::applicationFilePath());
    qCInfo(lcStartup, "settings file %s, default system database %s", qUtf8Printable(context.App.SettingsFilePath),
           qUtf8Printable(MaskConnectionString(context.App.DefaultConnectionString)));
    ApplyProgramSkin(context.App.SkinFilePath);
    QApplication::setWindowIcon(ProgramIcon());

    // Created before the library is bound and the splash is shown, so a second start ends here
    // quietly with status 0.
    TDM dataModule(context.App.ProgramFilePath);
    if (dataModule.alreadyRunning())
        return 0;
    // Held back until the guard has passed, so a second start does not repeat the warning.
    if (!settingsProblem.isEmpty())
        ShowWarning(settingsProblem);

    QString missing;
    if (!BindRsiLibraryAtStartup(context.App.ProgramFolder, context.Rsi, &missing)) {
        ShowError(missing);
        return 1;
    }

    std::unique_ptr<TFormMain> mainForm;
    {
        auto splash = std::make_unique<TFormSplash>(context.App);
        splash->show();
        try {
            QCoreApplication::processEvents();
            WaitProcessingMessages(splash->displayTime());
            mainForm = std::make_unique<TFormMain>(context);
        } catch (...) {
            splash->hide();
            throw;
        }
        splash->hide();
    }

    TFormMain* form = mainForm.get();
    form->restartApplication = [&context, &dataModule] {
        RestartApplication(context.App.ProgramFilePath, dataModule.instanceMark());
    };
    // Set once the form exists, since the form is what shows the message.
    app.setExceptionHandler([form](const QString& message) { form->ApplicationEvents1Exception(message); });
    // A second start brings this window forward. With the form as context object, the connection
    // ends when the form is destroyed.
    QObject::connect(&dataModule.instanceMark(), &SingleInstance::activationRequested, form, [form] {
        if (form->isMinimized())
            form->showNormal();
        form->raise();
        form->activateWindow();
    });

    form->show();
    const int code = app.exec();
    SetDialogs(nullptr);
    return code;
}

} // namespace tv
