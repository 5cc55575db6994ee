#pragma once
// A throwaway PostgreSQL server for tests: initialised in a temporary folder,
// listening on a free loopback port with password authentication, removed again
// when the object is destroyed.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tv::test {

class PgTestServer {
public:
    PgTestServer();
    ~PgTestServer();
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

    // The folder of initdb/pg_ctl/postgres (highest version under
    // /usr/lib/postgresql/*/bin, or PATH); empty when not installed.
    static QString binaryFolder();

    // Initialises and starts the server and creates the test database.
    // False and the reason when it cannot (binaries missing: see binaryFolder()).
    bool start(QString* errorText);
    // Stops the server at once (connections are cut) and starts it again on the same port.
    bool restart(QString* errorText);
    void stop();
    bool isRunning() const { return running_; }

    int port() const { return port_; }
    QString userName() const { return QStringLiteral("tvtest"); }
    QString password() const { return password_; }
    QString databaseName() const { return QStringLiteral("tallyvane"); }
    // "Provider=PostgreSQL;Host=127.0.0.1;Port=..;Database=..;User ID=..;Password=.."
    QString connectionString(const QString& database = QString()) const;
    // Creates another empty database on the server.
    bool createDatabase(const QString& name, QString* errorText);

private:
    bool run(const QStringList& command, QString* output);
    bool startServer(QString* errorText);
    std::unique_ptr<QTemporaryDir> folder_;
    QString bin_;
    int port_ = 0;
    QString password_;
    bool running_ = false;
    bool asRoot_ = false;
};

} // namespace tv::test
