#pragma once
// The one way the program runs SQL: statements with '?' placeholders and bound
// values, over the pooled connection of a connection string.

#include "db/SqlResult.h"
#include "db/SqliteWriteGate.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace tv {

class SqlSession {
public:
    // Opens (or reuses) the pooled connection; check isOpen()/errorText().
    explicit SqlSession(const QString& connectionString);
    // A connection of this session alone, never shared and never opened
    // again behind the caller's back: what lives as long as the connection
    // (a session lock) is lost with it, and the next statement fails.
    // An own connection may be one an earlier owner gave back on this thread.
    struct OwnConnection {};
    SqlSession(const QString& connectionString, OwnConnection);
    ~SqlSession();
    SqlSession(const SqlSession&) = delete;
    SqlSession& operator=(const SqlSession&) = delete;

    bool isOpen() const { return connection_ != nullptr; }
    const QString& errorText() const { return error_; }
    DatabaseProvider provider() const;

    // Runs one statement; values replace the '?' placeholders in order. A
    // connection the server dropped is opened again once, outside transactions.
    SqlResult exec(const QString& sql, const QVariantList& params = {});
    // Runs an INSERT into a table whose key is the auto-number column ID and
    // returns the new ID; -1 and errorText() on failure.
    qint64 insert(const QString& sql, const QVariantList& params = {});

    // Runs a schema statement (CREATE ...) that takes no values and cannot be
    // prepared on every engine; false and errorText() on failure.
    bool execDefinition(const QString& sql);

    // PostgreSQL only: COPY ... FROM STDIN with `data` in COPY's text format
    // (db/PgCopy.h); false and errorText() on failure.
    bool copyIn(const QString& copyStatement, const QByteArray& data);

    // A transaction on this connection; a session destroyed inside one rolls it back.
    // On SQLite the transaction holds the file's write lock from its start,
    // and the writers of this process take their turns for it in line.
    bool begin();
    bool commit();
    bool rollback();

    // An own connection that holds nothing of this session's any more (its
    // session locks released, no transaction open) is kept for the thread's
    // next own connection; the session is closed after it.
    void giveBackConnection();

private:
    bool fail(const QString& text);
    // SQLite: waits for this process's turn to write the file; false (and
    // the busy text) when it did not come.
    bool enterWriteGate(SqliteWriteGate& gate);
    QString connectionString_;
    std::shared_ptr<PooledConnection> connection_;
    QString error_;
    bool inTransaction_ = false;
    bool ownConnection_ = false;
    SqliteWriteGate transactionGate_;
};

} // namespace tv
