#pragma once
// The program's own icon, in every size it is drawn in.

#include <QIcon>

namespace tv {

QIcon ProgramIcon();

} // namespace tv
