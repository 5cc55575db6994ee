/*
 * Wraps a statement borrowed from a pooled connection, together with a share in that connection,
 * so the connection outlives the reading of the rows. A result is either a failure that carries
 * only a text, or a success that holds the statement until release(), a move or the destructor.
 * Without a statement the readers answer with neutral values such as 0, false or an invalid
 * QVariant. Reading by name goes through columnIndex(), which fills its list of names at the first
 * lookup.
 */
#include "db/SqlResult.h"

#include <QSqlError>

namespace tv {

SqlResult SqlResult::failure(const QString& errorText)
{
    SqlResult result;
    result.error_ = errorText;
    return result;
}

SqlResult::SqlResult(std::shared_ptr<PooledConnection> connection, QSqlQuery* statement)
    : connection_(std::move(connection)), statement_(statement), ok_(true)
{}

SqlResult::~SqlResult()
{
    release();
}

// The source loses its statement pointer, so its destructor does not release the statement a
// second time.
SqlResult::SqlResult(SqlResult&& other) noexcept
    : connection_(std::move(other.connection_)), statement_(other.statement_), ok_(other.ok_),
      error_(std::move(other.error_)), columns_(std::move(other.columns_)), columnsRead_(other.columnsRead_)
{
    other.statement_ = nullptr;
    other.columnsRead_ = false;
}

SqlResult& SqlResult::operator=(SqlResult&& other) noexcept
{
    if (this != &other) {
        // The statement held so far goes back to its own connection before both members are
        // overwritten.
        release();
        connection_ = std::move(other.connection_);
        statement_ = other.statement_;
        ok_ = other.ok_;
        error_ = std::move(other.error_);
        columns_ = std::move(other.columns_);
        columnsRead_ = other.columnsRead_;
        other.statement_ = nullptr;
        other.columnsRead_ = false;
    }
    return *this;
}

void SqlResult::release()
{
    if (statement_ && connection_)
        connection_->releaseStatement(statement_);
    statement_ = nullptr;
    connection_.reset();
    columns_.clear();
    columnsRead_ = false;
}

int SqlResult::rowsAffected() const
{
    return statement_ ? statement_->numRowsAffected() : 0;
}

QVariant SqlResult::lastInsertId() const
{
    return statement_ ? statement_->lastInsertId() : QVariant();
}

bool SqlResult::next()
{
    return statement_ && statement_->next();
}

int SqlResult::countRemainingRows()
{
    if (!statement_ || !statement_->isSelect())
        return 0;
    // The driver's count is the remaining count only while no row has been read. With 10 rows and
    // two already read, the loop below steps through the rest and returns 8. Stepping uses the
    // rows up; they cannot be read afterwards.
    if (statement_->at() == QSql::BeforeFirstRow && statement_->size() >= 0)
        return statement_->size();
    int rows = 0;
    while (statement_->next())
        ++rows;
    return rows;
}

int SqlResult::knownSize() const
{
    return statement_ && statement_->isSelect() ? statement_->size() : -1;
}

int SqlResult::columnIndex(const QString& column) const
{
    if (!statement_)
        return -1;
    if (!columnsRead_) {
        const QSqlRecord record = statement_->record();
        for (int i = 0; i < record.count(); ++i)
            columns_.append(record.fieldName(i));
        columnsRead_ = true;
    }
    // When two columns share a name, the first one wins.
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool SqlResult::hasColumn(const QString& column) const
{
    return columnIndex(column) >= 0;
}

QSqlRecord SqlResult::record() const
{
    return statement_ ? statement_->record() : QSqlRecord();
}

QVariant SqlResult::value(const QString& column) const
{
    const int index = columnIndex(column);
    // An index of 0 or more implies a statement, since columnIndex() returns -1 without one.
    return index < 0 ? QVariant() : statement_->value(index);
}

QVariant SqlResult::value(int index) const
{
    return statement_ ? statement_->value(index) : QVariant();
}

QString SqlResult::text(const QString& column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

int SqlResult::integer(const QString& column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return 0;
    bool ok = false;
    // The text "500.0" fails as an int and is read as a double, giving 500. This second path cuts
    // the fraction off, so the text "12.9" gives 12, and a text that is no number gives 0.
    const int asInt = v.toInt(&ok);
    if (ok)
        return asInt;
    // A REAL figure column or a numeric text such as "500.0".
    const double asDouble = v.toDouble(&ok);
    return ok ? static_cast<int>(asDouble) : 0;
}

} // namespace tv
