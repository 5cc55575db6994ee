#pragma once
// The icon set of the network: the pictures of the tree, the group page and
// every window that lists groups and machines, drawn by the program.

#include <QIcon>

namespace tv {

enum class NetworkImage {
    Organisation,
    Network,
    GroupClosed,
    GroupOpen,
    Machine,
    TemplatesDatabase,
    EmployeeNames,
    Enrolled,
    NotEnrolled,
    SystemSettings,
    ParentRow,
    FocusedRow,
};

QIcon NetworkIcon(NetworkImage image);

// The group folder: closed, and open while its node is selected.
QIcon GroupFolderIcon();

} // namespace tv
