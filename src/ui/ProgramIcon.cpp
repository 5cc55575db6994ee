#include "ui/ProgramIcon.h"

static void initProgramIconResource()
{
    // The icons are compiled into this static library; its resources must be
    // registered by hand.
    Q_INIT_RESOURCE(ProgramIcon);
}

namespace tv {

QIcon ProgramIcon()
{
    initProgramIconResource();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tallyvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace tv
