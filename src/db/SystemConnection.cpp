/*
 * Plain concatenation: no separator is added between folder and file name.
 */
#include "db/SystemConnection.h"

namespace tv {

QString MakeDefaultConnectionString(const QString& dataFolder)
{
    return QStringLiteral("Provider=SQLite;Data Source=") + dataFolder + QStringLiteral("Vanedesk.db");
}

} // namespace tv
