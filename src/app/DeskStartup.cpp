#include "app/DeskStartup.h"

#include "app/DeskApplication.h"
#include "app/HostPrefix.h"
#include "app/TDM.h"
#include "app/TFormMain.h"
#include "app/TFormSplash.h"
#include "base/AppValues.h"
#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"
#include "base/SkinFile.h"
#include "base/WaitProcessingMessages.h"
#include "crypto/StoredTextCipher.h"
#include "db/SystemConnection.h"
#include "templates/SpreadsheetSource.h"
#include "terminal/RsiLibrary.h"
#include "ui/WidgetDialogs.h"

#include <QProcess>

#include <memory>

namespace tv {

void InitializeModule(const QString& programFilePath)
{
    AppValues& app = App();
    app.ProgramFilePath = programFilePath;
    app.ProgramFolder = ProgramFolderOf(programFilePath);
    app.SettingsFilePath = SettingsFilePathOf(programFilePath);

    ProfileFile settings(app.SettingsFilePath);
    app.SkinFilePath = InitSkinFile(settings, app.ProgramFolder);
    app.EditorSkinFilePath = app.SkinFilePath;

    app.DataFolder = DataFolderOf(app.ProgramFolder);
    app.DefaultNamesSource = ExcelPresetConnectionString(app.DataFolder);
    DefaultConnectionString() = MakeDefaultConnectionString(app.DataFolder);
    SystemConnectionString() = DefaultConnectionString();
    app.StoredTextKey = BuildStoredTextKey(app.ProgramFolder);
    app.DefaultHostPrefix = ComputeDefaultHostPrefix();
}

void RestartApplication(SingleInstance& mark)
{
    mark.release();
    QProcess::startDetached(App().ProgramFilePath, {});
    QCoreApplication::quit();
}

int RunDesk(int argc, char** argv)
{
    DeskApplication app(argc, argv);
    WidgetDialogs dialogs;
    SetDialogs(&dialogs);

    InitializeModule(QCoreApplication::applicationFilePath());

    TDM dataModule(App().ProgramFilePath);
    if (dataModule.alreadyRunning())
        return 0;

    QString missing;
    if (!BindRsiLibraryAtStartup(&missing)) {
        ShowError(missing);
        return 1;
    }

    std::unique_ptr<TFormMain> mainForm;
    {
        auto splash = std::make_unique<TFormSplash>();
        splash->show();
        try {
            QCoreApplication::processEvents();
            WaitProcessingMessages(splash->displayTime());
            mainForm = std::make_unique<TFormMain>();
        } catch (...) {
            splash->hide();
            throw;
        }
        splash->hide();
    }

    TFormMain* form = mainForm.get();
    form->restartApplication = [&dataModule] { RestartApplication(dataModule.instanceMark()); };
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
