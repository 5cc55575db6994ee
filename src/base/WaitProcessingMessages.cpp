/*
 * Handles pending events once, even for a wait of zero, then runs a local event loop until a timer
 * quits it. The elapsed clock has the last word: a loop that ends early is started again for the
 * remaining time.
 */
#include "base/WaitProcessingMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace tv {

void WaitProcessingMessages(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    while (clock.elapsed() < milliseconds) {
        const qint64 remaining = milliseconds - clock.elapsed();
        if (!QCoreApplication::instance()) {
            QEventLoop().processEvents(QEventLoop::AllEvents, static_cast<int>(remaining));
            continue;
        }
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(remaining), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace tv
