#pragma once
// The pictures of the tree's nodes and of the main window's image list, taken
// from the network icon set.

#include <QIcon>

namespace tv {

// The icon of a tree node of `kind` (TreeNodeTag kind); a group shows the
// open folder while it is selected.
QIcon NodeKindIcon(int kind);

// The picture at a position of the main window's image list (0 organisation,
// 2/4 group closed/open, 3 machine, 14 templates, 15 focused row, 47 parent
// row, 51 network, 76 system settings, 88/89/90 employee lists); a null icon
// for any other position.
QIcon ImageListIcon(int index);

} // namespace tv
