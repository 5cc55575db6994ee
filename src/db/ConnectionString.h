#pragma once
// Connection strings as the system stores them ("Key=Value;Key=Value"), and
// what they name: an SQLite file, a PostgreSQL database or an ODBC source.

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tv {

enum class DatabaseProvider { SQLite, PostgreSQL, ODBC };

// One "Key=Value" item; keys keep the spelling they were written with.
using ConnectionStringItems = QList<QPair<QString, QString>>;

// What a connection string names, ready to be opened.
struct ConnectionTarget {
    DatabaseProvider provider = DatabaseProvider::SQLite;
    QString fileName;                           // SQLite: the database file
    bool readOnly = false;                      // SQLite: "Mode=Read"
    bool createIfMissing = false;               // SQLite: only when a new database is made
    int busyTimeoutMs = 5000;                   // SQLite: "Busy Timeout", the wait for another writer
    QString host = QStringLiteral("127.0.0.1"); // PostgreSQL
    int port = 5432;
    QString database;
    QString userName;
    QString password;
    QString odbcConnectionString; // ODBC: everything but the Provider item
    int connectTimeoutSeconds = 10;

    bool operator==(const ConnectionTarget&) const = default;
};

// Splits a connection string into its items. Keys and values are trimmed; a
// value in double quotes may hold ';' and '=' ("" inside stands for one quote).
// nullopt when an item has no '=' or a key is empty or a quote is not closed.
std::optional<ConnectionStringItems> ParseConnectionString(const QString& text);
// Joins items again, quoting values that need it.
QString FormatConnectionString(const ConnectionStringItems& items);
// The value of the first item whose key matches without regard to case; empty when absent.
QString ConnectionStringValue(const ConnectionStringItems& items, const QString& key);
// The connection string with every Password/Pwd value replaced by "*****": the
// only form of a connection string ever shown to an operator.
QString MaskConnectionString(const QString& text);

// Interprets a connection string. nullopt and a reason the operator can act on
// for an empty or malformed string, an unknown provider and Access/Excel files.
std::optional<ConnectionTarget> ResolveConnectionString(const QString& text, QString* errorText = nullptr);
// The connection string for a target (the inverse of ResolveConnectionString:
// every value of the target is written, "Mode=Read" and a "Timeout" other than
// the default included).
QString FormatConnectionTarget(const ConnectionTarget& target);

// Whether two connection strings mean the same: the same target when both
// resolve (defaults filled in, keys and provider names in any letter case),
// otherwise the same items (keys in any letter case and order, values exact,
// empty items ignored). Used to tell an edit that changed nothing.
bool SameConnectionString(const QString& a, const QString& b);

} // namespace tv
