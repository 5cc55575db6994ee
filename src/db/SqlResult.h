#pragma once
// The outcome of one statement run through a SqlSession: success, error text,
// rows affected, and the rows of a query read by column name.

#include "db/ConnectionPool.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace tv {

class SqlResult {
public:
    SqlResult() = default;
    static SqlResult failure(const QString& errorText);
    SqlResult(std::shared_ptr<PooledConnection> connection, QSqlQuery* statement);
    ~SqlResult();
    SqlResult(SqlResult&& other) noexcept;
    SqlResult& operator=(SqlResult&& other) noexcept;
    SqlResult(const SqlResult&) = delete;
    SqlResult& operator=(const SqlResult&) = delete;

    bool ok() const { return ok_; }
    const QString& errorText() const { return error_; }
    int rowsAffected() const;

    // Moves to the next row; false after the last one.
    bool next();
    // Counts the rows from the current position to the end.
    int countRemainingRows();
    // The number of rows of a result that came whole (a server's); -1 for
    // one that is read as it goes (SQLite's).
    int knownSize() const;
    bool hasColumn(const QString& column) const;
    QSqlRecord record() const;
    // Column names are matched without regard to case.
    QVariant value(const QString& column) const;
    QVariant value(int index) const;
    // A null value or a missing column reads as empty text / 0.
    QString text(const QString& column) const;
    int integer(const QString& column) const;
    // The auto-number the statement assigned, where the driver reports it.
    QVariant lastInsertId() const;

    // Lets the statement go before the result is destroyed.
    void release();

private:
    std::shared_ptr<PooledConnection> connection_;
    QSqlQuery* statement_ = nullptr;
    bool ok_ = false;
    QString error_;
    // The columns, read once: the statement's own record() copies the
    // whole current row on every call.
    int columnIndex(const QString& column) const;
    mutable QStringList columns_;
    mutable bool columnsRead_ = false;
};

} // namespace tv
