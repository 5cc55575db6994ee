/*
 * Turns the connection settings of a machine row into an address that can be compared, and finds
 * the machines that share one. key() joins the kind of connection, the place and the reader ID.
 * MachinesAtAddress narrows the rows by number in SQL and then compares keys in code, so the
 * cleaning of names and phone numbers has one definition.
 */
#include "db/TerminalAddress.h"

#include "db/ConnectionType.h"
#include "db/SqlSession.h"

namespace tv {

namespace {

constexpr int kMachineRow = -2; // Machine.AType of a machine

bool fail(QString* errorText, const QString& text)
{
    // The error text is optional; returning false lets callers fail in a single statement.
    if (errorText)
        *errorText = text;
    return false;
}

bool isNetwork(int type)
{
    // Both network types count as one kind, so rows that differ only in this type get the same
    // key.
    return type == ctEthernet || type == ctEthernetUDP;
}

bool isSerial(int type)
{
    return type == ctDirect;
}

// Keeps digits and dial characters in upper case and drops the rest: "(030) 12-34w5" becomes
// "0301234W5".
QString dialled(const QString& number)
{
    QString kept;
    for (const QChar c : number)
        if (c.isDigit() || QStringLiteral("*#+wWpPtT,").contains(c))
            kept += c.toUpper();
    return kept;
}

// What tells two rows of one connection type apart.
QString place(const TerminalAddress& a)
{
    if (isNetwork(a.connectionType))
        return a.host.trimmed().toLower() + QLatin1Char(':') + QString::number(a.port);
    // ComPort counts from zero, so a stored 0 is COM1.
    if (isSerial(a.connectionType))
        return QStringLiteral("COM%1").arg(a.comPort + 1);
    // A type that is neither network nor serial is taken as a modem, with the phone number in
    // Host.
    return dialled(a.host);
}

// Reads the columns by name, so the two queries may select them in a different order.
TerminalAddress addressOf(const SqlResult& row)
{
    TerminalAddress a;
    a.connectionType = row.integer(QStringLiteral("ConnectionType"));
    a.host = row.text(QStringLiteral("Host"));
    a.port = row.integer(QStringLiteral("Port"));
    a.comPort = row.integer(QStringLiteral("ComPort"));
    a.readerId = row.integer(QStringLiteral("ReaderID"));
    return a;
}

} // namespace

bool TerminalAddress::complete() const
{
    if (isNetwork(connectionType)) {
        const QString name = host.trimmed();
        // A host ending in a dot counts as unfinished.
        return !name.isEmpty() && !name.endsWith(QLatin1Char('.'));
    }
    return isSerial(connectionType) || !dialled(host).isEmpty();
}

QString TerminalAddress::key() const
{
    const QString kind = isNetwork(connectionType)  ? QStringLiteral("tcp")
                         : isSerial(connectionType) ? QStringLiteral("serial")
                                                    : QStringLiteral("modem");
    // Host " Host1 " with port 5000 and reader 1 gives "tcp:host1:5000:1"; ComPort 2 with reader 1
    // gives "serial:COM3:1".
    return kind + QLatin1Char(':') + place(*this) + QLatin1Char(':') + QString::number(readerId);
}

QString TerminalAddress::describe() const
{
    return place(*this) + QStringLiteral(", reader ") + QString::number(readerId);
}

bool ReadTerminalAddress(const QString& connectionString, int machineId, TerminalAddress* address, QString* errorText)
{
    SqlSession session(connectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    SqlResult row = session.exec(
        QStringLiteral("SELECT ConnectionType, Host, Port, ComPort, ReaderID FROM Machine WHERE ID = ?"), {machineId});
    if (!row.ok())
        return fail(errorText, row.errorText());
    if (!row.next())
        return fail(errorText, QStringLiteral("Machine with ID \"%1\" not found!").arg(machineId));
    *address = addressOf(row);
    return true;
}

bool MachinesAtAddress(const QString& connectionString, const TerminalAddress& address, QList<int>* ids,
                       QString* errorText)
{
    // An incomplete address matches nothing and is no error. Without this test, modem rows with no
    // number would all match each other.
    if (!address.complete()) {
        ids->clear();
        return true;
    }
    SqlSession session(connectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    // The key's numbers narrow the rows; the texts are compared as the key compares them.
    QString sql = QStringLiteral("SELECT ID, ConnectionType, Host, Port, ComPort, ReaderID FROM Machine "
                                 "WHERE AType = ? AND ReaderID = ?");
    QVariantList values{kMachineRow, address.readerId};
    // A modem address adds no condition here; the key comparison below sorts out the other kinds
    // and numbers.
    if (isNetwork(address.connectionType)) {
        sql += QStringLiteral(" AND ConnectionType IN (?, ?) AND Port = ?");
        values << int(ctEthernet) << int(ctEthernetUDP) << address.port;
    } else if (isSerial(address.connectionType)) {
        sql += QStringLiteral(" AND ConnectionType = ? AND ComPort = ?");
        values << int(ctDirect) << address.comPort;
    }
    SqlResult rows = session.exec(sql + QStringLiteral(" ORDER BY ID"), values);
    if (!rows.ok())
        return fail(errorText, rows.errorText());
    const QString key = address.key();
    QList<int> found;
    while (rows.next())
        if (addressOf(rows).key() == key)
            found.append(rows.integer(QStringLiteral("ID")));
    // next() also returns false on an error, so the result is asked once more. The caller's list
    // is replaced only after that and never holds part of the rows.
    if (!rows.ok())
        return fail(errorText, rows.errorText());
    *ids = found;
    return true;
}

} // namespace tv
