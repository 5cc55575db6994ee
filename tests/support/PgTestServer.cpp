/*
 * Runs a private PostgreSQL server through its command-line tools. start() finds the binaries,
 * makes a temporary folder, runs initdb there, picks a port, launches the server and creates the
 * test database. The later steps rest on members set by the earlier ones: run() needs bin_,
 * folder_ and asRoot_, while startServer() and createDatabase() need port_. When the tests run as
 * root, the folder is handed to an unprivileged user and the tools run as that user.
 */
#include "PgTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QVersionNumber>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::test {

namespace {

// Looked up and switched to only when the tests run as root; the account must exist then.
const char* const kUnprivilegedUser = "nobody";

int freeLoopbackPort()
{
    // Port 0 lets the system choose a free port. The listener is closed again so that PostgreSQL
    // can bind the number; 0 comes back when listening fails.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = server.serverPort();
    server.close();
    return port;
}

bool chownTree(const QString& path, uid_t uid, gid_t gid)
{
    if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0)
        return false;
    QDir dir(path);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // isDir() follows links, so without the isSymLink() test a link to a folder would lead the
        // recursion out of the tree.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!chownTree(entry.filePath(), uid, gid))
                return false;
        } else if (::chown(QFile::encodeName(entry.filePath()).constData(), uid, gid) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

PgTestServer::PgTestServer() = default;

PgTestServer::~PgTestServer()
{
    // Must come before the members are destroyed: folder_ deletes the data directory that the
    // server is still using.
    stop();
}

QString PgTestServer::binaryFolder()
{
    QString best;
    QVersionNumber bestVersion;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        if (!QFile::exists(bin + QStringLiteral("/initdb")) || !QFile::exists(bin + QStringLiteral("/pg_ctl")))
            continue;
        // Compared as versions, not as text: "9.6" sorts after "16" as text, yet 16 wins here. The
        // isEmpty() test accepts the first usable folder even when its name is no version number.
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (best.isEmpty() || number > bestVersion) {
            best = bin;
            bestVersion = number;
        }
    }
    if (!best.isEmpty())
        return best;
    // Reached only when no versioned folder holds both programs.
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (!initdb.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("pg_ctl")).isEmpty())
        return QFileInfo(initdb).absolutePath();
    return QString();
}

bool PgTestServer::run(const QStringList& command, QString* output)
{
    QStringList full = command;
    // The first element is a bare program name: "initdb" becomes
    // "/usr/lib/postgresql/16/bin/initdb" when bin_ is the folder of version 16. As root, "runuser
    // -u nobody --" goes in front, and the "--" keeps runuser from reading the tool's own options.
    full[0] = bin_ + QLatin1Char('/') + full[0];
    if (asRoot_)
        full = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QString::fromLatin1(kUnprivilegedUser),
                           QStringLiteral("--")}
               + full;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The working directory and HOME point into the folder that the unprivileged user owns, as
    // root's own may be closed to it.
    process.setWorkingDirectory(folder_->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), folder_->path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.start(full.first(), full.mid(1));
    const bool finished = process.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // A tool that cannot start, runs past two minutes, crashes or returns a nonzero code counts as
    // failed.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PgTestServer::start(QString* errorText)
{
    auto fail = [&](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    bin_ = binaryFolder();
    if (bin_.isEmpty())
        return fail(
            QStringLiteral("PostgreSQL server binaries (initdb, pg_ctl) not found under /usr/lib/postgresql/*/bin "
                           "or on PATH; install the postgresql package to run the PostgreSQL tests."));
    folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tv-pg-XXXXXX"));
    if (!folder_->isValid())
        return fail(QStringLiteral("Cannot create a temporary folder for the PostgreSQL server."));
    asRoot_ = ::geteuid() == 0;

    // Base 36 gives only digits and lower-case letters, so the password has no semicolon or quote
    // that could break up the connection string.
    password_ = QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral("Pw");
    const QString pwFile = folder_->filePath(QStringLiteral("pw.txt"));
    {
        // The inner scope closes the file, so its content is written out before initdb reads it.
        QFile file(pwFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(password_.toUtf8() + '\n') < 0)
            return fail(QStringLiteral("Cannot write the password file."));
    }
    if (asRoot_) {
        // The server refuses to run as root: the folder goes to an unprivileged user.
        const passwd* user = ::getpwnam(kUnprivilegedUser);
        if (!user)
            return fail(QStringLiteral("Running as root but there is no user \"nobody\" to run PostgreSQL as."));
        // Done after the password file is written, so that the file changes owner too and initdb
        // can read it as "nobody".
        if (!chownTree(folder_->path(), user->pw_uid, user->pw_gid))
            return fail(QStringLiteral("Cannot hand the temporary folder to user \"nobody\"."));
    }
    QString output;
    if (!run({QStringLiteral("initdb"), QStringLiteral("-D"), folder_->filePath(QStringLiteral("data")),
              QStringLiteral("-U"), userName(), QStringLiteral("--pwfile=") + pwFile,
              QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--encoding=UTF8"), QStringLiteral("--no-locale"),
              QStringLiteral("--no-sync")},
             &output))
        return fail(QStringLiteral("initdb failed: ") + output);
    QFile::remove(pwFile);
    // Kept in port_, which is why a restart comes back on the same port.
    port_ = freeLoopbackPort();
    if (port_ == 0)
        return fail(QStringLiteral("No free loopback port for the PostgreSQL server."));
    if (!startServer(errorText))
        return false;
    return createDatabase(databaseName(), errorText);
}

bool PgTestServer::startServer(QString* errorText)
{
    // The socket goes into the temporary folder, where the server's user can write. Turning off
    // fsync and full_page_writes gives up protection against a system crash for speed, which suits
    // data that is thrown away.
    const QString options = QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -c unix_socket_directories=%2 "
                                           "-c fsync=off -c full_page_writes=off")
                                .arg(port_)
                                .arg(folder_->path());
    QString output;
    // With -w, pg_ctl returns only once the server is ready or its 60 seconds are over, well
    // inside the limit of run().
    if (!run({QStringLiteral("pg_ctl"), QStringLiteral("-D"), folder_->filePath(QStringLiteral("data")),
              QStringLiteral("-l"), folder_->filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
              QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")},
             &output)) {
        // The server writes its own messages to this log, so the cause of a failed start is often
        // here and not in pg_ctl's output.
        QFile log(folder_->filePath(QStringLiteral("server.log")));
        const QString logText = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
        if (errorText)
            *errorText = QStringLiteral("pg_ctl start failed: ") + output + logText;
        return false;
    }
    running_ = true;
    return true;
}

bool PgTestServer::restart(QString* errorText)
{
    if (!folder_)
        return false;
    stop();
    return startServer(errorText);
}

void PgTestServer::stop()
{
    if (!running_)
        return;
    // Immediate mode cuts connections without a clean shutdown, so the next start goes through
    // recovery. Waiting with -w lets restart() reuse the port and data directory.
    run({QStringLiteral("pg_ctl"), QStringLiteral("-D"), folder_->filePath(QStringLiteral("data")),
         QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
        nullptr);
    running_ = false;
}

QString PgTestServer::connectionString(const QString& database) const
{
    // The first arg() fills %1 with the port; the second fills the other three in one pass, so a
    // percent sign in a value is not taken for a placeholder.
    return QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=%1;Database=%2;User ID=%3;Password=%4")
        .arg(port_)
        .arg(database.isEmpty() ? databaseName() : database, userName(), password_);
}

bool PgTestServer::createDatabase(const QString& name, QString* errorText)
{
    const QString connectionName = QStringLiteral("tv_pgtestserver_admin");
    bool ok = false;
    {
        // The handle and the query must be gone before removeDatabase(), or Qt warns that the
        // connection is still in use; hence the inner scope.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port_);
        // Connects to the "postgres" database that initdb creates, since the new one does not
        // exist yet.
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(userName());
        db.setPassword(password_);
        if (!db.open()) {
            if (errorText)
                *errorText = QStringLiteral("Cannot connect to the test server: ") + db.lastError().text();
        } else {
            QSqlQuery query(db);
            // The quotes keep capitals in the name; a name already taken fails with the server's
            // error text.
            ok = query.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
            if (!ok && errorText)
                *errorText = query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return ok;
}

} // namespace tv::test
