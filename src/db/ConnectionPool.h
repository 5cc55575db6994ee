#pragma once
// Open database connections kept for reuse: one per connection string and
// thread, so a helper call does not pay for a new connect.

#include "db/ConnectionString.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>

namespace tv {

// One open connection and the statements prepared on it.
class PooledConnection {
public:
    PooledConnection(const ConnectionTarget& target, const QString& connectionName);
    ~PooledConnection();
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;

    bool open(QString* errorText);
    QSqlDatabase database() const;
    DatabaseProvider provider() const { return target_.provider; }
    const ConnectionTarget& target() const { return target_; }

    // A prepared statement for the SQL text, reused while nobody else holds it;
    // nullptr and the error text when it cannot be prepared.
    QSqlQuery* acquireStatement(const QString& sql, QString* errorText);
    void releaseStatement(QSqlQuery* statement);

    int transactionDepth = 0;

private:
    struct Statement {
        QSqlQuery query;
        bool busy = false;
    };
    ConnectionTarget target_;
    QString name_;
    QHash<QString, std::shared_ptr<Statement>> statements_;
    QList<std::shared_ptr<Statement>> extra_; // second copies while the cached one is busy
};

class ConnectionPool {
public:
    // The calling thread's open connection for the string, opened on first use;
    // nullptr and the error text when it cannot be opened.
    static std::shared_ptr<PooledConnection> acquire(const QString& connectionString, QString* errorText);
    // Replaces the pooled connection by a newly opened one (after the server
    // dropped it); nullptr and the error text when it cannot be opened again.
    static std::shared_ptr<PooledConnection> reopen(const QString& connectionString, QString* errorText);
    // Opens a connection that is not pooled, for a one-off test; nullptr on failure.
    static std::unique_ptr<PooledConnection> openUnpooled(const QString& connectionString, QString* errorText);
    static std::unique_ptr<PooledConnection> openUnpooled(const ConnectionTarget& target, QString* errorText);

    // A connection of one caller alone: a spare this thread gave back for
    // the string when one is left and still answers, otherwise a new one.
    static std::shared_ptr<PooledConnection> openOwn(const QString& connectionString, QString* errorText);
    // Gives a caller's own connection back for the thread's next openOwn,
    // when it holds nothing of its caller's any more (no transaction, no
    // session lock, no result still read), an OwnConnectionReuse lives on
    // the thread and the thread keeps few spares; otherwise it is closed.
    static void giveBack(const QString& connectionString, std::shared_ptr<PooledConnection> connection);
};

// While one lives on a thread (a run working machine after machine), the own
// connections given back are kept for the next; when the last one ends, the
// thread's spares are closed, so an idle program holds none.
class OwnConnectionReuse {
public:
    OwnConnectionReuse();
    ~OwnConnectionReuse();
    OwnConnectionReuse(const OwnConnectionReuse&) = delete;
    OwnConnectionReuse& operator=(const OwnConnectionReuse&) = delete;
};

// Closes every pooled connection and every spare of the calling thread
// (results still held keep theirs until they are released).
void ClosePooledConnections();

} // namespace tv
