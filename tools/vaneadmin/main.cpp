#include "base/PrivateFileModes.h"
#include "db/DriverMessages.h"

#include "AdminCommands.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    tv::UsePrivateFileModes();
    QCoreApplication app(argc, argv);
    // The drivers' own lines stay out of the output; VANEADMIN_DEBUG_LOG keeps them.
    tv::RouteDriverMessages(qEnvironmentVariable("VANEADMIN_DEBUG_LOG"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return tv::admin::RunAdminCommand(arguments);
}
