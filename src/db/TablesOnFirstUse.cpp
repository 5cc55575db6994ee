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
        std::lock_guard lock(mutex);
        if (ensured.contains(key))
            return true;
    }
    for (const QString& statement : statements)
        if (!session.execDefinition(statement)) {
            if (errorText)
                *errorText = session.errorText();
            return false;
        }
    std::lock_guard lock(mutex);
    ensured.insert(key);
    return true;
}

} // namespace tv
