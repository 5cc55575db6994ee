#pragma once
// The pictures of the machine selection dialog, drawn by the program.

#include <QIcon>

namespace tv {

enum class MachineTreeImage { Root, Group, Machine, FocusMarker, SelectAll, UnselectAll, GotoNext };

QIcon MachineTreeIcon(MachineTreeImage image);

} // namespace tv
