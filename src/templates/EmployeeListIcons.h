#pragma once
// The pictures of the template and employee lists and of their tool bars,
// drawn by the program.

#include "templates/EmployeeListColumns.h"

#include <QIcon>

namespace tv {

QIcon EmployeeListIcon(EmployeeListImage image);

enum class ListToolImage { SelectAll, UnselectAll, InverseSelection };
QIcon ListToolIcon(ListToolImage image);

} // namespace tv
