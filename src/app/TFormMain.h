#pragma once
// The main window: menu, tree pane, page book and status bar. Created offline
// with the wait page; the logon timer runs the start-up database check.

#include "DeskSettings.h"

#include <QMainWindow>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace tv {

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // Page indexes of NotebookMain.
    enum Page { PageRoot = 0, PageGroup = 1, PageMachine = 2, PageWait = 3, PageEmployeeNames = 5,
                PageSystemSettings = 8, PageTemplatesBackup = 9, PageCount = 10 };
    static constexpr int MachineTabCount = 3;
    static constexpr int LogonDelayMs = 200;

    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // Settings file values held by the window.
    DeskSettings& settings() { return m_settings; }
    void ReadSettings();
    void WriteSettings();

    bool UnsavedChangesGuard();
    // Writes the edited page of the selected node; false and the error text on failure.
    bool SavePage(QString* errorText);
    void MarkDataChanged();
    void MarkDataSaved();
    bool dataChanged() const { return m_changed; }
    void EnterOfflineState();
    bool isOnline() const { return m_online; }

    // Runs the start-up database check; false when no database was accepted.
    bool RunStartupDatabaseCheck();
    void ChangeSystemDatabase1Click();
    void ChangeSkin1Click();
    void About1Click();

    // The unexpected-error handler: offers a restart.
    void ApplicationEvents1Exception(const QString& message);
    // How a restart is carried out (tests replace it).
    std::function<void()> restartApplication;
    // How the program ends when the start-up check gives up (tests replace it).
    std::function<void()> terminateApplication;
    // The connection-string editor (tests replace it): nullopt when cancelled or unchanged.
    std::function<std::optional<QString>(const QString&)> editConnectionString;

    QLabel* StatusPanel1 = nullptr;
    QLabel* StatusPanel2 = nullptr;
    QProgressBar* GaugeMain = nullptr;
    QStackedWidget* NotebookMain = nullptr;
    QLabel* bsSkinStdLabelPage = nullptr;
    QLabel* bsSkinStdLabelWaitMessage = nullptr;
    QTreeWidget* TreeViewMain = nullptr;
    QSplitter* SplitterMain = nullptr;
    QWidget* OfflinePanel = nullptr;
    QTimer* TimerLogon = nullptr;
    QAction* ChangeSystemDatabase1 = nullptr;
    QAction* ChangeSystemDatabaseSeparator = nullptr;
    QAction* ChangeSkin1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* About1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void TimerLogonTimer();
    void buildMenu();
    void buildFrame();
    void buildStatusBar();
    void showPage(int index);

    DeskSettings m_settings;
    bool m_changed = false;
    bool m_loading = false;
    bool m_online = false;
    bool m_shown = false;
};

} // namespace tv
