#include "db/SystemConnection.h"

namespace tv {

QString& SystemConnectionString()
{
    static QString value;
    return value;
}

QString& DefaultConnectionString()
{
    static QString value;
    return value;
}

QString MakeDefaultConnectionString(const QString& dataFolder)
{
    return QStringLiteral("Provider=SQLite;Data Source=") + dataFolder + QStringLiteral("Vanedesk.db");
}

} // namespace tv
