#include "ui/Skin.h"

#include "base/SkinFile.h"

#include <QWidget>

namespace tv {

void ApplySkin(QWidget* window, const QString& skinFilePath)
{
    if (!window)
        return;
    const QString styleSheet = ReadSkinStyleSheet(skinFilePath);
    if (!styleSheet.isEmpty())
        window->setStyleSheet(styleSheet);
}

} // namespace tv
