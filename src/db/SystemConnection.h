#pragma once
// The connection strings of the system database: the one in use and its default.

#include <QString>

namespace tv {

// The connection string of the system database in use; every query runs on it
// unless another connection string is named.
QString& SystemConnectionString();
// The default system database, set at start-up from DataFolder.
QString& DefaultConnectionString();
// "Provider=SQLite;Data Source=" + dataFolder + "Vanedesk.db" (dataFolder ends with a separator).
QString MakeDefaultConnectionString(const QString& dataFolder);

} // namespace tv
