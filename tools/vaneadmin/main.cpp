/*
 * Exits with RunAdminCommand's result for the arguments after the program name.
 */
#include "base/PrivateFileModes.h"

#include "AdminCommands.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // Called before Qt or any command runs.
    tv::UsePrivateFileModes();
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return tv::admin::RunAdminCommand(arguments);
}
