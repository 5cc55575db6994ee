#pragma once
// Fresh system databases for data-driven tests on both engines: an SQLite file
// in a temporary folder, and a database on a throwaway PostgreSQL server.

#include "PgTestServer.h"

#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace tv::test {

class TestDatabases {
public:
    // Starts the PostgreSQL server (once); its failure only skips PostgreSQL rows.
    void start();
    // Adds the rows "sqlite" and "postgresql" with a column "engine".
    static void addEngineRows();
    bool postgresAvailable() const { return pgAvailable_; }
    const QString& postgresSkipReason() const { return pgSkipReason_; }
    PgTestServer& server() { return server_; }
    QString folder() const { return folder_.path(); }

    // A new, empty database (no schema) for the engine; empty on failure.
    QString emptyDatabase(const QString& engine, QString* errorText);
    // A new system database with the schema and the SystemSettings row.
    QString systemDatabase(const QString& engine, QString* errorText);
    // PostgreSQL: the connection string of a new login to the database of
    // `cs` that the server lets have at most `connectionLimit` connections.
    QString limitedLogin(const QString& cs, int connectionLimit, QString* errorText);

private:
    QTemporaryDir folder_;
    PgTestServer server_;
    bool started_ = false;
    bool pgAvailable_ = false;
    QString pgSkipReason_;
    int counter_ = 0;
};

} // namespace tv::test

// Fetches the row's engine and a fresh system database into `cs`, skipping
// PostgreSQL rows when no server could be started.
#define TV_SYSTEM_DATABASE(dbs, cs)                                                                                    \
    QFETCH(QString, engine);                                                                                           \
    if (engine == QLatin1String("postgresql") && !(dbs).postgresAvailable())                                           \
        QSKIP(qPrintable((dbs).postgresSkipReason()));                                                                 \
    QString cs;                                                                                                        \
    {                                                                                                                  \
        QString tvSetupError;                                                                                          \
        cs = (dbs).systemDatabase(engine, &tvSetupError);                                                              \
        QVERIFY2(!cs.isEmpty(), qPrintable(tvSetupError));                                                             \
    }
