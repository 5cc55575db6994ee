#pragma once
// The default connection string of the system database.

#include <QString>

namespace tv {

// "Provider=SQLite;Data Source=" + dataFolder + "Vanedesk.db" (dataFolder ends with a separator).
QString MakeDefaultConnectionString(const QString& dataFolder);

} // namespace tv
