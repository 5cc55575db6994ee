#include "app/DeskStartup.h"

#include "app/DeskApplication.h"
#include "app/DeskContext.h"
#include "app/HostPrefix.h"
#include "app/TDM.h"
#include "app/TFormMain.h"
#include "app/TFormSplash.h"
#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"
#include "base/SkinFile.h"
#include "base/WaitProcessingMessages.h"
#include "crypto/StoredTextCipher.h"
#include "db/SystemConnection.h"
#include "templates/SpreadsheetSource.h"
#include "terminal/RsiLibrary.h"
#include "ui/ProgramIcon.h"
#include "ui/Skin.h"
#include "ui/WidgetDialogs.h"

#include <QProcess>

#include <memory>

namespace tv {

void InitializeModule(AppContext& app, const QString& programFilePath)
{
    app.ProgramFilePath = programFilePath;
    app.ProgramFolder = ProgramFolderOf(programFilePath);
    app.SettingsFilePath = SettingsFilePathOf(programFilePath);

    ProfileFile settings(app.SettingsFilePath);
    app.SkinFilePath = InitSkinFile(settings, app.ProgramFolder);

    app.DataFolder = DataFolderOf(app.ProgramFolder);
    app.DefaultNamesSource = ExcelPresetConnectionString(app.DataFolder);
    app.DefaultConnectionString = MakeDefaultConnectionString(app.DataFolder);
    app.SystemConnectionString = app.DefaultConnectionString;
    app.StoredTextKey = BuildStoredTextKey(app.ProgramFolder);
    app.DefaultHostPrefix = ComputeDefaultHostPrefix();
}

void RestartApplication(const QString& programFilePath, SingleInstance& mark)
{
    mark.release();
    QProcess::startDetached(programFilePath, {});
    QCoreApplication::quit();
}

int RunDesk(int argc, char** argv)
{
    DeskApplication app(argc, argv);
    WidgetDialogs dialogs;
    SetDialogs(&dialogs);

    DeskContext context;
    InitializeModule(context.App, QCoreApplication::applicationFilePath());
    ApplyProgramSkin(context.App.SkinFilePath);
    QApplication::setWindowIcon(ProgramIcon());

    TDM dataModule(context.App.ProgramFilePath);
    if (dataModule.alreadyRunning())
        return 0;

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
    app.setExceptionHandler([form](const QString& message) { form->ApplicationEvents1Exception(message); });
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
