#pragma once
// The operator's manual shipped in the program folder (Help/manual.md),
// shown in a window of its own beside the desk.

#include <QString>

class QWidget;

namespace tv {

// Opens (or raises) the manual window for `manualPath`. False, after telling
// the operator which file is missing, when the manual cannot be read.
bool ShowManual(QWidget* parent, const QString& manualPath);

} // namespace tv
