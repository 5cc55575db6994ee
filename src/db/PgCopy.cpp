/*
 * Sends prepared rows to PostgreSQL with COPY by borrowing the libpq connection beneath Qt's
 * driver. PgCopyIn checks that handle, starts the copy, streams the data, ends the copy and
 * collects the server's verdict; CopyField prepares single text values for that data. The
 * connection stays the driver's property and is not closed here.
 */
#include "db/PgCopy.h"

#include <QSqlDriver>
#include <QVariant>

#include <cstring>
#include <libpq-fe.h>

namespace tv {

namespace {

bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// libpq ends its messages with a line feed, hence the trimming.
QString connectionError(PGconn* conn)
{
    const QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

} // namespace

bool PgCopyIn(const QSqlDatabase& db, const QString& copyStatement, const QByteArray& data, QString* errorText)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt 6 names the type after the struct behind libpq's typedef.
    const char* type = handle.isValid() ? handle.typeName() : "";
    // The type name must be checked before the cast below, which reads the variant's raw storage
    // as a PGconn pointer. A missing driver or an invalid handle gives an empty name and is
    // refused here as well.
    if (std::strcmp(type, "PGconn*") != 0 && std::strcmp(type, "pg_conn*") != 0)
        return fail(errorText, QStringLiteral("COPY needs a PostgreSQL connection."));
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return fail(errorText, QStringLiteral("The PostgreSQL connection is not open."));

    PGresult* start = PQexec(conn, copyStatement.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(start);
    PQclear(start);
    if (status != PGRES_COPY_IN)
        return fail(errorText, connectionError(conn));
    // The data goes in pieces of at most 1 MB; a refused piece ends the copy
    // with an error, so the server discards what came before it.
    constexpr qsizetype kPiece = 1024 * 1024;
    bool sent = true;
    // Pieces may end in the middle of a row, since COPY treats them as one stream. Data of 2.5 MB
    // goes out as 1 MB, 1 MB and 0.5 MB; empty data sends nothing and goes straight to the end of
    // the copy.
    for (qsizetype at = 0; at < data.size() && sent; at += kPiece)
        sent = PQputCopyData(conn, data.constData() + at, int(std::min(kPiece, data.size() - at))) == 1;
    QString error = sent ? QString() : connectionError(conn);
    // A null message ends the copy normally, any other text makes the server fail it. An error
    // already noted from sending is kept, as it is the cause.
    if (PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent") != 1 && error.isEmpty())
        error = connectionError(conn);
    // Results must be read until null, or the connection stays busy and the driver's next
    // statement fails. Rows the server rejects, such as a bad number, show up only here.
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    }
    if (!error.isEmpty())
        return fail(errorText, error);
    return true;
}

// Working byte by byte is sound because in UTF-8 the bytes of multi-byte characters are all 0x80
// or above and cannot equal one of the four escaped ones. Escaping the backslash also keeps a text
// that reads \N from being taken as NULL.
QByteArray CopyField(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray field;
    field.reserve(bytes.size());
    for (const char c : bytes) {
        switch (c) {
        case '\\': field += "\\\\"; break;
        case '\t': field += "\\t"; break;
        case '\n': field += "\\n"; break;
        case '\r': field += "\\r"; break;
        default: field += c;
        }
    }
    return field;
}

} // namespace tv
