/*
 * Keeps a second updater out through a lock file in the temp folder, which is named after a hash
 * of the updater's folder and held from acquire() until the object is destroyed.
 */
#include "updater/UpdaterInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace tv {

UpdaterInstance::UpdaterInstance(const QString& updaterPath)
{
    // Links are resolved, so different routes to one folder give one name. The result is empty for
    // a folder that does not exist, and then the path itself is hashed.
    const QString folder = QFileInfo(updaterPath).absoluteDir().canonicalPath();
    const QByteArray digest =
        QCryptographicHash::hash((folder.isEmpty() ? updaterPath : folder).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    m_path = QDir::temp().filePath(QStringLiteral("tallyvane-updater-") + QString::fromLatin1(digest)
                                   + QStringLiteral(".lock"));
}

UpdaterInstance::~UpdaterInstance() = default;

bool UpdaterInstance::acquire()
{
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
    if (m_lock->tryLock(0))
        return true;
    m_lock.reset();
    return false;
}

QString UpdaterInstance::alreadyRunningText()
{
    return QStringLiteral("The Online Update is already running: its window is open.");
}

} // namespace tv
