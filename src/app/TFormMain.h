#pragma once
// The main window: menu, tree pane, page book and status bar. It is the frame
// through which pages reach the status bar, the changed state and the settings.

#include "crypto/DeskSettings.h"
#include "network/TreeNodeTag.h"
#include "ui/DeskFrame.h"

#include <QList>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeWidgetItem;

namespace tv {

class AutoUpdateTimer;
class DeskContext;
class EmployeeLists;
class EnrollmentCommands;
class EmployeeNamesSource;
class ListCommands;
class OperationCommands;
class GroupPage;
class MachinePage;
class StatusPage;
class SystemSettingsPage;
class NetworkTreeView;
class PunchListView;

class TFormMain : public QMainWindow, public DeskFrame {
    Q_OBJECT
public:
    // Page indexes of NotebookMain.
    enum Page {
        PageRoot = 0,
        PageGroup = 1,
        PageMachine = 2,
        PageWait = 3,
        PageEmployeeNames = 5,
        PageSystemSettings = 8,
        PageTemplatesBackup = 9,
        PageCount = 10
    };
    static constexpr int MachineTabCount = 3;
    static constexpr int LogonDelayMs = 200;

    explicit TFormMain(DeskContext& context, QWidget* parent = nullptr);
    ~TFormMain() override;

    // DeskFrame
    void MarkDataChanged() override;
    void MarkDataSaved() override;
    bool isLoading() const override { return m_loading; }
    bool UnsavedChangesGuard() override;
    bool SavePage(QString* errorText) override;
    void ShowNodePage() override;
    void setStatusText(const QString& text) override;
    void showWaitPage(const QString& text) override;
    void showGauge(int maximum, const QString& progressText) override;
    void setGaugeValue(int value) override;
    void hideGauge() override;
    AppContext& context() override;
    DeskSettings& settings() override { return m_settings; }
    void ReadSettings() override;
    void WriteSettings() override;
    void setEditedNodeText(const QString& text) override { m_editedNodeText = text; }
    QString editedNodeText() const override { return m_editedNodeText; }
    bool reopenEmployeeNames(QString* errorText) override;

    bool dataChanged() const { return m_changed; }
    bool isOnline() const { return m_online; }
    void EnterOnlineState();
    void EnterOfflineState();

    // Start-up database check and logon.
    bool RunStartupDatabaseCheck();
    void LogonSequence();
    void LogOn1Click() { LogonSequence(); }
    void LogOff1Click() { EnterOfflineState(); }
    void ChangePassword1Click();
    void ChangeSystemDatabase1Click();
    void ChangeSkin1Click();
    void About1Click();
    void OnlineUpdate1Click();

    // The unexpected-error handler: offers a restart.
    void ApplicationEvents1Exception(const QString& message);
    // How a restart is carried out (tests replace it).
    std::function<void()> restartApplication;
    // How the program ends when the start-up check gives up (tests replace it).
    std::function<void()> terminateApplication;
    // The connection-string editor (tests replace it): nullopt when cancelled or unchanged.
    std::function<std::optional<QString>(const QString&)> editConnectionString;
    // The logon dialog (tests replace it): true and the name as typed on success.
    std::function<bool(QString& operatorName)> showLogonDialog;

    EmployeeNamesSource& employeeNames() { return *m_names; }
    // The template and employee lists with their pages, selection and menu.
    EmployeeLists& employeeLists() { return *m_employeeLists; }
    // "Remote Enrollement" of the lists.
    EnrollmentCommands& enrollmentCommands() { return *m_enrollment; }
    // Empties and refills the list of the selected node (after commands that change templates).
    void ReloadActiveList();
    DeskContext& deskContext() { return m_context; }
    OperationCommands* Operations = nullptr;
    // The commands of the lists' function menu and the off-line delete of whole machines.
    ListCommands* ListOperations = nullptr;

    QLabel* StatusPanel1 = nullptr;
    QLabel* StatusPanel2 = nullptr;
    QProgressBar* GaugeMain = nullptr;
    QStackedWidget* NotebookMain = nullptr;
    QLabel* bsSkinStdLabelPage = nullptr;
    QLabel* bsSkinStdLabelWaitMessage = nullptr;
    NetworkTreeView* TreeViewMain = nullptr;
    GroupPage* m_groupPage = nullptr;
    MachinePage* m_machinePage = nullptr;
    StatusPage* m_statusPage = nullptr;
    SystemSettingsPage* m_systemSettingsPage = nullptr;
    // The "Transactions" tabs of the machine page and the group page.
    PunchListView* m_machinePunches = nullptr;
    PunchListView* m_groupPunches = nullptr;
    QSplitter* SplitterMain = nullptr;
    QWidget* OfflinePanel = nullptr;
    QTimer* TimerLogon = nullptr;
    QToolButton* ButtonRefresh = nullptr;
    QToolButton* ButtonExpandAll = nullptr;
    QToolButton* ButtonGotoNextMachine = nullptr;
    QAction* LogOn1 = nullptr;
    QAction* LogOff1 = nullptr;
    QAction* ChangePassword1 = nullptr;
    QAction* ChangeSystemDatabase1 = nullptr;
    QAction* ChangeSystemDatabaseSeparator = nullptr;
    QAction* ChangeSkin1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* OnlineUpdate1 = nullptr;
    AutoUpdateTimer* TimerAutoUpdate = nullptr;
    QAction* About1 = nullptr;
    QMenu* NetworkMenu = nullptr;
    void Help1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void TimerLogonTimer();
    void buildMenu();
    void buildFrame();
    void buildStatusBar();
    void buildPages();
    void buildNetworkMenu();
    void updateNetworkMenu();
    void savePageByKey();
    void restoreWindowLayout();
    void saveWindowLayout();
    void showPage(int index);
    void nodeSelected(QTreeWidgetItem* item);
    void nodeRenamed(QTreeWidgetItem* item, const QString& newText);
    void saveButtonClicked(bool reopenNames);
    void setSaveButtonsEnabled(bool enabled);
    void setStatusLabels(const QString& text);
    // The punches of the selected group's machines (the Network: every machine).
    void showGroupPunches(const TreeNodeTag& tag);

    DeskContext& m_context;
    DeskSettings m_settings;
    std::unique_ptr<EmployeeNamesSource> m_names;
    EmployeeLists* m_employeeLists = nullptr;
    EnrollmentCommands* m_enrollment = nullptr;
    QString m_editedNodeText;
    bool m_changed = false;
    bool m_loading = false;
    bool m_settingsWriteReported = false;
    bool m_online = false;
    bool m_shown = false;
    QList<std::pair<QAction*, QAction*>> m_networkItems; // menu-bar item, the tree's command
};

} // namespace tv
