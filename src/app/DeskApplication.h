#pragma once
// The application object of the desk. Every event passes through notify(), so
// an exception that no other code handled is caught here and handed to the
// unexpected-error handler instead of ending the program.

#include <QApplication>

#include <functional>

namespace tv {

class DeskApplication : public QApplication {
    Q_OBJECT
public:
    DeskApplication(int& argc, char** argv);

    using ExceptionHandler = std::function<void(const QString& message)>;
    void setExceptionHandler(ExceptionHandler handler) { m_handler = std::move(handler); }

    bool notify(QObject* receiver, QEvent* event) override;

    // Hands an exception message to the handler (also used by code that catches
    // exceptions itself outside of event delivery).
    void reportUnhandled(const QString& message);

private:
    ExceptionHandler m_handler;
    bool m_reporting = false;
};

} // namespace tv
