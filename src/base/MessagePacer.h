#pragma once
// Lets pending events run from a long loop at most once per interval, so the
// windows keep painting and Cancel buttons keep working while the loop does
// not spend its time in the event loop (which costs far more than one step
// of an import or a list load).

#include <QElapsedTimer>
#include <QEventLoop>

namespace tv {

class MessagePacer {
public:
    static constexpr int DefaultIntervalMs = 25;

    explicit MessagePacer(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents,
                          int intervalMs = DefaultIntervalMs)
        : m_flags(flags), m_intervalMs(intervalMs)
    {}

    // The next letRun() runs the events whatever the time.
    void restart() { m_timer.invalidate(); }
    // Whether the interval has passed since the events last ran: the next
    // letRun() will run them.
    bool due() const { return !m_timer.isValid() || m_timer.elapsed() >= m_intervalMs; }
    // Runs the pending events when the interval has passed since they last
    // ran; true when it did.
    bool letRun();

private:
    QElapsedTimer m_timer;
    QEventLoop::ProcessEventsFlags m_flags;
    int m_intervalMs;
};

} // namespace tv
