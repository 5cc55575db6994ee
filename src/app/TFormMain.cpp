/*
 * Builds the main window, a tree beside a stack of pages, and switches it between an off-line and
 * an on-line state. A timer started at the first show checks the system database and asks for a
 * logon; success opens the employee names, goes on line and rebuilds the tree. Selecting a node
 * then picks a page and loads it. Edits set one changed flag for the whole window, and SavePage
 * stores whatever belongs to the selected node. Several steps let pending events run, so code
 * after them must expect the selection to have changed.
 */
#include "app/TFormMain.h"

#include "app/DeskContext.h"
#include "app/DeskStartup.h"
#include "app/ListCommands.h"
#include "app/OperationCommands.h"
#include "app/TFormSplash.h"
#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "base/InstallationPaths.h"
#include "base/ProfileFile.h"
#include "base/VersionInfo.h"
#include "db/ConnectionString.h"
#include "db/DatabaseHelpers.h"
#include "db/SystemDatabaseChoice.h"
#include "db/TFormChangePassword.h"
#include "db/TFormConnectionString.h"
#include "db/TFormLogon.h"
#include "network/GroupPage.h"
#include "network/MachinePage.h"
#include "network/NetworkStore.h"
#include "network/NetworkTreeView.h"
#include "network/StatusPage.h"
#include "templates/EmployeeListPage.h"
#include "templates/EmployeeLists.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/EnrollmentCommands.h"
#include "templates/PunchListModel.h"
#include "templates/PunchListView.h"
#include "templates/SystemSettingsPage.h"
#include "ui/ManualWindow.h"
#include "ui/Skin.h"
#include "update/AutoUpdateTimer.h"
#include "update/PackageManagedUpdates.h"
#include "update/UpdaterLaunch.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tv {

namespace {
// Shown on both editable pages by MarkDataChanged and replaced with an empty text by
// MarkDataSaved.
const QString dataChangedText = QStringLiteral("Data Changed, Click on Save to Save Changes or Ignore to Discard!");

// Reduces the tree's node kinds to the ones the employee lists tell apart. Network and group nodes
// both become Network, so the lists can separate them only by the identity passed beside this
// value. Kinds not named here, such as nkRoot, become Other.
EmployeeListNode employeeListNodeOf(int kind)
{
    switch (kind) {
    case nkNetwork:
    case nkGroup: return EmployeeListNode::Network;
    case nkMachine: return EmployeeListNode::Machine;
    case nkTemplatesBackup: return EmployeeListNode::TemplatesBackup;
    case nkEmployeeNames: return EmployeeListNode::EmployeeNames;
    case nkEnrolled: return EmployeeListNode::Enrolled;
    case nkNotEnrolled: return EmployeeListNode::NotEnrolled;
    default: return EmployeeListNode::Other;
    }
}
} // namespace

// The build order matters. m_names exists before the body because buildPages hands it to several
// pages; buildFrame creates the tree and notebook that buildPages fills; buildNetworkMenu looks up
// the tree's actions and needs the menu made in buildMenu. FormCreate comes last because it
// touches the pages, gauge and labels.
TFormMain::TFormMain(DeskContext& context, QWidget* parent)
    : QMainWindow(parent), m_context(context), m_names(std::make_unique<EmployeeNamesSource>(context.App, this))
{
    setObjectName(QStringLiteral("FormMain"));

    // Does nothing until the owner replaces it; ApplicationEvents1Exception calls it after a Yes
    // and a passed unsaved-changes check.
    restartApplication = [] {};
    // exit() only asks the event loop to end, so a caller keeps running afterwards and has to
    // return by itself, as TimerLogonTimer does.
    terminateApplication = [] { QCoreApplication::exit(0); };
    editConnectionString = [this](const QString& current) { return EditConnectionString(this, current); };
    showLogonDialog = [this](QString& name) {
        // A connection string can carry a password, so it is masked before it reaches the log.
        qCInfo(lcStartup, "logon dialog for the system database %s",
               qUtf8Printable(MaskConnectionString(m_context.App.SystemConnectionString)));
        QString error;
        const bool ok = ShowLogonDialog(m_context.App, name, &error);
        // A false result with an empty error passes without a message box; LogonSequence then just
        // leaves the window off line.
        if (!ok && !error.isEmpty())
            ShowError(error);
        return ok;
    };

    TimerLogon = new QTimer(this);
    // Fires once per start. FormShow starts it, so the logon dialog appears LogonDelayMs after the
    // window is first shown instead of while it is being constructed.
    TimerLogon->setSingleShot(true);
    TimerLogon->setInterval(LogonDelayMs);
    connect(TimerLogon, &QTimer::timeout, this, &TFormMain::TimerLogonTimer);

    TimerAutoUpdate = new AutoUpdateTimer(this);
    // Reads the setting when the timer asks, so a changed value takes effect without reconnecting
    // anything.
    TimerAutoUpdate->isBoxChecked = [this] { return m_settings.AutoCheckUpdates; };
    TimerAutoUpdate->checkForUpdate = [this] {
        // Returns a default result before an FTP client is created when a package manager supplies
        // the updates.
        if (UpdatesComeFromPackageManager(m_context.App.ProgramFolder))
            return UpdateCheckResult{};
        FtpClient client;
        // Filled anew for each check, so the proxy and key are those in force at that moment and
        // not at construction.
        UpdateCheckContext context;
        context.programFolder = m_context.App.ProgramFolder;
        context.key = m_context.App.StoredTextKey;
        context.proxy = m_settings.Proxy;
        context.currentVersion = VersionText();
        return CheckForUpdate(client, context);
    };
    TimerAutoUpdate->runOnlineUpdate = [this] { OnlineUpdate1Click(); };

    buildMenu();
    buildFrame();
    buildStatusBar();
    buildPages();
    buildNetworkMenu();
    // Must come before m_enrollment, whose constructor is given Operations->TargetMachines.
    Operations = new OperationCommands(*this);
    ListOperations = new ListCommands(*this);
    m_enrollment =
        new EnrollmentCommands(*m_employeeLists, m_context.Functions, *m_names, Operations->TargetMachines, this);
    // The copy offer uploads as the list's "Upload Templates to Machines" does after its confirmation.
    m_enrollment->uploadTemplates = [this](const QStringList& machines, const QStringList& users) {
        ListOperations->runBatch(opUploadSelectedTemplates, machines, users, QString());
    };
    // The lookup captures this window, while Functions belongs to the context passed in; the
    // destructor therefore has to remove it again.
    m_context.Functions.SetNameLookup([this](const QString& id) { return m_names->LookupEmployeeName(id); });
    FormCreate();
}

AppContext& TFormMain::context()
{
    return m_context.App;
}

TFormMain::~TFormMain()
{
    // Without this, a name lookup made after the window is gone would call through a dangling
    // pointer. The destructor body runs before the members are destroyed, so m_names is still
    // alive at this point.
    m_context.Functions.SetNameLookup({});
}

void TFormMain::buildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    LogOn1 = file->addAction(QStringLiteral("&Log On"), this, &TFormMain::LogOn1Click);
    LogOff1 = file->addAction(QStringLiteral("Log O&ff"), this, &TFormMain::LogOff1Click);
    ChangePassword1 = file->addAction(QStringLiteral("Change &Password"), this, &TFormMain::ChangePassword1Click);
    // Matches the off-line state; EnterOnlineState and EnterOfflineState flip these two together
    // with LogOn1.
    LogOff1->setEnabled(false);
    ChangePassword1->setEnabled(false);
    file->addSeparator();
    ChangeSystemDatabase1 =
        file->addAction(QStringLiteral("Change System &Database"), this, &TFormMain::ChangeSystemDatabase1Click);
    // Kept in a member because it is hidden and shown together with the action above it; otherwise
    // two separators would be left side by side while off line.
    ChangeSystemDatabaseSeparator = file->addSeparator();
    ChangeSkin1 = file->addAction(QStringLiteral("Change S&kin"), this, &TFormMain::ChangeSkin1Click);
    file->addSeparator();
    // Goes through close() so that closeEvent stores the window layout on this route too.
    Exit1 = file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    Exit1->setShortcut(QKeySequence::Quit);

    NetworkMenu = menuBar()->addMenu(QStringLiteral("&Network"));
    NetworkMenu->setObjectName(QStringLiteral("NetworkMenu"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    Help1 = help->addAction(QStringLiteral("&Help"), this, &TFormMain::Help1Click);
    Help1->setShortcut(QKeySequence::HelpContents);
    help->addSeparator();
    OnlineUpdate1 = help->addAction(QStringLiteral("Check for &Update"), this, &TFormMain::OnlineUpdate1Click);
    help->addSeparator();
    About1 = help->addAction(QStringLiteral("&About"), this, &TFormMain::About1Click);

    // Saves the page on show where its "&Save" button is enabled.
    auto* save = new QAction(this);
    save->setObjectName(QStringLiteral("SaveShortcut"));
    save->setShortcut(QKeySequence::Save);
    // Makes the key work wherever the focus is inside this window.
    save->setShortcutContext(Qt::WindowShortcut);
    connect(save, &QAction::triggered, this, &TFormMain::savePageByKey);
    // The action sits in no menu or toolbar, and Qt activates a shortcut only for an action that
    // has been added to a widget.
    addAction(save);
}

// The tree's commands in the menu bar. Each item hands its click to the
// tree's own command; its key is shown here and taken by the tree.
void TFormMain::buildNetworkMenu()
{
    // The first part is the object name of an action owned by the tree, the second the text shown
    // here; a null name stands for a separator.
    const QList<std::pair<const char*, QString>> items{
        {"GotoNextMachine1", QStringLiteral("&Goto Next Machine")},
        {nullptr, QString()},
        {"NewGroup1", QStringLiteral("New &Group")},
        {"NewMachine1", QStringLiteral("New &Machine")},
        {"DuplicateMachine1", QStringLiteral("D&uplicate Machine")},
        {nullptr, QString()},
        {"Delete1", QStringLiteral("&Delete")},
        {nullptr, QString()},
        {"Refresh1", QStringLiteral("&Refresh")},
        {"RefreshExpandAll1", QStringLiteral("Refresh/&Expand All")},
        {nullptr, QString()},
        {"Rename1", QStringLiteral("Re&name")},
    };
    for (const auto& [name, text] : items) {
        if (!name) {
            NetworkMenu->addSeparator();
            continue;
        }
        QAction* target = TreeViewMain->findChild<QAction*>(QString::fromLatin1(name));
        if (!target)
            continue;
        QAction* item = NetworkMenu->addAction(text);
        item->setObjectName(QStringLiteral("Menu") + QString::fromLatin1(name));
        item->setShortcut(target->shortcut());
        // With the default window-wide context this item and the tree's action would both claim
        // the key. Qt treats that as ambiguous and triggers neither, so the item's key is limited
        // to its own widget.
        item->setShortcutContext(Qt::WidgetShortcut);
        connect(item, &QAction::triggered, target, &QAction::trigger);
        // Remembers the pair so updateNetworkMenu can enable the item by looking at its target.
        m_networkItems.append(std::pair<QAction*, QAction*>(item, target));
    }
    connect(NetworkMenu, &QMenu::aboutToShow, this, &TFormMain::updateNetworkMenu);
}

// Runs each time the menu is about to open and takes the enabled state from the tree's popup menu,
// so the rules for what a node allows stay in the tree. Off line or with no selection the list of
// offered actions stays empty, which disables the items.
void TFormMain::updateNetworkMenu()
{
    const QTreeWidgetItem* node = TreeViewMain->selectedNode();
    QList<QAction*> offered;
    if (m_online && node) {
        // Called without showing the popup: it prepares the menu for the selected node, and the
        // action list read next depends on that.
        TreeViewMain->bsSkinPopupMenu1Popup();
        if (auto* popup = TreeViewMain->findChild<QMenu*>(QStringLiteral("bsSkinPopupMenu1")))
            offered = popup->actions();
    }
    const int kind = node ? TreeViewMain->tagOf(node).kind : 0;
    for (const auto& [item, target] : m_networkItems) {
        bool enabled = offered.contains(target);
        // Two commands are not judged by their own presence in the popup. This one follows
        // Refresh1, and DuplicateMachine1 needs a machine node while on line. If Refresh1 is not
        // found the lookup gives null, which is not in the list, so the item is disabled.
        if (target->objectName() == QLatin1String("RefreshExpandAll1"))
            enabled = offered.contains(TreeViewMain->findChild<QAction*>(QStringLiteral("Refresh1")));
        else if (target->objectName() == QLatin1String("DuplicateMachine1"))
            enabled = m_online && kind == nkMachine;
        item->setEnabled(enabled);
    }
}

// Clicks the button instead of calling SavePage, so the key takes the same route as the mouse,
// including whatever the page does before saving. A page without an enabled "&Save" button ignores
// the key.
void TFormMain::savePageByKey()
{
    if (!m_online || !SplitterMain->isVisible())
        return;
    QWidget* page = NotebookMain->currentWidget();
    if (!page)
        return;
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        // Buttons are recognised by their exact text, ampersand included. Changing a caption from
        // "&Save" to "Save" would silently cut that page off from the shortcut.
        if (button->text() == QLatin1String("&Save") && button->isEnabled()) {
            button->click();
            return;
        }
    }
}

void TFormMain::Help1Click()
{
    ShowManual(this, QDir(m_context.App.ProgramFolder).filePath(QStringLiteral("Help/manual.md")));
}

namespace {
// The section and keys shared by restoreWindowLayout and saveWindowLayout. The values are binary
// Qt states kept as Base64 text, because the settings file holds strings.
const QString layoutSection = QStringLiteral("Window");
const QString geometryKey = QStringLiteral("Geometry");
const QString splitterKey = QStringLiteral("Splitter");
} // namespace

// The window opens where it was closed; the first time it takes a size that
// fits the screen it opens on.
void TFormMain::restoreWindowLayout()
{
    const ProfileFile file(m_context.App.SettingsFilePath);
    const QByteArray geometry =
        QByteArray::fromBase64(file.readString(layoutSection, geometryKey, QString()).toLatin1());
    // The fallback below covers both a missing entry and one that Qt refuses to restore.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
        if (shown) {
            const QRect available = shown->availableGeometry();
            // Takes nine tenths of the free area but at most 1100 by 720. An available area of
            // 1024 by 728 gives 921 by 655; one of 1920 by 1040 gives 1100 by 720. Multiplying
            // before dividing keeps the integer result from losing more than the last fraction.
            const QSize size(std::min(1100, available.width() * 9 / 10), std::min(720, available.height() * 9 / 10));
            resize(size);
            // Half the size is subtracted from the centre because move() takes the top left
            // corner. The centre comes from the available area, so taskbars and panels are left
            // out.
            move(available.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    // Handled apart from the geometry: with no stored state the widths set in buildFrame stay.
    const QByteArray splitter =
        QByteArray::fromBase64(file.readString(layoutSection, splitterKey, QString()).toLatin1());
    if (!splitter.isEmpty())
        SplitterMain->restoreState(splitter);
}

void TFormMain::saveWindowLayout()
{
    ProfileFile file(m_context.App.SettingsFilePath);
    file.writeString(layoutSection, geometryKey, QString::fromLatin1(saveGeometry().toBase64()));
    file.writeString(layoutSection, splitterKey, QString::fromLatin1(SplitterMain->saveState().toBase64()));
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // Stored before the base class handles the event, while the window still has the size and
    // position the user left it with.
    saveWindowLayout();
    QMainWindow::closeEvent(event);
}

void TFormMain::buildFrame()
{
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);

    // The splitter and OfflinePanel share the central layout with equal stretch. The state methods
    // show one and hide the other, so the visible one fills the window.
    SplitterMain = new QSplitter(Qt::Horizontal, central);

    auto* treePane = new QWidget(SplitterMain);
    auto* treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    auto* treeTools = new QToolBar(treePane);
    ButtonRefresh = new QToolButton(treeTools);
    ButtonRefresh->setText(QStringLiteral("Refresh"));
    ButtonRefresh->setToolTip(QStringLiteral("Refresh"));
    ButtonExpandAll = new QToolButton(treeTools);
    ButtonExpandAll->setText(QStringLiteral("+"));
    ButtonExpandAll->setToolTip(QStringLiteral("Expand All"));
    ButtonGotoNextMachine = new QToolButton(treeTools);
    ButtonGotoNextMachine->setText(QStringLiteral(">>"));
    ButtonGotoNextMachine->setToolTip(QStringLiteral("Goto Next Machine ..."));
    treeTools->addWidget(ButtonRefresh);
    treeTools->addWidget(ButtonExpandAll);
    treeTools->addWidget(ButtonGotoNextMachine);
    treeLayout->addWidget(treeTools);
    TreeViewMain = new NetworkTreeView(*this, treePane);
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
    pageLayout->addWidget(NotebookMain, 1);

    // Index 1 is the page pane: it takes the extra width when the window grows, while the tree
    // keeps its own.
    SplitterMain->setStretchFactor(1, 1);
    // The two widths add up to 1100, the widest default size in restoreWindowLayout.
    SplitterMain->setSizes({280, 820});
    centralLayout->addWidget(SplitterMain, 1);

    // Shown in place of the tree and pages while nobody is logged on.
    auto* offline = new QLabel(QStringLiteral("Off line"), central);
    offline->setObjectName(QStringLiteral("OfflinePanel"));
    offline->setAlignment(Qt::AlignCenter);
    OfflinePanel = offline;
    centralLayout->addWidget(OfflinePanel, 1);

    setCentralWidget(central);

    connect(ButtonRefresh, &QToolButton::clicked, TreeViewMain, &NetworkTreeView::Refresh1Click);
    connect(ButtonExpandAll, &QToolButton::clicked, TreeViewMain, &NetworkTreeView::expandAllNodes);
    connect(ButtonGotoNextMachine, &QToolButton::clicked, TreeViewMain, &NetworkTreeView::GotoNextMachine1Click);
    connect(TreeViewMain, &NetworkTreeView::nodeSelected, this, &TFormMain::nodeSelected);
    connect(TreeViewMain, &NetworkTreeView::renameRequested, this, &TFormMain::nodeRenamed);
    connect(TreeViewMain, &NetworkTreeView::nodeTextEdited, this, [this](QTreeWidgetItem* item) {
        // Text can change on a node that is not selected; the heading belongs to the selected one
        // and must not follow it.
        if (item == TreeViewMain->selectedNode())
            bsSkinStdLabelPage->setText(item->text(0));
    });
}

void TFormMain::buildPages()
{
    // Fills each index with an empty page first, so the real pages can be placed in any order and
    // the Page constants still match their positions.
    for (int i = 0; i < PageCount; ++i)
        NotebookMain->addWidget(new QWidget(NotebookMain));

    // Swaps the placeholder at an index for a real page. Removing index 2 moves page 3 down to 2,
    // and inserting at 2 moves it back to 3, so the other indexes hold afterwards. removeWidget
    // does not delete the widget, hence the explicit delete.
    auto place = [this](int index, QWidget* page) {
        QWidget* old = NotebookMain->widget(index);
        NotebookMain->removeWidget(old);
        delete old;
        NotebookMain->insertWidget(index, page);
    };

    m_statusPage = new StatusPage(m_context.App, NotebookMain);
    place(PageRoot, m_statusPage);
    m_groupPage = new GroupPage(*this, *TreeViewMain, NotebookMain);
    place(PageGroup, m_groupPage);
    m_machinePage = new MachinePage(*this, NotebookMain);
    place(PageMachine, m_machinePage);
    m_systemSettingsPage = new SystemSettingsPage(*this, *m_names, NotebookMain);
    place(PageSystemSettings, m_systemSettingsPage);
    m_employeeLists = new EmployeeLists(*this, *m_names, NotebookMain);
    place(PageEmployeeNames, m_employeeLists->employeeNamesPage());
    place(PageTemplatesBackup, m_employeeLists->templatesBackupPage());
    // This list lives inside the machine page and has no notebook index of its own. The host must
    // already have a layout, since it is used without a check.
    m_machinePage->templatesListHost()->layout()->addWidget(m_employeeLists->machineTemplatesPage());
    // The machine's template list is loaded on this signal; the nkMachine case in ShowNodePage
    // therefore does not call ReloadActiveList itself.
    connect(m_machinePage, &MachinePage::machinePageLoaded, this, &TFormMain::ReloadActiveList);
    m_machinePunches = new PunchListView(new PunchListModel(m_context.App, *m_names), m_machinePage);
    m_machinePage->transactionsHost()->layout()->addWidget(m_machinePunches);
    m_groupPunches = new PunchListView(new PunchListModel(m_context.App, *m_names), m_groupPage);
    m_groupPage->transactionsHost()->layout()->addWidget(m_groupPunches);

    // The wait page keeps its placeholder widget and only gains a layout and a label.
    QWidget* waitPage = NotebookMain->widget(PageWait);
    auto* waitLayout = new QVBoxLayout(waitPage);
    bsSkinStdLabelWaitMessage = new QLabel(waitPage);
    bsSkinStdLabelWaitMessage->setObjectName(QStringLiteral("WaitMessage"));
    bsSkinStdLabelWaitMessage->setAlignment(Qt::AlignCenter);
    bsSkinStdLabelWaitMessage->setWordWrap(true);
    waitLayout->addWidget(bsSkinStdLabelWaitMessage);

    // The flag asks for the employee names source to be reopened after saving, which is wanted for
    // the system settings page and not for a machine.
    connect(m_machinePage, &MachinePage::saveClicked, this, [this] { saveButtonClicked(false); });
    connect(m_systemSettingsPage->ButtonSave, &QPushButton::clicked, this, [this] { saveButtonClicked(true); });
    // Discarding means showing the selected node again, which loads its page afresh over the
    // edited values.
    connect(m_machinePage, &MachinePage::discardClicked, this, &TFormMain::ShowNodePage);
    connect(m_systemSettingsPage->ButtonDiscard, &QPushButton::clicked, this, &TFormMain::ShowNodePage);
    connect(m_machinePage, &MachinePage::parentClicked, TreeViewMain, &NetworkTreeView::selectParentNode);
    // A saved machine may have a new name. The tree, the heading and m_editedNodeText are set
    // together so that they keep agreeing.
    connect(m_machinePage, &MachinePage::machineSaved, this, [this](const QString& name) {
        TreeViewMain->setSelectedNodeText(name);
        bsSkinStdLabelPage->setText(name);
        m_editedNodeText = name;
    });
}

void TFormMain::buildStatusBar()
{
    StatusPanel1 = new QLabel(this);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setMinimumWidth(220);
    StatusPanel2 = new QLabel(this);
    StatusPanel2->setObjectName(QStringLiteral("StatusPanel2"));
    GaugeMain = new QProgressBar(this);
    GaugeMain->setObjectName(QStringLiteral("GaugeMain"));
    GaugeMain->setMaximumWidth(260);
    statusBar()->addWidget(StatusPanel1);
    statusBar()->addWidget(StatusPanel2, 1);
    // A permanent widget sits at the right and is not covered by temporary status bar messages.
    statusBar()->addPermanentWidget(GaugeMain);
}

void TFormMain::FormCreate()
{
    setWindowTitle(QCoreApplication::applicationName());

    ReadSettings();
    restoreWindowLayout();

    bsSkinStdLabelWaitMessage->setText(
        QStringLiteral("Please wait while the system retrieving machine information ..."));
    hideGauge();
    showPage(PageWait);
    StatusPanel2->setText(QStringLiteral("Ready"));
    QCoreApplication::processEvents();

    // ReadSettings may have filled in a name, but nobody has logged on yet.
    m_settings.CurrentOperatorName.clear();
    EnterOfflineState();

    m_machinePage->setCurrentTab(m_settings.DefaultMachineTab); // ReadSettings clamped it
    m_machinePage->setParentCaption(QStringLiteral("  Parent.."));
    // Comes last so that anything marked as an edit by the steps above is cleared, and the Save
    // and Discard buttons start out disabled.
    MarkDataSaved();
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events also arrive when a hidden window is shown again; the flag keeps the logon and
    // update timers from being started a second time.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFormMain::FormShow()
{
    TimerLogon->start();
    TimerAutoUpdate->windowShown(m_settings.AutoCheckUpdates);
}

void TFormMain::showPage(int index)
{
    NotebookMain->setCurrentIndex(index);
}

// The connection string is copied from the context into the settings before reading and back
// afterwards, so both hold the same value when this returns.
void TFormMain::ReadSettings()
{
    m_settings.SystemConnectionString = m_context.App.SystemConnectionString;
    const ProfileFile file(m_context.App.SettingsFilePath);
    // The earlier value is put back instead of plain false, because this can run inside a load
    // already in progress and must not end its protection early.
    const bool wasLoading = m_loading;
    m_loading = true; // reading the settings is never an edit
    tv::ReadSettings(file, m_context.App.StoredTextKey, m_settings);
    m_loading = wasLoading;
    m_context.App.SystemConnectionString = m_settings.SystemConnectionString;
    // Keeps the tab within 0 to MachineTabCount - 1. With a count of 4, a stored 3 stays, while 4
    // and -1 become 0.
    if (m_settings.DefaultMachineTab < 0 || m_settings.DefaultMachineTab > MachineTabCount - 1)
        m_settings.DefaultMachineTab = 0;
}

void TFormMain::WriteSettings()
{
    // The context holds the string in use, so it overwrites the copy in the settings before the
    // file is written.
    m_settings.SystemConnectionString = m_context.App.SystemConnectionString;
    ProfileFile file(m_context.App.SettingsFilePath);
    // The write is attempted on each call; only the message is held back after the first failure.
    if (!tv::WriteSettings(file, m_context.App.StoredTextKey, m_settings) && !m_settingsWriteReported) {
        m_settingsWriteReported = true; // once: the next save would only repeat it
        ShowError(QStringLiteral("The settings could not be saved.\r\n\r\n")
                  + UnwritableFileText(file.path(), file.errorString()));
    }
}

// Both pages get the text, because the changed flag belongs to the window and not to one page.
void TFormMain::setStatusLabels(const QString& text)
{
    m_machinePage->setStatusText(text);
    m_systemSettingsPage->LabelStatus->setText(text);
}

void TFormMain::setSaveButtonsEnabled(bool enabled)
{
    m_machinePage->setSaveButtonsEnabled(enabled);
    for (QPushButton* button : {m_systemSettingsPage->ButtonSave, m_systemSettingsPage->ButtonDiscard})
        button->setEnabled(enabled);
}

void TFormMain::MarkDataChanged()
{
    // Filling a page sets its controls, and their change signals must not count as edits by the
    // user.
    if (m_loading)
        return;
    m_changed = true;
    setStatusLabels(dataChangedText);
    setSaveButtonsEnabled(true);
}

void TFormMain::MarkDataSaved()
{
    m_changed = false;
    setStatusLabels(QString());
    setSaveButtonsEnabled(false);
}

// True means the caller may go on, false that it has to stop. Yes saves first, and a failed save
// returns false with the changes still marked; No goes on without saving; Cancel changes nothing.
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
    // Reached after a successful save and after No. In the second case the flag is dropped
    // although nothing was stored, so the same question is not asked again for the same edits.
    MarkDataSaved();
    return true;
}

// Writes the settings file first, whatever node is selected, and then stores the data behind that
// node. The result covers the second step only, as WriteSettings reports its own failure. No
// selection, or a kind without data of its own, counts as success. errorText may be null and is
// set only on failure.
bool TFormMain::SavePage(QString* errorText)
{
    WriteSettings();
    const QTreeWidgetItem* node = TreeViewMain->selectedNode();
    if (!node)
        return true;
    const TreeNodeTag tag = TreeViewMain->tagOf(node);
    QString error;
    bool ok = true;
    switch (tag.kind) {
    // Organization and group names come from m_editedNodeText, which ShowNodePage and nodeRenamed
    // keep up to date, while the settings and machine pages collect their own values.
    case nkRoot: ok = SaveOrganizationName(m_context.App, m_editedNodeText, &error); break;
    case nkSystemSettings: ok = m_systemSettingsPage->SaveSystemSettings(&error); break;
    case nkMachine: ok = m_machinePage->SaveMachineSettings(&error); break;
    case nkGroup: ok = SaveGroupName(m_context.App, tag.identity, m_editedNodeText, &error); break;
    default: break;
    }
    if (!ok && errorText)
        *errorText = error;
    return ok;
}

void TFormMain::saveButtonClicked(bool reopenNames)
{
    QString error;
    if (SavePage(&error))
        MarkDataSaved();
    else
        ShowError(error);
    // This also happens after a failed save. Pending events run first, so the updated status text
    // and buttons can be drawn before the source is reopened.
    if (reopenNames) {
        QCoreApplication::processEvents();
        m_names->OpenEmployeeNamesSource();
    }
}

// The item is not used: ShowNodePage asks the tree for the selection, which lets the Discard
// buttons call it directly.
void TFormMain::nodeSelected(QTreeWidgetItem*)
{
    ShowNodePage();
}

// Switches to the page for the selected node and loads it. With no selection the current page
// stays. The changed flag is not tested here, so a caller that must protect edits has to run
// UnsavedChangesGuard first.
void TFormMain::ShowNodePage()
{
    QTreeWidgetItem* node = TreeViewMain->selectedNode();
    if (!node)
        return;
    const TreeNodeTag tag = TreeViewMain->tagOf(node);
    // The lists learn the node before any page is loaded, because ReloadActiveList takes no
    // argument and works from what was set here.
    m_employeeLists->nodeSelected(employeeListNodeOf(tag.kind), tag.identity);
    bsSkinStdLabelPage->setText(node->text(0));
    m_editedNodeText = node->text(0);

    // Held until the end of the method so that filling the page's controls is not taken for an
    // edit.
    m_loading = true;
    switch (tag.kind) {
    case nkNetwork:
    case nkGroup:
        showPage(PageGroup);
        m_groupPage->FillGroupList(tag.identity);
        showGroupPunches(tag);
        break;
    case nkRoot: {
        const QString organization = ReadOrganizationName(m_context.App);
        TreeViewMain->setSelectedNodeText(organization);
        m_statusPage->ShowNetworkStatus();
        showPage(PageRoot);
        break;
    }
    case nkSystemSettings: {
        showPage(PageSystemSettings);
        QString error;
        // Freshly loaded values equal the stored ones, so the flag is cleared; after a failed load
        // it stays as it was.
        if (m_systemSettingsPage->LoadSystemSettingsPage(&error))
            MarkDataSaved();
        else
            ShowError(error);
        break;
    }
    case nkEmployeeNames:
    case nkEnrolled:
    case nkNotEnrolled:
        // Messages run here: another node selected meanwhile has shown its own page.
        m_employeeLists->emptyNamesList();
        QCoreApplication::processEvents();
        // The events may have rebuilt the tree and deleted the node, so the pointer is only
        // compared and not followed.
        if (TreeViewMain->selectedNode() != node)
            break;
        showPage(PageEmployeeNames);
        // Lets the emptied page be drawn before the reload, then the selection is checked a second
        // time for the same reason.
        QCoreApplication::processEvents();
        if (TreeViewMain->selectedNode() != node)
            break;
        ReloadActiveList();
        break;
    case nkTemplatesBackup:
        showPage(PageTemplatesBackup);
        ReloadActiveList();
        break;
    case nkMachine:
        showPage(PageMachine);
        m_machinePage->LoadMachinePage(tag.identity);
        m_machinePunches->showMachines({tag.identity});
        break;
    default: break;
    }
    m_machinePage->update();
    m_loading = false;
}

// For a group the machines are passed as a function that collects them, not as a finished list, so
// the view decides when the database is read.
void TFormMain::showGroupPunches(const TreeNodeTag& tag)
{
    if (tag.kind == nkNetwork) {
        m_groupPunches->showMachines({}, true);
        return;
    }
    // The identity is copied into the lambda because tag refers to a local variable of
    // ShowNodePage, which may be gone when the view calls it.
    m_groupPunches->showMachinesOf([this, group = tag.identity] {
        GroupContents contents;
        QString error;
        if (!CollectGroupContents(m_context.App, group, &contents, &error))
            contents.machines.clear(); // the list then says there is nothing to show
        return contents.machines;
    });
}

void TFormMain::ReloadActiveList()
{
    m_employeeLists->ReloadActiveList();
}

// Hands the new text to whatever SavePage reads, then saves at once, without waiting for a click
// on Save.
void TFormMain::nodeRenamed(QTreeWidgetItem* item, const QString& newText)
{
    const TreeNodeTag tag = TreeViewMain->tagOf(item);
    // SaveMachineSettings gets its values from the page, so the page has to hold the new name
    // before the save.
    if (tag.kind == nkMachine)
        m_machinePage->setMachineName(newText);
    m_editedNodeText = newText;
    QString error;
    if (SavePage(&error))
        MarkDataSaved();
    else
        ShowError(error);
    // The error box lets events run: the tree may have been rebuilt meanwhile.
    if (const QTreeWidgetItem* node = TreeViewMain->selectedNode())
        bsSkinStdLabelPage->setText(node->text(0));
}

void TFormMain::setStatusText(const QString& text)
{
    StatusPanel2->setText(text);
}

// The page stays up until another showPage call, such as the one made when a node is selected.
void TFormMain::showWaitPage(const QString& text)
{
    bsSkinStdLabelWaitMessage->setText(text);
    showPage(PageWait);
}

void TFormMain::showGauge(int maximum, const QString& progressText)
{
    // A maximum of 0 makes Qt show a moving busy bar instead of a percentage.
    GaugeMain->setRange(0, maximum);
    GaugeMain->setValue(0);
    GaugeMain->setFormat(progressText);
    GaugeMain->setTextVisible(!progressText.isEmpty());
    GaugeMain->setVisible(true);
}

void TFormMain::setGaugeValue(int value)
{
    GaugeMain->setValue(value);
}

void TFormMain::hideGauge()
{
    GaugeMain->setVisible(false);
    GaugeMain->setValue(0);
    GaugeMain->setTextVisible(false);
}

bool TFormMain::reopenEmployeeNames(QString* errorText)
{
    return m_names->reopen(errorText);
}

// Expects the operator's name to be in the settings already, as LogonSequence arranges. The wait
// page stays in front until a node's page replaces it.
void TFormMain::EnterOnlineState()
{
    setStatusText(QStringLiteral("Loading ..."));
    showPage(PageWait);

    m_loading = true;
    // An error is dropped at this stage: selecting the settings node loads the page again and
    // reports the failure then.
    QString ignored;
    m_systemSettingsPage->LoadSystemSettingsPage(&ignored);
    m_loading = false;
    QCoreApplication::processEvents();

    LogOn1->setEnabled(false);
    LogOff1->setEnabled(true);
    ChangePassword1->setEnabled(true);
    OfflinePanel->setVisible(false);
    SplitterMain->setVisible(true);
    ChangeSystemDatabase1->setVisible(true);
    ChangeSystemDatabaseSeparator->setVisible(true);
    NetworkMenu->menuAction()->setEnabled(true);
    QCoreApplication::processEvents();

    const auto names = m_names->OpenEmployeeNamesSource();
    // A names source that does not open is reported but does not stop the logon.
    if (!names.ok && !names.error.isEmpty())
        ShowError(names.error);

    // Set after the steps that run events, so until then the Save key and the Network menu still
    // treat the window as off line.
    m_online = true;
    StatusPanel1->setText(QStringLiteral("Online: %1").arg(m_settings.CurrentOperatorName));
}

void TFormMain::EnterOfflineState()
{
    // Asked before anything is switched, so after Cancel or a failed save the window remains fully
    // in its previous state. Nothing is returned, so the caller is not told that the switch did
    // not happen.
    if (!UnsavedChangesGuard())
        return;
    m_online = false;
    LogOn1->setEnabled(true);
    LogOff1->setEnabled(false);
    ChangePassword1->setEnabled(false);
    SplitterMain->setVisible(false);
    OfflinePanel->setVisible(true);
    ChangeSystemDatabase1->setVisible(false);
    ChangeSystemDatabaseSeparator->setVisible(false);
    NetworkMenu->menuAction()->setEnabled(false);
    StatusPanel1->setText(QStringLiteral("Off line"));
    m_names->close();
}

// Lets the database code drive the window through plain functions. The hooks keep a raw pointer,
// so they must not outlive the form.
static SystemDatabaseHooks hooksFor(TFormMain* form)
{
    SystemDatabaseHooks hooks;
    hooks.readSettings = [form] { form->ReadSettings(); };
    hooks.writeSettings = [form] { form->WriteSettings(); };
    hooks.unsavedChangesGuard = [form] { return form->UnsavedChangesGuard(); };
    // Calls through the form's member at the time of use, so a replaced editConnectionString takes
    // effect here too.
    hooks.editConnectionString = [form](const QString& current) { return form->editConnectionString(current); };
    hooks.logOff = [form] { form->EnterOfflineState(); };
    hooks.logOn = [form] { form->LogonSequence(); };
    return hooks;
}

bool TFormMain::RunStartupDatabaseCheck()
{
    return tv::RunStartupDatabaseCheck(m_context.App, hooksFor(this));
}

void TFormMain::TimerLogonTimer()
{
    TimerLogon->stop();
    // A failed check ends the program, and no logon dialog is shown on that path.
    if (!RunStartupDatabaseCheck()) {
        terminateApplication();
        return;
    }
    LogonSequence();
}

void TFormMain::LogonSequence()
{
    // The dialog works on a copy, so a cancelled logon leaves the stored operator name untouched.
    QString name = m_settings.CurrentOperatorName;
    if (!showLogonDialog(name))
        return;
    m_settings.CurrentOperatorName = name;
    // Saves the new operator name before the window goes on line.
    WriteSettings();
    EnterOnlineState();
    // Comes after EnterOnlineState, so the names source has been opened and the window counts as
    // on line when the tree fills and a node may be selected.
    TreeViewMain->RebuildTree();
}

void TFormMain::ChangePassword1Click()
{
    ShowChangePasswordDialog(m_context.App, m_settings.CurrentOperatorName);
}

void TFormMain::ChangeSystemDatabase1Click()
{
    tv::ChangeSystemDatabase(m_context.App, hooksFor(this));
}

void TFormMain::ChangeSkin1Click()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Open skin");
    request.filter = QStringLiteral("Compressed skin (*.skn)|*.skn|UnCompressed skin (*.ini)|*.ini");
    request.filterIndex = 1;
    const std::optional<QString> chosen = Dialogs().openFile(request);
    // Covers both a cancelled dialog and a path to a file that does not exist.
    if (!chosen || !QFileInfo::exists(*chosen))
        return;
    m_context.App.SkinFilePath = *chosen;
    // Applied before the question, so the user can judge the skin on screen. After No it stays in
    // use, but nothing is written here.
    ApplyProgramSkin(m_context.App.SkinFilePath);
    if (ShowMessage(MsgIcon::Confirmation, MsgButtons::YesNo,
                    QStringLiteral("Would you like to use this Skin Permanently?"))
        == MsgResult::Yes) {
        ProfileFile file(m_context.App.SettingsFilePath);
        // Stores the bare file name without its folder: "/skins/Blue.skn" becomes "Blue.skn".
        file.writeString(QStringLiteral("Skin"), QStringLiteral("SkinFile"), QFileInfo(*chosen).fileName());
    }
}

void TFormMain::OnlineUpdate1Click()
{
    UpdaterLaunchRequest request;
    request.programFolder = m_context.App.ProgramFolder;
    request.currentVersion = VersionText();
    request.applicationTitle = QCoreApplication::applicationName();
    request.programPath = m_context.App.ProgramFilePath;
    request.skinFilePath = m_context.App.SkinFilePath;
    std::function<bool()> guard;
    // Off line the guard stays empty: EnterOfflineState has already dealt with unsaved edits
    // before the window got there.
    if (m_online)
        guard = [this] { return UnsavedChangesGuard(); };
    tv::OnlineUpdate1Click(request, guard);
}

void TFormMain::About1Click()
{
    TFormSplash about(m_context.App, this);
    about.showModalAbout();
}

// Offers a restart after an unexpected error. Answering No, or cancelling the question about
// unsaved changes, lets the program carry on; the restart is called only after both have passed.
void TFormMain::ApplicationEvents1Exception(const QString& message)
{
    const QString text = QStringLiteral("Sorry, unexpected Error Occured, kindly please report the Error Message to "
                                        "the technical Support.\r\n\r\nError Message: ")
                         + message + QStringLiteral("\r\n") + QStringLiteral("\r\n")
                         + QStringLiteral("Would you like to Restart the application?");
    if (ShowMessage(MsgIcon::Error, MsgButtons::YesNo, text) != MsgResult::Yes)
        return;
    if (!UnsavedChangesGuard())
        return;
    restartApplication();
}

} // namespace tv
