/*
 * Runs SQL over one connection and turns driver errors into the text kept in error_. Prepared
 * statements go through exec(), which insert() builds on; execDefinition() and copyIn() use the
 * connection's database directly. On SQLite a write first takes this process's turn for the file:
 * a single statement holds it in a local gate, a transaction in transactionGate_ from begin() to
 * commit() or rollback(). inTransaction_ ties these together, as it turns off both the local gate
 * and the reconnecting.
 */
#include "db/SqlSession.h"

#include "db/PgCopy.h"
#include "db/SqliteBusy.h"

#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace tv {

namespace {

QString sqlErrorText(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

// The driver's text, or for an SQLite file another writer holds, who holds it.
QString sqlErrorText(const PooledConnection& connection, const QSqlError& error)
{
    if (connection.provider() == DatabaseProvider::SQLite && IsSqliteBusy(error))
        return SqliteBusyText(connection.target().fileName);
    return sqlErrorText(error);
}

// Whether a failed statement failed because the server dropped the
// connection: a trivial statement fails too.
bool connectionLost(PooledConnection& connection)
{
    // SQLite has no server that could drop the connection, so its failures are not retried.
    if (connection.provider() == DatabaseProvider::SQLite)
        return false;
    QSqlDatabase db = connection.database();
    if (!db.isOpen())
        return true;
    QSqlQuery probe(db);
    return !probe.exec(QStringLiteral("SELECT 1"));
}

// Whether a statement outside a transaction may write: anything but a query.
bool mayWrite(const QString& sql)
{
    // The test looks at the first word only. A text that starts with WITH or with a comment counts
    // as writing and merely waits for the gate.
    return !sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
}

} // namespace

SqlSession::SqlSession(const QString& connectionString) : connectionString_(connectionString)
{
    // On failure connection_ stays null and error_ holds the reason, which exec() then reports for
    // each statement.
    connection_ = ConnectionPool::acquire(connectionString_, &error_);
}

SqlSession::SqlSession(const QString& connectionString, OwnConnection)
    : connectionString_(connectionString), ownConnection_(true)
{
    connection_ = ConnectionPool::openOwn(connectionString_, &error_);
}

void SqlSession::giveBackConnection()
{
    if (!ownConnection_ || inTransaction_ || !connection_)
        return;
    // connection_ becomes null here, so later statements on this session fail with the text set
    // below.
    ConnectionPool::giveBack(connectionString_, std::exchange(connection_, nullptr));
    error_ = QStringLiteral("The connection was given back.");
}

SqlSession::~SqlSession()
{
    if (inTransaction_)
        rollback();
}

DatabaseProvider SqlSession::provider() const
{
    // Without a connection the answer is SQLite, so check isOpen() first where the difference
    // matters.
    return connection_ ? connection_->provider() : DatabaseProvider::SQLite;
}

bool SqlSession::fail(const QString& text)
{
    error_ = text;
    return false;
}

bool SqlSession::enterWriteGate(SqliteWriteGate& gate)
{
    if (gate.enter(connection_->target().fileName))
        return true;
    return fail(SqliteBusyText(connection_->target().fileName));
}

SqlResult SqlSession::exec(const QString& sql, const QVariantList& params)
{
    if (!connection_)
        return SqlResult::failure(error_);
    // The gate is declared outside the loop, so the turn is kept through a retry and ends when the
    // function returns. Inside a transaction it stays unused, because transactionGate_ already
    // holds the turn.
    SqliteWriteGate gate;
    if (connection_->provider() == DatabaseProvider::SQLite && !inTransaction_ && mayWrite(sql)
        && !enterWriteGate(gate))
        return SqlResult::failure(error_);
    // Two rounds at most: only round 0 can reach the continue, and round 1 returns either way.
    for (int attempt = 0;; ++attempt) {
        QString error;
        QSqlQuery* statement = connection_->acquireStatement(sql, &error);
        if (statement) {
            for (qsizetype i = 0; i < params.size(); ++i)
                statement->bindValue(int(i), params.at(i));
            if (statement->exec()) {
                error_.clear();
                return SqlResult(connection_, statement);
            }
            error = sqlErrorText(*connection_, statement->lastError());
            // The statement goes back to the connection it came from before connection_ may be
            // replaced below.
            connection_->releaseStatement(statement);
        }
        // Inside a transaction a new connection would lack the earlier statements, and an own
        // connection would come back without its session locks, so neither is reopened.
        if (attempt == 0 && !inTransaction_ && !ownConnection_ && connectionLost(*connection_)) {
            QString reopenError;
            auto reopened = ConnectionPool::reopen(connectionString_, &reopenError);
            if (reopened) {
                connection_ = std::move(reopened);
                continue;
            }
        }
        error_ = error;
        return SqlResult::failure(error);
    }
}

qint64 SqlSession::insert(const QString& sql, const QVariantList& params)
{
    if (!connection_) {
        fail(error_);
        return -1;
    }
    if (connection_->provider() == DatabaseProvider::PostgreSQL) {
        // The clause is added to the end of the text, so `sql` must not end in a semicolon or
        // carry its own RETURNING. The ID then arrives as the first column of a one-row result.
        SqlResult result = exec(sql + QStringLiteral(" RETURNING ID"), params);
        if (!result.ok())
            return -1;
        if (!result.next()) {
            fail(QStringLiteral("The new row's ID could not be read."));
            return -1;
        }
        return result.value(0).toLongLong();
    }
    SqlResult result = exec(sql, params);
    if (!result.ok())
        return -1;
    const QVariant id = result.lastInsertId();
    // The row may already be stored at this point; -1 then means only that its ID is unknown.
    if (!id.isValid()) {
        fail(QStringLiteral("The new row's ID could not be read."));
        return -1;
    }
    return id.toLongLong();
}

bool SqlSession::execDefinition(const QString& sql)
{
    if (!connection_)
        return false;
    SqliteWriteGate gate;
    // Every definition counts as a write, so there is no mayWrite() test here.
    if (connection_->provider() == DatabaseProvider::SQLite && !inTransaction_ && !enterWriteGate(gate))
        return false;
    QSqlQuery query(connection_->database());
    if (!query.exec(sql))
        return fail(sqlErrorText(query.lastError()));
    return true;
}

bool SqlSession::copyIn(const QString& copyStatement, const QByteArray& data)
{
    if (!connection_)
        return false;
    QString error;
    if (!PgCopyIn(connection_->database(), copyStatement, data, &error))
        return fail(error);
    return true;
}

bool SqlSession::begin()
{
    if (!connection_)
        return false;
    if (inTransaction_)
        return fail(QStringLiteral("A transaction is already running."));
    QSqlDatabase db = connection_->database();
    if (connection_->provider() == DatabaseProvider::SQLite) {
        // The write lock is taken at the start, waiting out other writers: a
        // transaction that read first and then wants to write would be
        // refused at once while another connection writes.
        if (!enterWriteGate(transactionGate_))
            return false;
        QSqlQuery start(db);
        if (!start.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            // inTransaction_ is still false, so commit() and rollback() would refuse and could not
            // give the turn back; it has to be left here.
            transactionGate_.leave();
            return fail(sqlErrorText(*connection_, start.lastError()));
        }
    } else if (!db.transaction()) {
        return fail(sqlErrorText(db.lastError()));
    }
    inTransaction_ = true;
    return true;
}

bool SqlSession::commit()
{
    if (!connection_ || !inTransaction_)
        return fail(QStringLiteral("No transaction is running."));
    QSqlDatabase db = connection_->database();
    // Cleared before the outcome is known: a failed commit is rolled back below and also ends the
    // transaction, so the caller must not call rollback() after it.
    inTransaction_ = false;
    const bool committed = db.commit();
    // The text is taken before the rollback, which can replace the driver's last error.
    const QString text = committed ? QString() : sqlErrorText(*connection_, db.lastError());
    if (!committed)
        db.rollback();
    // The turn is passed on after the commit or rollback, so the next writer in line does not
    // start while this transaction still holds the file. For other engines the gate was not
    // entered and this does nothing.
    transactionGate_.leave();
    return committed || fail(text);
}

bool SqlSession::rollback()
{
    if (!connection_ || !inTransaction_)
        return fail(QStringLiteral("No transaction is running."));
    QSqlDatabase db = connection_->database();
    // As in commit(), the transaction counts as ended even when the driver reports a failure.
    inTransaction_ = false;
    const bool rolledBack = db.rollback();
    transactionGate_.leave();
    return rolledBack || fail(sqlErrorText(db.lastError()));
}

} // namespace tv
