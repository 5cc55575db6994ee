#pragma once
// The group page: the list VSTNetwork of the groups and machines inside the
// selected group (or the Network), with check boxes and the selection buttons,
// beside the tab "Transactions" with the punches of the group's machines.

#include "network/TNodeData.h"

#include <QList>
#include <QWidget>

class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tv {

class DeskFrame;
class NetworkTreeView;

class GroupPage : public QWidget {
    Q_OBJECT
public:
    // Column indexes of VSTNetwork, left to right.
    enum Column {
        ColImage = 0,
        ColName,
        ColMachineID,
        ColReaderID,
        ColConnectionType,
        ColIPAddress,
        ColPort,
        ColComPort,
        ColBaudRate,
        ColTelephone,
        ColumnCount
    };

    GroupPage(DeskFrame& frame, NetworkTreeView& tree, QWidget* parent = nullptr);

    // Lists the rows inside the group `identity` (0: the Network), after a
    // "Parent.." row for a group.
    void FillGroupList(int identity);

    // The row record of a list row.
    static TNodeData rowData(const QTreeWidgetItem* row);
    // IDs of the checked machine rows, top to bottom.
    QList<int> checkedMachineIDs() const;
    // IDs of every checked row (groups and machines), top to bottom.
    QList<int> checkedRowIDs() const;

    // Where the punches of the group's machines go (empty until they are placed).
    QWidget* transactionsHost() const { return m_transactionsHost; }

    void VSTNetworkDblClick(QTreeWidgetItem* row);
    void SelectAllClick();
    void UnselectAllClick();
    void InverseSelectionClick();

signals:
    // The operator ticked or unticked a row (not sent while the buttons run).
    void checksChanged();

private:
    QList<int> checkedIDs(bool machinesOnly) const;
    QTabWidget* PageControlGroup = nullptr;
    QWidget* m_transactionsHost = nullptr;
    QTreeWidget* VSTNetwork = nullptr;
    QPushButton* bsSkinButtonSelectAll = nullptr;
    QPushButton* bsSkinButtonUnselectAll = nullptr;
    QPushButton* bsSkinButtonInverseSelection = nullptr;

    void addRow(const TNodeData& data, bool checkable);
    void setChecks(Qt::CheckState (*state)(Qt::CheckState));
    void showFocusedRow(QTreeWidgetItem* current, QTreeWidgetItem* previous);

    DeskFrame& m_frame;
    NetworkTreeView& m_tree;
    bool m_settingChecks = false;
};

} // namespace tv
