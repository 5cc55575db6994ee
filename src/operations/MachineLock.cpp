#include "operations/MachineLock.h"

#include "db/ConnectionString.h"
#include "db/SqlSession.h"
#include "db/TerminalAddress.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tv {

namespace {

// The advisory lock spaces (the first key) of machine rows (the machine ID is
// the second) and of terminal addresses (a hash of the address).
constexpr int kAdvisoryClass = 0x7476;
constexpr int kAddressClass = 0x7477;
const QString kApplicationTag = QStringLiteral("tallyvane");

std::mutex& heldMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<QString>& heldInProcess()
{
    static std::set<QString> held;
    return held;
}

QString programName()
{
    return QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                        : QStringLiteral("program");
}

QString hostName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("this computer") : name;
}

QString busyText(const QString& host, const QString& pid, const QString& program)
{
    const QString base = QStringLiteral("Machine is busy: another run is working on it");
    if (host.isEmpty() && pid.isEmpty())
        return base;
    QString who = host;
    if (!pid.isEmpty())
        who += (who.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("process ") + pid;
    if (!program.isEmpty())
        who += QLatin1Char(' ') + program;
    return base + QStringLiteral(" (") + who + QLatin1Char(')');
}

// What a holder writes into its lock file and its connection's application
// name (printable characters only): tag, host, process ID, program.
QString holderRecord()
{
    return QStringList{kApplicationTag, hostName(), QString::number(QCoreApplication::applicationPid()), programName()}
        .join(QLatin1Char('|'));
}

QString busyTextFromRecord(const QString& record)
{
    const QStringList parts = record.trimmed().split(QLatin1Char('|'));
    if (parts.size() < 4 || parts.at(0) != kApplicationTag)
        return busyText(QString(), QString(), QString());
    return busyText(parts.at(1), parts.at(2), parts.mid(3).join(QLatin1Char('|')));
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The database file's real path: every link and relative name of the file
// gives the same lock folder. A file with a second name (a hard link) could
// be reached through a folder of its own, so it is refused.
std::optional<QString> realDatabasePath(const QString& file, QString* why)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(file).constData(), resolved)) {
        *why = QStringLiteral("The machine lock cannot be taken: the database file %1 cannot be found (%2).")
                   .arg(file, systemError());
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(resolved, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        *why = QStringLiteral("The machine lock cannot be taken: the database file %1 is not a plain file with one "
                              "name (a hard link to it could be locked apart).")
                   .arg(file);
        return std::nullopt;
    }
    return QFile::decodeName(resolved);
}

// The lock of a terminal address: an advisory key and a file name from a hash of the address.
std::pair<int, QString> addressLockNames(const QString& address)
{
    const QByteArray hash = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256);
    const int key = int(uint32_t(uint8_t(hash[0])) << 24 | uint32_t(uint8_t(hash[1])) << 16
                        | uint32_t(uint8_t(hash[2])) << 8 | uint32_t(uint8_t(hash[3])));
    return {key, QStringLiteral("terminal-%1.lock").arg(QString::fromLatin1(hash.left(12).toHex()))};
}

} // namespace

MachineLock::MachineLock(const QString& connectionString, int machineId)
    : m_connectionString(connectionString), m_key{kAdvisoryClass, machineId,
                                                  QStringLiteral("machine-%1.lock").arg(machineId),
                                                  QStringLiteral("machine %1").arg(machineId)}
{
    take();
    if (!m_held)
        return;
    // Another row with the same address is the same terminal.
    TerminalAddress address;
    if (!ReadTerminalAddress(connectionString, machineId, &address, nullptr) || !address.complete())
        return; // no such row, or no address yet: nothing will reach a terminal
    const QString where = address.key();
    const auto [key, fileName] = addressLockNames(where);
    m_terminal.reset(
        new MachineLock(connectionString, Key{kAddressClass, key, fileName, QStringLiteral("terminal ") + where}));
    if (!m_terminal->held()) {
        m_failureText = m_terminal->failureText();
        release();
    }
}

MachineLock::MachineLock(const QString& connectionString, Key key)
    : m_connectionString(connectionString), m_key(std::move(key))
{
    take();
}

MachineLock::~MachineLock()
{
    release();
}

void MachineLock::take()
{
    QString error;
    const std::optional<ConnectionTarget> target = ResolveConnectionString(m_connectionString, &error);
    if (!target) {
        m_failureText = error;
        return;
    }
    // Within this process the lock is known by the database it is for.
    std::optional<QString> databaseFile;
    if (target->provider == DatabaseProvider::SQLite) {
        databaseFile = realDatabasePath(target->fileName, &m_failureText);
        if (!databaseFile)
            return;
    }
    const QString name = databaseFile.value_or(m_connectionString) + QLatin1Char('\n') + m_key.name;
    {
        std::lock_guard lock(heldMutex());
        if (!heldInProcess().insert(name).second) {
            m_failureText = busyText(hostName(), QString::number(QCoreApplication::applicationPid()), programName());
            return;
        }
    }
    m_inProcessName = name;
    if (databaseFile)
        m_held = lockFile(*databaseFile);
    else if (target->provider == DatabaseProvider::PostgreSQL)
        m_held = lockAdvisory();
    else
        m_held = true; // no shared lock on this engine; the process table still serves
    if (!m_held)
        release();
}

bool MachineLock::lockFile(const QString& databaseFile)
{
    const QString folder = databaseFile + QStringLiteral(".locks");
    const QByteArray folderPath = QFile::encodeName(folder);
    // The locks are as private as the database: the owner's group shares them
    // only when it shares the database file (a system database for several users).
    struct stat database {};
    const bool groupShared = ::stat(QFile::encodeName(databaseFile).constData(), &database) == 0
                             && (database.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (::mkdir(folderPath.constData(), groupShared ? 0770 : 0700) == 0)
        ::chmod(folderPath.constData(), groupShared ? 0770 : 0700);
    else if (errno != EEXIST) {
        m_failureText = QStringLiteral("Cannot make the machine lock folder %1: %2").arg(folder, systemError());
        return false;
    }
    // Neither the folder nor the file may be a link: the lock is written
    // where it belongs or not at all.
    const int dir = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        m_failureText = QStringLiteral("The machine lock folder %1 cannot be used: %2").arg(folder, systemError());
        return false;
    }
    const QByteArray name = m_key.fileName.toLatin1();
    const mode_t fileMode = groupShared ? 0660 : 0600;
    m_fd = ::openat(dir, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
    if (m_fd >= 0)
        ::fchmod(m_fd, fileMode);
    else if (errno == EEXIST)
        m_fd = ::openat(dir, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    const int openError = errno;
    ::close(dir);
    const QString file = folder + QLatin1Char('/') + QString::fromLatin1(name);
    if (m_fd < 0) {
        errno = openError;
        m_failureText = QStringLiteral("The machine lock file %1 cannot be used: %2").arg(file, systemError());
        return false;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        m_failureText = QStringLiteral("The machine lock file %1 is not a plain file of its own.").arg(file);
        return false;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            m_failureText = QStringLiteral("The machine lock file %1 cannot be locked: %2").arg(file, systemError());
            return false;
        }
        char buffer[512] = {};
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer - 1, 0);
        m_failureText = busyTextFromRecord(n > 0 ? QString::fromUtf8(buffer, n) : QString());
        return false;
    }
    const QByteArray record = holderRecord().toUtf8() + '\n';
    if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, record.constData(), size_t(record.size()), 0) < 0) {
        m_failureText = QStringLiteral("The machine lock file %1 cannot be written: %2").arg(file, systemError());
        return false;
    }
    return true;
}

bool MachineLock::lockAdvisory()
{
    m_session = std::make_unique<SqlSession>(m_connectionString, SqlSession::OwnConnection{});
    if (!m_session->isOpen()) {
        m_failureText = QStringLiteral("The machine lock cannot be checked: ") + m_session->errorText();
        return false;
    }
    // Who holds a lock is read from the holder's application name.
    m_session->exec(QStringLiteral("SELECT set_config('application_name', ?, false)"), {holderRecord().left(63)});
    SqlResult taken =
        m_session->exec(QStringLiteral("SELECT pg_try_advisory_lock(CAST(? AS integer), CAST(? AS integer))"),
                        {m_key.advisoryClass, m_key.advisoryId});
    if (!taken.ok() || !taken.next()) {
        m_failureText = QStringLiteral("The machine lock cannot be checked: ") + taken.errorText();
        return false;
    }
    if (taken.value(0).toBool())
        return true;
    taken.release();
    SqlResult holder = m_session->exec(
        QStringLiteral("SELECT a.application_name, a.client_addr FROM pg_locks l "
                       "JOIN pg_stat_activity a ON a.pid = l.pid "
                       "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 "
                       "AND CAST(l.classid AS bigint) = ? AND CAST(l.objid AS bigint) = ? "
                       "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())"),
        {m_key.advisoryClass, m_key.advisoryId});
    if (holder.ok() && holder.next()) {
        const QString record = holder.value(0).toString();
        m_failureText = record.startsWith(kApplicationTag) ? busyTextFromRecord(record)
                                                           : busyText(holder.value(1).toString(), QString(), QString());
    } else {
        m_failureText = busyText(QString(), QString(), QString());
    }
    return false;
}

bool MachineLock::stillHeld(QString* why)
{
    if (m_held && !m_lost) {
        QString reason;
        if (m_session) {
            SqlResult found =
                m_session->exec(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted "
                                               "AND pid = pg_backend_pid() AND objsubid = 2 "
                                               "AND CAST(classid AS bigint) = ? AND CAST(objid AS bigint) = ?"),
                                // pg_locks shows the keys unsigned; an address key may be negative.
                                {qint64(quint32(m_key.advisoryClass)), qint64(quint32(m_key.advisoryId))});
            if (!found.ok())
                reason = QStringLiteral("its database connection ended: ") + found.errorText();
            else if (!found.next() || found.value(0).toInt() != 1)
                reason = QStringLiteral("the database no longer holds it");
        } else if (m_fd >= 0) {
            struct stat info {};
            if (::fstat(m_fd, &info) != 0 || info.st_nlink == 0)
                reason = QStringLiteral("its lock file was removed");
        }
        if (!reason.isEmpty()) {
            m_lost = true;
            m_lostText = QStringLiteral("Stopped: the lock on this machine was lost (%1). Another run may be "
                                        "working on it now; run this machine again.")
                             .arg(reason);
        } else if (m_terminal && !m_terminal->stillHeld()) {
            m_lost = true;
            m_lostText = m_terminal->lostText();
        }
    }
    if (why && m_lost)
        *why = m_lostText;
    return m_held && !m_lost;
}

void MachineLock::release()
{
    m_terminal.reset();
    // A lost lock is not ours to give back: its connection is gone, and the
    // same lock may now be another run's.
    if (m_session && !m_lost) {
        // A connection that is known to hold no lock any more serves the
        // thread's next machine (a busy machine never took one).
        bool free = !m_held;
        if (m_held) {
            SqlResult unlocked =
                m_session->exec(QStringLiteral("SELECT pg_advisory_unlock(CAST(? AS integer), CAST(? AS integer))"),
                                {m_key.advisoryClass, m_key.advisoryId});
            free = unlocked.ok() && unlocked.next() && unlocked.value(0).toBool();
        }
        if (free)
            m_session->giveBackConnection();
    }
    m_session.reset();
    if (m_fd >= 0) {
        ::close(m_fd); // drops the flock; the record stays until the next holder writes its own
        m_fd = -1;
    }
    m_held = false;
    if (!m_inProcessName.isEmpty()) {
        std::lock_guard lock(heldMutex());
        heldInProcess().erase(m_inProcessName);
        m_inProcessName.clear();
    }
}

} // namespace tv
