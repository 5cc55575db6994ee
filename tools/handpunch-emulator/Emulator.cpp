/*
 * Keeps a list of emulated terminals and, while running, a second list with one endpoint per
 * terminal in the same order, so one index serves both. Terminals come from a JSON state file or
 * are added one at a time. Starting builds a TCP or line endpoint from each terminal's transport
 * settings, and stopping discards the endpoints but keeps the terminals and their state. The
 * queries about ports, devices and connections read the endpoint list and so need a successful
 * start first.
 */
#include "Emulator.h"

#include "LineEndpoint.h"
#include "TcpEndpoint.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace tv::emu {

Emulator::Emulator() = default;

Emulator::~Emulator()
{
    stop();
}

bool Emulator::load(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1 is not a state file: %2").arg(path, parse.errorString());
        return false;
    }
    // Up to here a failure leaves the present terminals as they were. From here they are gone, and
    // a bad entry keeps just those read before it. An object without a "terminals" array loads as
    // an empty network.
    m_terminals.clear();
    for (const auto& v : doc.object().value(QStringLiteral("terminals")).toArray()) {
        auto t = std::make_unique<EmulatedTerminal>();
        if (!t->fromJson(v.toObject(), error))
            return false;
        m_terminals.push_back(std::move(t));
    }
    return true;
}

bool Emulator::save(const QString& path, QString* error) const
{
    QJsonArray terminals;
    for (const auto& t : m_terminals)
        terminals.append(t->toJson());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    f.write(QJsonDocument(QJsonObject{{QStringLiteral("terminals"), terminals}}).toJson());
    // QSaveFile replaces the old file only on commit, which also reports earlier write errors, so
    // a failed save leaves the previous state file intact.
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

EmulatedTerminal& Emulator::addTerminal()
{
    // Every terminal has its own serial number, as real ones do.
    m_terminals.push_back(std::make_unique<EmulatedTerminal>());
    // The size already counts the new terminal: the first gets 100001, the third 100003.
    m_terminals.back()->setSerialNumber(100000 + uint32_t(m_terminals.size()));
    return *m_terminals.back();
}

bool Emulator::start(QString* error)
{
    stop();
    for (const auto& t : m_terminals) {
        const TransportConfig config = t->transport();
        std::unique_ptr<Endpoint> e;
        if (config.kind == TransportKind::Tcp)
            e = std::make_unique<TcpEndpoint>(*t, config);
        else
            e = std::make_unique<LineEndpoint>(*t, config);
        if (!e->start(error)) {
            stop();
            return false;
        }
        // Added only once started, so the stop() on failure ends the earlier endpoints while the
        // failed one is destroyed on return.
        m_endpoints.push_back(std::move(e));
    }
    return true;
}

void Emulator::stop()
{
    for (auto& e : m_endpoints)
        e->requestStop();
    for (auto& e : m_endpoints)
        e->stop();
    m_endpoints.clear();
}

QStringList Emulator::describe() const
{
    QStringList lines;
    for (std::size_t i = 0; i < m_terminals.size(); ++i) {
        const auto& t = *m_terminals[i];
        QString where;
        // Without a running endpoint the configured address is shown, so a port left to the system
        // appears as 0.
        if (i < m_endpoints.size()) {
            where = m_endpoints[i]->address();
        } else {
            const TransportConfig c = t.transport();
            where = c.kind == TransportKind::Tcp
                        ? QStringLiteral("tcp 127.0.0.1:%1").arg(c.tcpPort)
                        : (c.kind == TransportKind::Modem ? QStringLiteral("modem ") : QStringLiteral("serial "))
                              + (c.device.isEmpty() ? QStringLiteral("(new pseudo-terminal)") : c.device);
        }
        lines << QStringLiteral("%1: %2 on %3, reader %4, %5 users, %6 punches (%7)")
                     .arg(i + 1)
                     .arg(t.modelName(), where)
                     .arg(t.readerId())
                     .arg(t.userCount())
                     .arg(t.punchCount())
                     .arg(t.name());
    }
    return lines;
}

int Emulator::tcpPort(int index) const
{
    // at() throws std::out_of_range for a bad index or before start; a line endpoint fails the
    // cast and gives 0.
    const auto* e = dynamic_cast<const TcpEndpoint*>(m_endpoints.at(std::size_t(index)).get());
    return e ? e->port() : 0;
}

int Emulator::openConnections(int index) const
{
    const auto* e = dynamic_cast<const TcpEndpoint*>(m_endpoints.at(std::size_t(index)).get());
    return e ? e->openConnections() : 0;
}

QString Emulator::devicePath(int index) const
{
    const auto* e = dynamic_cast<const LineEndpoint*>(m_endpoints.at(std::size_t(index)).get());
    return e ? e->devicePath() : QString();
}

QStringList Emulator::modemLog(int index) const
{
    const auto* e = dynamic_cast<const LineEndpoint*>(m_endpoints.at(std::size_t(index)).get());
    return e ? e->modemLog() : QStringList();
}

bool Emulator::takeChanges()
{
    bool changed = false;
    for (auto& t : m_terminals)
        changed = t->changedSinceSave() || changed;
    return changed;
}

} // namespace tv::emu
