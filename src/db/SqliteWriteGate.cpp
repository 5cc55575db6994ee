#include "db/SqliteWriteGate.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>

#include <memory>

namespace tv {

namespace {

// One gate per file, by its real path (a link reaches the same file); the
// gates live as long as the process.
QRecursiveMutex* gateOf(const QString& fileName)
{
    static QMutex guard;
    static QHash<QString, std::shared_ptr<QRecursiveMutex>> gates;
    const QString canonical = QFileInfo(fileName).canonicalFilePath();
    const QString key = canonical.isEmpty() ? fileName : canonical;
    const QMutexLocker locker(&guard);
    std::shared_ptr<QRecursiveMutex>& gate = gates[key];
    if (!gate)
        gate = std::make_shared<QRecursiveMutex>();
    return gate.get();
}

} // namespace

bool SqliteWriteGate::enter(const QString& fileName, int waitMs)
{
    if (mutex_)
        return true;
    QRecursiveMutex* gate = gateOf(fileName);
    if (!gate->tryLock(waitMs))
        return false;
    mutex_ = gate;
    return true;
}

void SqliteWriteGate::leave()
{
    if (!mutex_)
        return;
    mutex_->unlock();
    mutex_ = nullptr;
}

} // namespace tv
