#pragma once
// The commands of the main window that start network operations: the
// "Functions" submenu of the tree menu, the page menu opened by the "  Functions"
// buttons of the group and machine pages, and the pages' tool bar buttons.

#include <QObject>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QPushButton;

namespace tv {

class TFormMain;

class OperationCommands : public QObject {
    Q_OBJECT
public:
    explicit OperationCommands(TFormMain& form);

    // The machines proposed to and confirmed by the selection dialog.
    QStringList TargetMachines;

    void CalibrateMachines1Click(QAction* item);
    void CalibrateMachines2Click(QAction* item);

    // The confirmation in the machine selection dialog and the batch window;
    // tests replace it to see what would be proposed.
    std::function<void(QAction* item, const QString& dataText)> confirmAndRun;

private:
    void fillMenu(QMenu* menu, bool treeMenu);
    // True, with the reason shown, while a batch run holds the terminal session.
    bool refusedWhileRunning() const;
    // The function-key file of "Send FKEY Menu File"; false when the operator
    // cancelled the file dialog or the conversion failed (its error shown).
    bool prepareDataText(QAction* item, QString& dataText);
    void afterRun();

    TFormMain& m_form;
    // The controls, found by their object names (in brackets) from outside.
    QMenu* m_pageMenu = nullptr;                       // bsSkinPopupMenu2, on the main window
    QPushButton* m_groupFunctionsButton = nullptr;     // GroupFunctionsButton
    QPushButton* m_machineFunctionsButton = nullptr;   // MachineFunctionsButton
    QPushButton* m_groupBackupButton = nullptr;        // bsSkinSpeedButton3, " Download ALL Templates"
    QPushButton* m_groupInformationButton = nullptr;   // bsSkinSpeedButton9, " Update Machine Information"
    QPushButton* m_machineBackupButton = nullptr;      // bsSkinSpeedButton6
    QPushButton* m_machineInformationButton = nullptr; // bsSkinSpeedButton7
    QAction* m_pageBackupItem = nullptr;               // DownloadUserTemplates2
    QAction* m_pageInformationItem = nullptr;          // DownloadMachineInformation2
};

} // namespace tv
