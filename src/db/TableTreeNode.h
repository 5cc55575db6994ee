#pragma once
// A node filled from a parent/child table: what a tree control shows for one row.

#include <QList>
#include <QString>

namespace tv {

struct TableTreeNode {
    int kind = 0; // the row's AType, 0 when the table has no such column
    int id = 0;
    QString text;
    bool expanded = false;
    QList<TableTreeNode> children;
};

} // namespace tv
