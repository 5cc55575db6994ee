/*
 * Hands out databases under names not used before: one counter numbers the SQLite files, the
 * PostgreSQL databases and the login roles alike. start() must run before a PostgreSQL database is
 * asked for; its failure is kept as a skip reason for the tests to show. systemDatabase() builds
 * on emptyDatabase() and adds the schema, and an empty string returned means failure.
 */
#include "TestDatabases.h"

#include "db/SqlSession.h"
#include "db/SystemSchema.h"

#include <QRegularExpression>

namespace tv::test {

void TestDatabases::start()
{
    if (started_)
        return;
    // Set before the attempt, so a failed start is not repeated and the first skip reason stays.
    started_ = true;
    QString error;
    pgAvailable_ = server_.start(&error);
    if (!pgAvailable_) {
        pgSkipReason_ = QStringLiteral("PostgreSQL tests skipped: ") + error;
        qWarning("%s", qPrintable(pgSkipReason_));
    }
}

void TestDatabases::addEngineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

QString TestDatabases::emptyDatabase(const QString& engine, QString* errorText)
{
    const int n = ++counter_;
    if (engine == QLatin1String("postgresql")) {
        const QString name = QStringLiteral("t%1").arg(n);
        if (!server_.createDatabase(name, errorText))
            return QString();
        return server_.connectionString(name);
    }
    // A zero-length file is an empty SQLite database.
    const QString path = folder_.filePath(QStringLiteral("db%1.db").arg(n));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return QString();
    }
    return QStringLiteral("Provider=SQLite;Data Source=") + path;
}

QString TestDatabases::systemDatabase(const QString& engine, QString* errorText)
{
    const QString cs = emptyDatabase(engine, errorText);
    if (cs.isEmpty())
        return QString();
    if (!CreateSystemDatabase(cs, QStringLiteral("Test Organisation"), errorText))
        return QString();
    return cs;
}

QString TestDatabases::limitedLogin(const QString& cs, int connectionLimit, QString* errorText)
{
    // Roles belong to the whole server, not to one database, so the name must differ between
    // databases too.
    const QString role = QStringLiteral("limited%1").arg(++counter_);
    SqlSession db(cs);
    for (const QString& sql :
         {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'limited' CONNECTION LIMIT %2").arg(role).arg(connectionLimit),
          QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO %1").arg(role),
          QStringLiteral("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO %1").arg(role)}) {
        if (!db.execDefinition(sql)) {
            if (errorText)
                *errorText = db.errorText();
            return QString();
        }
    }
    QString limited = cs;
    // Each pattern stops at the next semicolon, so the remaining parts of the string, such as the
    // database name, stay as they are.
    limited.replace(QRegularExpression(QStringLiteral("User ID=[^;]*")), QStringLiteral("User ID=") + role);
    limited.replace(QRegularExpression(QStringLiteral("Password=[^;]*")), QStringLiteral("Password=limited"));
    return limited;
}

} // namespace tv::test
