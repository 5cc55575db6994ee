/*
 * Loads the Machine table into a flat list and builds the selection tree from it. Each row is
 * converted by nodeFromRow and its index filed under its ParentID; addChildren then walks down
 * from the root by those indexes. Since the whole table is read first, a child row may come before
 * its parent.
 */
#include "operations/MachineSelection.h"

#include "db/SqlSession.h"

#include <QHash>
#include <QSet>

#include <exception>

namespace tv {

namespace {

// The codes of Machine.ConnectionType that show a COM port or a telephone number.
constexpr int kDirect = 1;
constexpr int kModem = 2;
constexpr int kEthernet = 3;
constexpr int kGsm = 5;

struct MachineRowData {
    int parentId = 0;
    MachineSelectionNode node;
};

MachineSelectionNode nodeFromRow(SqlResult& rows)
{
    MachineSelectionNode node;
    node.kind = rows.integer(QStringLiteral("AType"));
    node.id = rows.integer(QStringLiteral("ID"));
    node.name = rows.text(QStringLiteral("Name"));
    // Groups stop here, so their address, port and telephone texts stay empty.
    if (node.kind != SelectionMachineKind)
        return node;
    const int connection = rows.integer(QStringLiteral("ConnectionType"));
    const QString host = rows.text(QStringLiteral("Host"));
    if (connection == kEthernet)
        node.ipAddress = host;
    // The stored port counts from zero: ComPort 0 is shown as "COM 1".
    if (connection == kDirect || connection == kModem || connection == kGsm)
        node.comPort = QStringLiteral("COM ") + QString::number(rows.integer(QStringLiteral("ComPort")) + 1);
    if (connection == kModem || connection == kGsm)
        node.telephone = host;
    return node;
}

// Works depth first. The used set and the machine counter are shared by the whole recursion, so
// the total covers every level.
void addChildren(MachineSelectionNode& parent, const QList<MachineRowData>& rows,
                 const QHash<int, QList<int>>& childRows, QSet<int>& used, int& totalMachines)
{
    // An ID without children yields an empty list, which ends the recursion.
    for (int index : childRows.value(parent.id)) {
        // A row can only be reached once; this also stops a row that names
        // itself (or an ancestor) as parent from looping.
        if (used.contains(index))
            continue;
        used.insert(index);
        MachineSelectionNode child = rows.at(index).node;
        if (child.kind == SelectionMachineKind)
            ++totalMachines;
        addChildren(child, rows, childRows, used, totalMachines);
        // The child is moved in only after its own subtree is complete; adding to it afterwards
        // would miss the tree.
        parent.children.append(std::move(child));
    }
}

} // namespace

bool LoadMachineSelectionTree(const QString& connectionString, MachineSelectionTree& tree, QString* errorText)
{
    tree = MachineSelectionTree();
    tree.root.kind = SelectionRootKind;
    tree.root.id = 0;
    tree.root.name = QStringLiteral("Network");
    try {
        SqlSession session(connectionString);
        if (!session.isOpen()) {
            if (errorText)
                *errorText = session.errorText();
            return false;
        }
        SqlResult rows = session.exec(QStringLiteral("SELECT * FROM Machine ORDER BY AType DESC, ID"));
        if (!rows.ok()) {
            if (errorText)
                *errorText = rows.errorText();
            return false;
        }
        QList<MachineRowData> data;
        QHash<int, QList<int>> childRows;
        while (rows.next()) {
            MachineRowData row;
            row.parentId = rows.integer(QStringLiteral("ParentID"));
            row.node = nodeFromRow(rows);
            // The size before the append is the index this row is about to get: the third row is
            // filed as 2.
            childRows[row.parentId].append(data.size());
            data.append(std::move(row));
        }
        QSet<int> used;
        // The root has ID 0, so rows with ParentID 0 become the top level.
        addChildren(tree.root, data, childRows, used, tree.totalMachines);
    } catch (const std::exception& e) {
        // Throws away a half-built tree, including the root's name and the count.
        tree = MachineSelectionTree();
        if (errorText)
            *errorText = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

} // namespace tv
