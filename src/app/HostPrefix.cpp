/*
 * Derives the default host prefix from the first IPv4 address that this computer's own name
 * resolves to.
 */
#include "app/HostPrefix.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QStringList>

namespace tv {

QString HostPrefixFromAddress(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return address;
    return parts.mid(0, 3).join(QLatin1Char('.')) + QStringLiteral(".?");
}

QString ComputeDefaultHostPrefix()
{
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty())
        return QString();
    // Blocks until the lookup is answered, so the caller waits for it.
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return QString();
    // IPv6 addresses are passed over, as they have no four dotted parts.
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return HostPrefixFromAddress(address.toString());
    }
    return QString();
}

} // namespace tv
