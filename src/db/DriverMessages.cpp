/*
 * Sorts the process's Qt messages: a database driver's text is appended with a time stamp to the
 * debug log, or dropped when no log is named, and the rest goes to the handler that was installed
 * before.
 */
#include "db/DriverMessages.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <mutex>

namespace tv {

namespace {

std::mutex g_mutex;
QString g_logFile;
QtMessageHandler g_previous = nullptr;

void routeMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // A fatal message is passed on even when a driver sent it.
    if (type == QtFatalMsg || !IsDriverMessage(context.category, text)) {
        if (g_previous)
            g_previous(type, context, text);
        return;
    }
    std::lock_guard lock(g_mutex);
    if (g_logFile.isEmpty())
        return;
    QFile log(g_logFile);
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write((QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + text).toUtf8() + '\n');
}

} // namespace

bool IsDriverMessage(const char* category, const QString& text)
{
    if (category && qstrncmp(category, "qt.sql", 6) == 0)
        return true;
    static const char* const prefixes[] = {"QSql", "QPSQL", "QSQLite", "QODBC", "Unable to free statement"};
    for (const char* prefix : prefixes)
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

void RouteDriverMessages(const QString& debugLogFile)
{
    std::lock_guard lock(g_mutex);
    g_logFile = debugLogFile;
    const QtMessageHandler previous = qInstallMessageHandler(routeMessage);
    // On a second call the previous handler is routeMessage itself; keeping it would make
    // forwarding call itself without end.
    if (previous != routeMessage)
        g_previous = previous;
}

} // namespace tv
