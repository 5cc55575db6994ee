#pragma once
// The machine selection dialog: the network tree with check boxes (or radio
// buttons for one machine) in which the operator confirms the machines an
// operation runs on.

#include "operations/MachineSelection.h"

#include <QDialog>
#include <QStringList>

class QAction;
class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tv {

class TFormSelectMachines : public QDialog {
    Q_OBJECT
public:
    // Column indexes of VSTNetwork, left to right.
    enum Column { ColName, ColMarker, ColMachineID, ColIPAddress, ColComPort, ColTelephone, ColumnCount };
    // Item data roles on column ColName.
    static constexpr int KindRole = Qt::UserRole;
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit TFormSelectMachines(QWidget* parent = nullptr);

    // Reads the network from `connectionString`, sets the captions and the mode,
    // builds the tree and checks the machines of `machineIds` (a group's ID
    // checks the group, 0 the root). False and the error text when the tree
    // cannot be read; the form is then not to be shown.
    bool Prepare(const QStringList& machineIds, bool multiSelect, const QString& okCaption,
                 const QString& windowCaption, const QString& connectionString, QString* errorText);

    // The IDs of the fully checked machine nodes, top to bottom.
    QStringList CheckedMachineIDs() const;
    int TotalMachines() const { return m_totalMachines; }
    bool MultiSelect() const { return m_multiSelect; }
    // The node of a group or machine ID (0 the root); nullptr when not in the tree.
    QTreeWidgetItem* FindNode(int id) const;

    // Handlers, public so that the window can be driven without a message
    // loop; the controls are found by their object names.
    void bsSkinSpeedButtonSelectAllClick();
    void bsSkinSpeedButtonDeselectAllClick();
    void bsSkinSpeedButton16Click();
    void bsSkinButtonOKClick();
    void TimerRecheckTimer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildTree(const MachineSelectionNode& node, QTreeWidgetItem* parent);
    void preselect(const QStringList& machineIds);
    void checkStateChanged(QTreeWidgetItem* item);
    void updateMultiSelectionStatus();
    void setAllChecked(bool checked);
    void focusNode(QTreeWidgetItem* item);
    void markFocusedNode(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    QList<QTreeWidgetItem*> allNodes() const;
    int countCheckedMachines() const;

    QWidget* m_toolBar = nullptr;               // bsSkinToolBar1
    QToolButton* m_selectAllButton = nullptr;   // bsSkinSpeedButtonSelectAll
    QToolButton* m_unselectAllButton = nullptr; // bsSkinSpeedButtonDeselectAll
    QFrame* m_divider = nullptr;                // bsSkinBevel1, before "Goto Next Machine ..."
    QToolButton* m_gotoNextButton = nullptr;    // bsSkinSpeedButton16
    QTreeWidget* m_tree = nullptr;              // VSTNetwork
    QPushButton* m_okButton = nullptr;          // bsSkinButtonOK
    QPushButton* m_cancelButton = nullptr;      // bsSkinButtonCancel
    QStatusBar* m_statusBar = nullptr;          // bsSkinStatusBar1
    QLabel* m_statusPanel1 = nullptr;           // bsSkinStatusPanel1
    QLabel* m_statusPanel2 = nullptr;           // bsSkinStatusPanel2
    QAction* m_gotoNextAction = nullptr;        // GotoNextMachine1: hidden menu entry, F3
    QTimer* m_recheckTimer = nullptr;           // TimerRecheck: single selection, 10 ms

    bool m_multiSelect = true;
    int m_totalMachines = 0;
    bool m_updating = false;
    QTreeWidgetItem* m_recheckNode = nullptr;
};

// Shows the machine selection dialog modally. `machines` holds the decimal IDs
// to check beforehand; on OK it is replaced by the checked machines in tree
// order and true is returned. False when cancelled (`machines` unchanged) or
// when the dialog could not be prepared or shown (the reason in `errorText`).
bool SelectMachines(const QString& connectionString, QStringList& machines, QString* errorText, bool multiSelect,
                    const QString& okCaption, const QString& windowCaption);

} // namespace tv
