/*
 * Runs the statements of a table set through the given session and remembers, for the life of the
 * process, each set and connection string that succeeded.
 */
#include "db/TablesOnFirstUse.h"

#include <QSet>

#include <mutex>

namespace tv {

bool EnsureTablesOnce(SqlSession& session, const QString& connectionString, const QString& tableSet,
                      const QStringList& statements, QString* errorText)
{
    static std::mutex mutex;
    static QSet<QString> ensured;
    const QString key = tableSet + QLatin1Char('\n') + connectionString;
    {
        // The lock covers the lookup only, not the database work, so two threads may both get past
        // it and run the statements.
        std::lock_guard lock(mutex);
        if (ensured.contains(key))
            return true;
    }
    // The server's notices that a table is there already are not wanted on
    // every command's standard error.
    const bool pg = session.provider() == DatabaseProvider::PostgreSQL;
    // SET LOCAL lasts until the transaction ends, so it needs begin() first and leaves the
    // session's own setting alone.
    if (pg
        && (!session.begin() || !session.execDefinition(QStringLiteral("SET LOCAL client_min_messages TO warning")))) {
        if (errorText)
            *errorText = session.errorText();
        return false;
    }
    for (const QString& statement : statements)
        if (!session.execDefinition(statement)) {
            if (errorText)
                *errorText = session.errorText();
            if (pg)
                session.rollback();
            return false;
        }
    if (pg && !session.commit()) {
        if (errorText)
            *errorText = session.errorText();
        return false;
    }
    std::lock_guard lock(mutex);
    // Reached only on success; after a failure the next call tries again.
    ensured.insert(key);
    return true;
}

} // namespace tv
