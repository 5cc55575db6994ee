/*
 * Sets the style sheet read from a skin file on the application or on one window; an empty result
 * changes nothing, so a skin applied earlier stays.
 */
#include "ui/Skin.h"

#include "base/SkinFile.h"

#include <QApplication>
#include <QWidget>

namespace tv {

void ApplyProgramSkin(const QString& skinFilePath)
{
    // Without a QApplication the cast gives null and the file is not read.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QString styleSheet = ReadSkinStyleSheet(skinFilePath);
        if (!styleSheet.isEmpty())
            application->setStyleSheet(styleSheet);
    }
}

void ApplySkin(QWidget* window, const QString& skinFilePath)
{
    if (!window)
        return;
    const QString styleSheet = ReadSkinStyleSheet(skinFilePath);
    if (!styleSheet.isEmpty())
        window->setStyleSheet(styleSheet);
}

} // namespace tv
