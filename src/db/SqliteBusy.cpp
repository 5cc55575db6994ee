/*
 * Recognises SQLite's lock errors and looks up who holds the file through Linux's /proc. The file
 * name is turned into device and inode numbers, these are searched for in the kernel's lock table,
 * and the process number found there leads to the program's name. Each step that fails yields less
 * detail rather than an error, down to "another program" in the final text.
 */
#include "db/SqliteBusy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tv {

bool IsSqliteBusy(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6")
           || error.text().contains(QLatin1String("database is locked"), Qt::CaseInsensitive);
}

QString SqliteLockHolder(const QString& fileName)
{
    struct stat info {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return QString();
    // /proc/locks names a file as MAJOR:MINOR:INODE (device numbers in hex).
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(info.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(info.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(quint64(info.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    qint64 holder = 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "1: POSIX ADVISORY WRITE 1234 08:01:5678 0 EOF"; waiters carry "->".
        if (fields.size() < 6 || fields.contains("->") || QString::fromLatin1(fields.at(5)) != file)
            continue;
        // A reader's number is kept while the search goes on, and serves as the answer if no
        // writer follows.
        holder = fields.at(4).toLongLong();
        if (fields.at(3) == "WRITE")
            break; // the writer is the one others wait for
    }
    // No match leaves 0, and locks without an owning process are listed with -1.
    if (holder <= 0)
        return QString();
    if (holder == QCoreApplication::applicationPid())
        return QStringLiteral("this program");
    // The process may have ended since the table was read; then the number stands alone.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(holder));
    const QString program =
        comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
    QString who = QStringLiteral("process %1").arg(holder);
    if (!program.isEmpty())
        who += QLatin1Char(' ') + program;
    return who;
}

QString SqliteBusyText(const QString& fileName)
{
    const QString holder = SqliteLockHolder(fileName);
    const QString who = holder.isEmpty() ? QStringLiteral("another program") : holder;
    return QStringLiteral("The database file %1 is busy: %2 is writing to it. Try again when it has finished.")
        .arg(QDir::toNativeSeparators(fileName), who);
}

} // namespace tv
