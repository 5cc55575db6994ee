#pragma once
// Applying a skin (a Qt style sheet file) to a window.

#include <QString>

class QWidget;

namespace tv {

// Loads the skin file into the window when it exists; a missing or unreadable
// skin leaves the window with the built-in look. Never fails.
void ApplySkin(QWidget* window, const QString& skinFilePath);

} // namespace tv
