/*
 * Restarts the timer after the events finish, so their running time is not counted.
 */
#include "base/MessagePacer.h"

#include <QCoreApplication>

namespace tv {

bool MessagePacer::letRun()
{
    if (!due())
        return false;
    QCoreApplication::processEvents(m_flags);
    m_timer.start();
    return true;
}

} // namespace tv
