#pragma once
// The network tree offered by the machine selection dialog, read from table
// Machine: the "Network" root, its groups and machines with their display texts.

#include <QList>
#include <QString>

namespace tv {

inline constexpr int SelectionRootKind = 0;
inline constexpr int SelectionGroupKind = -1;
inline constexpr int SelectionMachineKind = -2;

struct MachineSelectionNode {
    int kind = SelectionRootKind; // 0 root, -1 group, -2 machine
    int id = 0;
    QString name;
    QString ipAddress; // Host of an Ethernet machine
    QString comPort;   // "COM n" of a direct, dial-up or GSM machine
    QString telephone; // Host of a dial-up or GSM machine
    QList<MachineSelectionNode> children;
};

struct MachineSelectionTree {
    MachineSelectionNode root;
    int totalMachines = 0;
};

// Reads "SELECT * FROM Machine ORDER BY AType DESC, ID" and builds the tree
// from the root down: children in query order (groups first, each by ID). Rows
// not reachable from the root are left out; each row appears once. False and
// the error text when the table cannot be read.
bool LoadMachineSelectionTree(const QString& connectionString, MachineSelectionTree& tree, QString* errorText);

} // namespace tv
