/*
 * Turns one row of table Machine into the connection parameters of a terminal session. The
 * caller's struct is reset first, the row is then read and checked column by column into a copy,
 * and the copy is handed over only when everything held. A failure, a standard exception included,
 * ends as false with a text in errorText.
 */
#include "db/MachineConnectionLoader.h"

#include "db/BaudRateTable.h"
#include "db/SqlSession.h"

#include <exception>

namespace tv {

namespace {

// An integer column as the row holds it: null reads as 0, a text must be a
// whole number.
bool integerColumn(const SqlResult& row, const QString& column, qint64& value, QString& errorText)
{
    if (!row.hasColumn(column)) {
        errorText = QStringLiteral("Field '%1' not found").arg(column);
        return false;
    }
    const QVariant v = row.value(column);
    if (v.isNull()) {
        value = 0;
        return true;
    }
    bool ok = false;
    // A text such as " 12 " gives 12, while "12a" or a blank text leaves ok false and fails the
    // load.
    value = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
    if (!ok)
        errorText = QStringLiteral("'%1' is not a valid integer value").arg(v.toString());
    return ok;
}

bool textColumn(const SqlResult& row, const QString& column, QString& value, QString& errorText)
{
    if (!row.hasColumn(column)) {
        errorText = QStringLiteral("Field '%1' not found").arg(column);
        return false;
    }
    value = row.text(column);
    return true;
}

// Writes the texts straight into c, so c may be half filled when this returns false; the caller
// must pass a copy.
bool readRow(const SqlResult& row, int machineId, MachineConnection& c, QString& errorText)
{
    qint64 type = 0, comPort = 0, baudIndex = 0, readerId = 0, port = 0, useInit = 0;
    if (!integerColumn(row, QStringLiteral("ConnectionType"), type, errorText)
        || !integerColumn(row, QStringLiteral("ComPort"), comPort, errorText)
        || !integerColumn(row, QStringLiteral("BaudRate"), baudIndex, errorText)
        || !integerColumn(row, QStringLiteral("ReaderID"), readerId, errorText)
        || !textColumn(row, QStringLiteral("Host"), c.Host, errorText)
        || !integerColumn(row, QStringLiteral("Port"), port, errorText)
        || !integerColumn(row, QStringLiteral("UseModemInitString"), useInit, errorText)
        || !textColumn(row, QStringLiteral("ModemInitString"), c.ModemInitString, errorText))
        return false;
    int rate = 0;
    // The range is tested on the 64-bit value, before the cast to int could cut a huge number down
    // to a valid index.
    if (baudIndex < 0 || baudIndex > 11 || !BaudRateAt(int(baudIndex), rate)) {
        errorText = QStringLiteral("Machine with ID \"%1\" has an invalid Baud Rate index (%2), it must be 0 to 11!")
                        .arg(machineId)
                        .arg(baudIndex);
        return false;
    }
    c.MachineID = machineId;
    // Anything outside one byte is no connection type at all.
    c.ConnectionType = type >= 0 && type <= 255 ? TConnectionType(type) : ctUnknown;
    // The column counts ports from 0 and the struct from 1: a stored 0, or null, becomes COM 1.
    c.ComPort = int32_t(comPort + 1);
    c.BaudRate = rate;
    c.ReaderID = int32_t(readerId);
    c.Port = int32_t(port);
    c.UseModemInitString = useInit == 1;
    return true;
}

} // namespace

bool LoadMachineConnection(const QString& connectionString, int machineId, MachineConnection& connection,
                           QString& errorText)
{
    connection.reset();
    try {
        SqlSession session(connectionString);
        if (!session.isOpen()) {
            errorText = session.errorText();
            return false;
        }
        SqlResult row = session.exec(QStringLiteral("SELECT * FROM Machine WHERE ID=?"), {machineId});
        if (!row.ok()) {
            errorText = row.errorText();
            return false;
        }
        const QString notFound = QStringLiteral("Machine with ID \"%1\" not found!").arg(machineId);
        if (!row.next()) {
            errorText = notFound;
            return false;
        }
        MachineConnection loaded = connection;
        if (!readRow(row, machineId, loaded, errorText))
            return false;
        // A second row with this ID makes the machine ambiguous, so it is refused with the same
        // text as a missing one.
        if (row.next()) {
            errorText = notFound;
            return false;
        }
        connection = loaded;
        return true;
    } catch (const std::exception& e) {
        errorText = QString::fromLocal8Bit(e.what());
        return false;
    }
}

} // namespace tv
