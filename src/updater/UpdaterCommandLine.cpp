/*
 * Maps the argument list to the struct by position, and hands back the defaults when there are not
 * exactly six arguments.
 */
#include "updater/UpdaterCommandLine.h"

#include <QFileInfo>

namespace tv {

UpdaterCommandLine ParseUpdaterCommandLine(const QStringList& arguments)
{
    UpdaterCommandLine c;
    if (arguments.size() != 6)
        return c;
    c.sixArguments = true;
    c.CurrentVersion = arguments.at(2);
    c.ProgramTitle = arguments.at(3);
    c.ProgramPath = arguments.at(4);
    c.SkinFilePath = arguments.at(5);
    // A missing program file leaves both flags false, though the four texts stay filled in.
    if (QFileInfo(c.ProgramPath).isFile()) {
        c.AutoRun = arguments.contains(QStringLiteral("AUTORUN"), Qt::CaseInsensitive);
        c.AutoClose = arguments.contains(QStringLiteral("AUTOCLOSE"), Qt::CaseInsensitive);
    }
    return c;
}

} // namespace tv
