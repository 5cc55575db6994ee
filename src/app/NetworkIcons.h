#pragma once
// The program's pictures of the network: the tree, the group page and every
// window that lists groups and machines, drawn by the program.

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

// The icon of a tree node of `kind` (TreeNodeTag kind); a group shows the
// open folder while it is selected.
QIcon NodeKindIcon(int kind);

// The picture at a position of the main window's image list (0 organisation,
// 2/4 group closed/open, 3 machine, 14 templates, 15 focused row, 47 parent
// row, 51 network, 76 system settings, 88/89/90 employee lists); a null icon
// for any other position.
QIcon ImageListIcon(int index);

} // namespace tv
