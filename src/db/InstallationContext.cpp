/*
 * Works out an installation's folders, settings file, stored-text key and system database from the
 * path of its desk program, and writes them into the shared context. The resolved paths are also
 * returned.
 */
#include "db/InstallationContext.h"

#include "base/AppContext.h"
#include "base/InstallationPaths.h"
#include "crypto/StoredTextCipher.h"
#include "db/SystemConnection.h"

namespace tv {

InstallationPaths FillInstallationContext(AppContext& context, const QString& deskProgramFilePath)
{
    const InstallationPaths paths = ResolveInstallationPaths(deskProgramFilePath);
    context.ProgramFolder = paths.programFolder;
    context.DataFolder = paths.dataFolder;
    context.SettingsFilePath = paths.settingsFilePath;
    context.StoredTextKey = InstallationStoredTextKey(paths);
    // A copy that is not installed does not consult the site setting.
    const QString site = paths.installedCopy ? SiteSystemConnectionString() : QString();
    context.DefaultConnectionString = site.isEmpty() ? MakeDefaultConnectionString(paths.dataFolder) : site;
    context.SystemConnectionString = context.DefaultConnectionString;
    return paths;
}

} // namespace tv
