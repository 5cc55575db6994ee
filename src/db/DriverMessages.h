#pragma once
// The database drivers' own warnings ("QSqlQuery::prepare: database not
// open", "QPSQLDriver::rollbackTransaction: ...") are no text for an
// operator: the program reports its failures in its own words. Once routed,
// they go to a debug log file when one is named, otherwise nowhere; every
// other message goes where it went before.

#include <QString>
#include <QtGlobal>

namespace tv {

// Whether a message comes from a database driver of Qt SQL.
bool IsDriverMessage(const char* category, const QString& text);

// Installs the routing for the whole process; `debugLogFile` may be empty.
void RouteDriverMessages(const QString& debugLogFile);

} // namespace tv
