/*
 * Hands out database connections from maps that belong to the calling thread. acquire shares one
 * connection per connection string; openOwn and giveBack pass exclusive ones through a second map
 * of spares, which fills only while an OwnConnectionReuse is alive on the thread; openUnpooled
 * stays outside both maps. Each PooledConnection owns one uniquely named Qt connection and caches
 * its prepared statements, which are borrowed with acquireStatement and returned with
 * releaseStatement.
 */
#include "db/ConnectionPool.h"

#include "db/SqliteBusy.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>

namespace tv {

namespace {

// Prepared statements kept per connection; past this many the idle ones go.
constexpr int kStatementCacheLimit = 200;

// Qt keeps connection names for the whole process, and addDatabase replaces an existing connection
// of the same name. The counter is therefore shared by all threads and atomic: tv_pool_1,
// tv_pool_2 and so on.
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("tv_pool_%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString errorText(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

// SQLite URI file name; '%', '?' and '#' would otherwise end or change the path.
QString sqliteUri(const ConnectionTarget& target)
{
    QString path = target.fileName;
    // '%' must be replaced first, or the '%' of "%3f" and "%23" would be escaped again. The name
    // "a#1%.db" becomes "a%231%25.db".
    path.replace(QLatin1Char('%'), QLatin1String("%25"));
    path.replace(QLatin1Char('?'), QLatin1String("%3f"));
    path.replace(QLatin1Char('#'), QLatin1String("%23"));
    // readOnly wins over createIfMissing, so a read-only target does not create a file.
    const QString mode = target.readOnly          ? QStringLiteral("ro")
                         : target.createIfMissing ? QStringLiteral("rwc")
                                                  : QStringLiteral("rw");
    return QStringLiteral("file:") + path + QStringLiteral("?mode=") + mode;
}

using PoolMap = QHash<QString, std::shared_ptr<PooledConnection>>;

// Qt allows an SQL connection to be used only in the thread that made it, hence one map per
// thread.
PoolMap& threadPool()
{
    thread_local PoolMap pool;
    return pool;
}

// Own connections given back, kept for the thread's next caller: opening a
// PostgreSQL connection (a server process and its authentication) costs
// far more than the statements a short-lived caller runs on it.
constexpr int kSparesPerString = 4;
using SpareMap = QHash<QString, std::vector<std::shared_ptr<PooledConnection>>>;

SpareMap& threadSpares()
{
    thread_local SpareMap spares;
    return spares;
}

// Number of OwnConnectionReuse objects alive on this thread; giveBack keeps spares only while it
// is above zero.
int& reuseDepth()
{
    thread_local int depth = 0;
    return depth;
}

// An SQLite file that cannot be opened is named in the text, with what is wrong with it.
QString sqliteFileText(const ConnectionTarget& target, const QString& driverText)
{
    if (target.provider != DatabaseProvider::SQLite)
        return driverText;
    const QString file = QDir::toNativeSeparators(target.fileName);
    const QFileInfo info(target.fileName);
    if (!info.exists())
        return QStringLiteral("The database file %1 does not exist.").arg(file);
    if (!info.isFile())
        return QStringLiteral("%1 is not a database file.").arg(file);
    return QStringLiteral("The database file %1 cannot be opened (%2).").arg(file, driverText);
}

} // namespace

PooledConnection::PooledConnection(const ConnectionTarget& target, const QString& connectionName)
    : target_(target), name_(connectionName)
{}

PooledConnection::~PooledConnection()
{
    // Statements go before the connection they were prepared on, as removeDatabase expects no
    // query to be left.
    statements_.clear();
    extra_.clear();
    if (QSqlDatabase::contains(name_)) {
        {
            // The inner block ends the life of `db` before removeDatabase, which expects no handle
            // in use. The false keeps Qt from opening a closed connection just to fetch it.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
}

// Registers the connection name even when opening fails; the destructor removes it, so a caller
// can simply drop the object after a false. errorTextOut may be null.
bool PooledConnection::open(QString* errorTextOut)
{
    QSqlDatabase db;
    switch (target_.provider) {
    case DatabaseProvider::SQLite:
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        // The URI form with mode=rw refuses a missing file instead of creating it.
        db.setDatabaseName(sqliteUri(target_));
        // QSQLITE_OPEN_URI has SQLite read the name as a URI, which the mode= part and the escapes
        // depend on.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(target_.busyTimeoutMs)
                             + (target_.readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
        break;
    case DatabaseProvider::PostgreSQL:
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        db.setHostName(target_.host);
        db.setPort(target_.port);
        db.setDatabaseName(target_.database);
        db.setUserName(target_.userName);
        db.setPassword(target_.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(target_.connectTimeoutSeconds));
        break;
    case DatabaseProvider::ODBC:
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
        db.setDatabaseName(target_.odbcConnectionString);
        break;
    }
    if (!db.isValid()) {
        if (errorTextOut)
            *errorTextOut = QStringLiteral("The database driver for this provider is not available.");
        return false;
    }
    if (!db.open()) {
        if (errorTextOut)
            *errorTextOut = sqliteFileText(target_, errorText(db.lastError()));
        return false;
    }
    if (target_.provider == DatabaseProvider::SQLite) {
        // Opening does not read the file; reading the schema tells a database
        // from any other file.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            if (errorTextOut)
                *errorTextOut =
                    IsSqliteBusy(probe.lastError())
                        ? SqliteBusyText(target_.fileName)
                        : QStringLiteral("The file %1 is not a database the desk can read (%2).")
                              .arg(QDir::toNativeSeparators(target_.fileName), errorText(probe.lastError()));
            // Assigning an empty query releases the probe's statement, so that nothing holds the
            // connection when it is closed.
            probe = QSqlQuery();
            db.close();
            return false;
        }
    }
    return true;
}

QSqlDatabase PooledConnection::database() const
{
    // Gives a handle without opening anything. It must not outlive this object, whose destructor
    // removes the name.
    return QSqlDatabase::database(name_, false);
}

// Lends a statement prepared for exactly this text, to be given back through releaseStatement.
// When the cached one is busy, as when the same SQL runs inside a loop over its own rows, a second
// one is prepared and kept in extra_. Statements sit behind shared pointers, so the returned
// address stays valid while the containers grow. Null means that preparing failed.
QSqlQuery* PooledConnection::acquireStatement(const QString& sql, QString* errorTextOut)
{
    auto found = statements_.find(sql);
    if (found != statements_.end() && !found.value()->busy) {
        found.value()->busy = true;
        return &found.value()->query;
    }
    auto statement = std::make_shared<Statement>();
    statement->query = QSqlQuery(database());
    // SQLite reads rows one by one; PostgreSQL results come whole, so that the
    // connection stays free for the next statement while rows are read.
    statement->query.setForwardOnly(target_.provider == DatabaseProvider::SQLite);
    if (!statement->query.prepare(sql)) {
        if (errorTextOut)
            *errorTextOut = errorText(statement->query.lastError());
        return nullptr;
    }
    statement->busy = true;
    if (found != statements_.end()) {
        extra_.append(statement);
    } else {
        // Busy statements must survive, since callers hold pointers into them. With all 200 busy
        // nothing is erased and the cache grows past the limit.
        if (statements_.size() >= kStatementCacheLimit) {
            for (auto it = statements_.begin(); it != statements_.end();)
                it = it.value()->busy ? std::next(it) : statements_.erase(it);
        }
        statements_.insert(sql, statement);
    }
    return &statement->query;
}

void PooledConnection::releaseStatement(QSqlQuery* statement)
{
    if (!statement)
        return;
    // Removing an extra statement destroys the query the pointer refers to, so the method returns
    // before finish could touch it.
    for (qsizetype i = 0; i < extra_.size(); ++i) {
        if (&extra_.at(i)->query == statement) {
            extra_.removeAt(i);
            return;
        }
    }
    // finish frees the result but keeps the statement prepared, so the next acquireStatement with
    // this text can run it without preparing again.
    statement->finish();
    for (auto& cached : statements_) {
        if (&cached->query == statement) {
            cached->busy = false;
            return;
        }
    }
}

// A pooled connection is returned without testing it, unlike in openOwn; reopen is the way to
// replace one that has gone bad.
std::shared_ptr<PooledConnection> ConnectionPool::acquire(const QString& connectionString, QString* errorTextOut)
{
    PoolMap& pool = threadPool();
    const auto found = pool.constFind(connectionString);
    if (found != pool.constEnd())
        return found.value();
    return reopen(connectionString, errorTextOut);
}

std::shared_ptr<PooledConnection> ConnectionPool::reopen(const QString& connectionString, QString* errorTextOut)
{
    PoolMap& pool = threadPool();
    // The old entry goes first, so a failed attempt leaves nothing stale and the next acquire
    // tries again. Anyone still holding the old connection keeps it alive until they let go.
    pool.remove(connectionString);
    const auto target = ResolveConnectionString(connectionString, errorTextOut);
    if (!target)
        return nullptr;
    auto connection = std::make_shared<PooledConnection>(*target, nextConnectionName());
    if (!connection->open(errorTextOut))
        return nullptr;
    pool.insert(connectionString, connection);
    return connection;
}

// The caller is the sole owner, and the connection closes with the returned pointer.
std::unique_ptr<PooledConnection> ConnectionPool::openUnpooled(const QString& connectionString, QString* errorTextOut)
{
    const auto target = ResolveConnectionString(connectionString, errorTextOut);
    if (!target)
        return nullptr;
    return openUnpooled(*target, errorTextOut);
}

std::unique_ptr<PooledConnection> ConnectionPool::openUnpooled(const ConnectionTarget& target, QString* errorTextOut)
{
    auto connection = std::make_unique<PooledConnection>(target, nextConnectionName());
    if (!connection->open(errorTextOut))
        return nullptr;
    return connection;
}

std::shared_ptr<PooledConnection> ConnectionPool::openOwn(const QString& connectionString, QString* errorTextOut)
{
    const auto found = threadSpares().find(connectionString);
    while (found != threadSpares().end() && !found.value().empty()) {
        // `spare` is declared before `probe`, so the probe is destroyed first and a failed
        // connection is closed with no query left on it. The loop then tries the next spare and
        // opens a new connection when none is left.
        std::shared_ptr<PooledConnection> spare = std::move(found.value().back());
        found.value().pop_back();
        // A spare the server dropped while it waited is closed, not handed out.
        QSqlQuery probe(spare->database());
        if (probe.exec(QStringLiteral("SELECT 1")))
            return spare;
    }
    return openUnpooled(connectionString, errorTextOut);
}

// The caller must move its pointer in: a copy kept outside makes use_count 2 and the connection is
// not stored. One with an open transaction is refused too, because the next caller would continue
// inside it. A refused connection closes when its last holder lets go.
void ConnectionPool::giveBack(const QString& connectionString, std::shared_ptr<PooledConnection> connection)
{
    // Another holder (a result still being read) keeps it from being reused.
    if (!connection || connection.use_count() != 1 || connection->transactionDepth != 0 || reuseDepth() == 0)
        return;
    // Spares are kept per connection string; with four waiting, a fifth is closed on return.
    auto& spares = threadSpares()[connectionString];
    if (int(spares.size()) < kSparesPerString)
        spares.push_back(std::move(connection));
}

OwnConnectionReuse::OwnConnectionReuse()
{
    ++reuseDepth();
}

// Scopes may nest: an inner one takes the depth from 1 to 2 and back, and the spares are closed
// only when the outermost brings it to 0. The object must end on the thread that created it, as
// the depth is counted per thread.
OwnConnectionReuse::~OwnConnectionReuse()
{
    if (--reuseDepth() == 0)
        threadSpares().clear();
}

// Reaches only the calling thread's maps. A pooled connection that someone still holds stays open
// until that holder drops it.
void ClosePooledConnections()
{
    threadPool().clear();
    threadSpares().clear();
}

} // namespace tv
