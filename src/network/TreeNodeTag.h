#pragma once
// The record on every node of the network tree: what the node is and which
// row or fixed entry it stands for.

namespace tv {

enum NodeKind : int {
    nkRoot = -100,
    nkNetwork = 0,
    nkGroup = -1,
    nkMachine = -2,
    nkTemplatesBackup = -3,
    nkEmployeeNames = -7,
    nkEnrolled = -8,
    nkNotEnrolled = -9,
    nkSystemSettings = -11,
};

struct TreeNodeTag {
    int kind = nkRoot;
    // The row's ID for groups and machines, 0 for the Network node, the kind
    // itself for the other fixed nodes.
    int identity = 0;
    bool operator==(const TreeNodeTag&) const = default;
};

} // namespace tv
