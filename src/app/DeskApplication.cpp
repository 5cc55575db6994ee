#include "app/DeskApplication.h"

#include <exception>

namespace tv {

DeskApplication::DeskApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool DeskApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportUnhandled(QString::fromUtf8(e.what()));
    } catch (...) {
        reportUnhandled(QStringLiteral("Unknown exception"));
    }
    return false;
}

void DeskApplication::reportUnhandled(const QString& message)
{
    // An error raised while the error box itself is up is not reported again.
    if (m_reporting || !m_handler)
        return;
    m_reporting = true;
    try {
        m_handler(message);
    } catch (...) {
    }
    m_reporting = false;
}

} // namespace tv
