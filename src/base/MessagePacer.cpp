#include "base/MessagePacer.h"

#include <QCoreApplication>

namespace tv {

bool MessagePacer::letRun()
{
    if (m_timer.isValid() && m_timer.elapsed() < m_intervalMs)
        return false;
    QCoreApplication::processEvents(m_flags);
    m_timer.start();
    return true;
}

} // namespace tv
