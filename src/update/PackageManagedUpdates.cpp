/*
 * Decides by the program folder whether the copy counts as installed, and supplies the text that
 * tells the user to update through the package manager.
 */
#include "update/PackageManagedUpdates.h"

#include "base/InstallationPaths.h"

namespace tv {

bool UpdatesComeFromPackageManager(const QString& programFolder)
{
    return IsInstalledCopy(programFolder);
}

QString PackageManagerUpdateText()
{
    return QStringLiteral("This copy of Tallyvane was installed with the system's package manager, and its "
                          "updates come from there (for example \"sudo apt update && sudo apt upgrade\"). "
                          "The online updater does not change an installed copy.");
}

} // namespace tv
