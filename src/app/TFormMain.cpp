#include "TFormMain.h"

#include "AppValues.h"
#include "DialogSeam.h"
#include "ProfileFile.h"
#include "Skin.h"
#include "SystemConnection.h"
#include "SystemDatabaseChoice.h"
#include "TFormConnectionString.h"
#include "TFormSplash.h"
#include "WaitProcessingMessages.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tv {

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    resize(1024, 700);

    restartApplication = [] {};
    terminateApplication = [] { QCoreApplication::exit(0); };
    editConnectionString = [this](const QString& current) { return EditConnectionString(this, current); };

    TimerLogon = new QTimer(this);
    TimerLogon->setSingleShot(true);
    TimerLogon->setInterval(LogonDelayMs);
    connect(TimerLogon, &QTimer::timeout, this, &TFormMain::TimerLogonTimer);

    buildMenu();
    buildFrame();
    buildStatusBar();
    FormCreate();
}

TFormMain::~TFormMain() = default;

void TFormMain::buildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    ChangeSystemDatabase1 = file->addAction(QStringLiteral("Change System Database"), this,
                                            &TFormMain::ChangeSystemDatabase1Click);
    ChangeSystemDatabaseSeparator = file->addSeparator();
    ChangeSkin1 = file->addAction(QStringLiteral("Change Skin"), this, &TFormMain::ChangeSkin1Click);
    file->addSeparator();
    Exit1 = file->addAction(QStringLiteral("Exit"), this, &QWidget::close);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    Help1 = help->addAction(QStringLiteral("Help"));
    help->addSeparator();
    About1 = help->addAction(QStringLiteral("About"), this, &TFormMain::About1Click);
}

void TFormMain::buildFrame()
{
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);

    SplitterMain = new QSplitter(Qt::Horizontal, central);

    auto* treePane = new QWidget(SplitterMain);
    auto* treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    auto* treeTools = new QToolBar(treePane);
    treeLayout->addWidget(treeTools);
    TreeViewMain = new QTreeWidget(treePane);
    TreeViewMain->setObjectName(QStringLiteral("TreeViewMain"));
    TreeViewMain->setHeaderHidden(true);
    treeLayout->addWidget(TreeViewMain);

    auto* pagePane = new QWidget(SplitterMain);
    auto* pageLayout = new QVBoxLayout(pagePane);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    bsSkinStdLabelPage = new QLabel(pagePane);
    bsSkinStdLabelPage->setObjectName(QStringLiteral("PageTitle"));
    QFont bold = bsSkinStdLabelPage->font();
    bold.setBold(true);
    bsSkinStdLabelPage->setFont(bold);
    pageLayout->addWidget(bsSkinStdLabelPage);
    NotebookMain = new QStackedWidget(pagePane);
    for (int i = 0; i < PageCount; ++i)
        NotebookMain->addWidget(new QWidget(NotebookMain));
    QWidget* waitPage = NotebookMain->widget(PageWait);
    auto* waitLayout = new QVBoxLayout(waitPage);
    bsSkinStdLabelWaitMessage = new QLabel(waitPage);
    bsSkinStdLabelWaitMessage->setObjectName(QStringLiteral("WaitMessage"));
    bsSkinStdLabelWaitMessage->setAlignment(Qt::AlignCenter);
    bsSkinStdLabelWaitMessage->setWordWrap(true);
    waitLayout->addWidget(bsSkinStdLabelWaitMessage);
    pageLayout->addWidget(NotebookMain, 1);

    SplitterMain->setStretchFactor(1, 1);
    SplitterMain->setSizes({260, 760});
    centralLayout->addWidget(SplitterMain, 1);

    // Shown in place of the tree and pages while nobody is logged on.
    OfflinePanel = new QLabel(QStringLiteral("Off line"), central);
    OfflinePanel->setObjectName(QStringLiteral("OfflinePanel"));
    static_cast<QLabel*>(OfflinePanel)->setAlignment(Qt::AlignCenter);
    centralLayout->addWidget(OfflinePanel, 1);

    setCentralWidget(central);
}

void TFormMain::buildStatusBar()
{
    StatusPanel1 = new QLabel(this);
    StatusPanel1->setMinimumWidth(220);
    StatusPanel2 = new QLabel(this);
    GaugeMain = new QProgressBar(this);
    GaugeMain->setMaximumWidth(220);
    statusBar()->addWidget(StatusPanel1);
    statusBar()->addWidget(StatusPanel2, 1);
    statusBar()->addPermanentWidget(GaugeMain);
}

void TFormMain::FormCreate()
{
    ApplySkin(this, App().SkinFilePath);
    setWindowTitle(QCoreApplication::applicationName());

    ReadSettings();

    bsSkinStdLabelWaitMessage->setText(QStringLiteral("Please wait while the system retrieving machine information ..."));
    GaugeMain->setVisible(false);
    GaugeMain->setValue(0);
    GaugeMain->setTextVisible(false);
    showPage(PageWait);
    StatusPanel2->setText(QStringLiteral("Ready"));
    QCoreApplication::processEvents();

    m_settings.CurrentOperatorName.clear();
    EnterOfflineState();

    if (m_settings.DefaultMachineTab < 0 || m_settings.DefaultMachineTab > MachineTabCount - 1)
        m_settings.DefaultMachineTab = 0;
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::FormShow() { TimerLogon->start(); }

void TFormMain::showPage(int index) { NotebookMain->setCurrentIndex(index); }

void TFormMain::ReadSettings()
{
    m_settings.SystemConnectionString = SystemConnectionString();
    const ProfileFile file(App().SettingsFilePath);
    const bool wasLoading = m_loading;
    m_loading = true; // reading the settings is never an edit
    tv::ReadSettings(file, App().StoredTextKey, m_settings);
    m_loading = wasLoading;
    SystemConnectionString() = m_settings.SystemConnectionString;
}

void TFormMain::WriteSettings()
{
    m_settings.SystemConnectionString = SystemConnectionString();
    ProfileFile file(App().SettingsFilePath);
    tv::WriteSettings(file, App().StoredTextKey, m_settings);
}

void TFormMain::MarkDataChanged()
{
    if (m_loading)
        return;
    m_changed = true;
}

void TFormMain::MarkDataSaved() { m_changed = false; }

bool TFormMain::UnsavedChangesGuard()
{
    if (!m_changed)
        return true;
    const MsgResult answer = ShowMessage(MsgIcon::Warning, MsgButtons::YesNoCancel,
                                         QStringLiteral("Data Changed, Would you like to save the last changes? "));
    if (answer == MsgResult::Cancel)
        return false;
    if (answer == MsgResult::Yes) {
        QString error;
        if (!SavePage(&error)) {
            ShowError(error);
            return false;
        }
    }
    MarkDataSaved();
    return true;
}

bool TFormMain::SavePage(QString* errorText)
{
    Q_UNUSED(errorText);
    WriteSettings();
    return true;
}

void TFormMain::EnterOfflineState()
{
    if (!UnsavedChangesGuard())
        return;
    m_online = false;
    SplitterMain->setVisible(false);
    OfflinePanel->setVisible(true);
    ChangeSystemDatabase1->setVisible(false);
    ChangeSystemDatabaseSeparator->setVisible(false);
    StatusPanel1->setText(QStringLiteral("Off line"));
}

static SystemDatabaseHooks hooksFor(TFormMain* form)
{
    SystemDatabaseHooks hooks;
    hooks.readSettings = [form] { form->ReadSettings(); };
    hooks.writeSettings = [form] { form->WriteSettings(); };
    hooks.unsavedChangesGuard = [form] { return form->UnsavedChangesGuard(); };
    hooks.editConnectionString = [form](const QString& current) { return form->editConnectionString(current); };
    hooks.logOff = [form] { form->EnterOfflineState(); };
    hooks.logOn = [] {};
    return hooks;
}

bool TFormMain::RunStartupDatabaseCheck() { return tv::RunStartupDatabaseCheck(hooksFor(this)); }

void TFormMain::TimerLogonTimer()
{
    TimerLogon->stop();
    if (!RunStartupDatabaseCheck()) {
        terminateApplication();
        return;
    }
}

void TFormMain::ChangeSystemDatabase1Click() { tv::ChangeSystemDatabase(hooksFor(this)); }

void TFormMain::ChangeSkin1Click()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Open skin");
    request.filter = QStringLiteral("Compressed skin (*.skn)|*.skn|UnCompressed skin (*.ini)|*.ini");
    request.filterIndex = 1;
    const std::optional<QString> chosen = Dialogs().openFile(request);
    if (!chosen || !QFileInfo::exists(*chosen))
        return;
    App().SkinFilePath = *chosen;
    ApplySkin(this, App().SkinFilePath);
    if (ShowMessage(MsgIcon::Confirmation, MsgButtons::YesNo,
                    QStringLiteral("Would you like to use this Skin Permanently?")) == MsgResult::Yes) {
        ProfileFile file(App().SettingsFilePath);
        file.writeString(QStringLiteral("Skin"), QStringLiteral("SkinFile"), QFileInfo(*chosen).fileName());
    }
}

void TFormMain::About1Click()
{
    TFormSplash about(this);
    about.showModalAbout();
}

void TFormMain::ApplicationEvents1Exception(const QString& message)
{
    const QString text = QStringLiteral("Sorry, unexpected Error Occured, kindly please report the Error Message to the technical Support.\r\n\r\nError Message: ")
        + message + QStringLiteral("\r\n") + QStringLiteral("\r\n") + QStringLiteral("Would you like to Restart the application?");
    if (ShowMessage(MsgIcon::Error, MsgButtons::YesNo, text) != MsgResult::Yes)
        return;
    if (!UnsavedChangesGuard())
        return;
    restartApplication();
}

} // namespace tv
