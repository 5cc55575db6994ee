#pragma once
// PostgreSQL's COPY ... FROM STDIN on a connection of Qt's PostgreSQL driver,
// which offers no COPY of its own: the rows go over the driver's libpq
// connection in COPY's text format, one round trip for any number of rows.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

namespace tv {

// Runs `copyStatement` ("COPY table (columns) FROM STDIN") and sends `data`,
// lines of tab-separated fields (CopyField, CopyNull) each ended by '\n'.
// False and the server's error text on failure.
bool PgCopyIn(const QSqlDatabase& db, const QString& copyStatement, const QByteArray& data, QString* errorText);

// A field of COPY's text format: the text as UTF-8 with backslash, tab, line
// feed and carriage return escaped.
QByteArray CopyField(const QString& text);
// The text format's NULL.
inline QByteArray CopyNull()
{
    return QByteArrayLiteral("\\N");
}

} // namespace tv
