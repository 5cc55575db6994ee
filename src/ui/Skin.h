#pragma once
// Applying a skin (a Qt style sheet file) to a window.

#include <QString>

class QWidget;

namespace tv {

// Makes the skin file the look of every window of the program (the
// application's style sheet); a missing or unreadable skin leaves the built-in
// look. Never fails.
void ApplyProgramSkin(const QString& skinFilePath);

// Gives one window a skin of its own, whatever the program's skin is.
void ApplySkin(QWidget* window, const QString& skinFilePath);

} // namespace tv
