/*
 * Loads and saves one machine's settings for an editing page, and translates between the stored
 * codes and the positions in the page's choice lists. LoadMachineRow() fills a MachineRow; the
 * page edits texts and item positions, and SaveMachineRow() checks them and writes them with a
 * single UPDATE. Given the row as it was read, the UPDATE also compares the stored settings with
 * it, so a save by someone else in between is noticed instead of overwritten. Both functions
 * refuse an ID that has no row or more than one.
 */
#include "db/MachineRow.h"

#include "base/TextDateHelpers.h"
#include "db/MachineConnectionTypes.h"
#include "db/SqlSession.h"
#include "db/SystemConnection.h"

#include <QVariant>

namespace tv {

namespace {

const QString selectMachine = QStringLiteral("SELECT * FROM Machine WHERE ID=?");

bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// A null column gives an empty text, so that an unset number stays apart from 0 on the page.
QString numberText(const SqlResult& rows, const QString& column)
{
    return rows.value(column).isNull() ? QString() : QString::number(rows.integer(column));
}

// A blank text stores null; anything else must be a whole number from
// `lowest` to `highest`.
bool integerValue(const QString& text, const QString& column, int lowest, int highest, QVariant& value,
                  QString* errorText)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // A null typed as Int, so that a blank text binds as NULL for a number column.
        value = QVariant(QMetaType(QMetaType::Int));
        return true;
    }
    int number = 0;
    if (!TryParseInteger(trimmed, number))
        return fail(errorText,
                    QStringLiteral("Invalid value \"%1\" for %2: a whole number is required").arg(text, column));
    if (number < lowest || number > highest)
        return fail(errorText, QStringLiteral("Invalid value \"%1\" for %2: it must be from %3 to %4")
                                   .arg(text, column, QString::number(lowest), QString::number(highest)));
    value = number;
    return true;
}

} // namespace

// Positions 0 to 3 stand for codes 1, 2, 3 and 5. ConnectionTypeItemIndex(), ConnectionTypeCode()
// and ConnectionFieldRulesFor() count on this order, so a change here must be made in all of them.
QStringList ConnectionTypeItems()
{
    return {ConnectionTypeText(1), ConnectionTypeText(2), ConnectionTypeText(3), ConnectionTypeText(5)};
}

QStringList ComPortItems()
{
    // The stored ComPort is the position in this list, so COM 1 is stored as 0.
    QStringList items;
    for (int i = 1; i <= 8; ++i)
        items << QStringLiteral("COM %1").arg(i);
    return items;
}

QStringList BaudRateItems()
{
    // The stored BaudRate is the position in this list: 9600 is stored as 4. Inserting or
    // reordering entries would change the meaning of rows already saved.
    return {QStringLiteral("110"),    QStringLiteral("300"),    QStringLiteral("1200"),   QStringLiteral("4800"),
            QStringLiteral("9600"),   QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("57600"),
            QStringLiteral("115200"), QStringLiteral("230400"), QStringLiteral("460800"), QStringLiteral("921600")};
}

int ConnectionTypeItemIndex(int storedCode)
{
    switch (storedCode) {
    case 1: return 0;
    case 2: return 1;
    case 3:
    case 4: return 2; // Ethernet UDP is shown, and saved back, as Ethernet
    case 5: return 3;
    default: return -1;
    }
}

// With no choice made the stored code survives: a machine of code 0 shows as position -1 and is
// saved as 0 again. A code 4, in contrast, shows as position 2 and becomes 3.
int ConnectionTypeCode(int itemIndex, int storedCode)
{
    switch (itemIndex) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 5;
    default: return storedCode;
    }
}

ConnectionFieldRules ConnectionFieldRulesFor(int itemIndex)
{
    ConnectionFieldRules rules;
    // Outside 0 to 3 applies is false and the switch turns on no field.
    rules.applies = itemIndex >= 0 && itemIndex <= 3;
    switch (itemIndex) {
    case 0: rules.serialShown = true; break;
    case 1:
        rules.addressShown = true;
        rules.addressLabel = QStringLiteral("Telephone Number ");
        rules.serialShown = true;
        rules.modemShown = true;
        break;
    case 2:
        rules.addressShown = true;
        rules.addressLabel = QStringLiteral("IP Address ");
        rules.portShown = true;
        break;
    case 3:
        rules.addressShown = true;
        rules.addressLabel = QStringLiteral("Mobile Number ");
        rules.serialShown = true;
        rules.modemShown = true;
        break;
    default: break;
    }
    return rules;
}

QString MachineMissingText(int machineId)
{
    return QStringLiteral("Machine with ID \"%1\" does not exist or its duplicated!").arg(machineId);
}

bool LoadMachineRow(const QString& connectionString, int machineId, MachineRow& row, QString* errorText)
{
    SqlSession session(connectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    SqlResult rows = session.exec(selectMachine, {machineId});
    if (!rows.ok())
        return fail(errorText, rows.errorText());
    if (!rows.next())
        return fail(errorText, MachineMissingText(machineId));

    // The columns are gathered in a local row, so that the caller's row stays untouched when a
    // second record turns up below.
    MachineRow r;
    r.id = rows.integer(QStringLiteral("ID"));
    r.name = rows.text(QStringLiteral("Name"));
    r.readerId = numberText(rows, QStringLiteral("ReaderID"));
    r.connectionType = rows.integer(QStringLiteral("ConnectionType"));
    r.host = rows.text(QStringLiteral("Host"));
    r.port = numberText(rows, QStringLiteral("Port"));
    r.comPort = rows.integer(QStringLiteral("ComPort"));
    r.baudRate = rows.integer(QStringLiteral("BaudRate"));
    // Flags count as set only when the column holds exactly 1.
    r.useModemInitString = rows.integer(QStringLiteral("UseModemInitString")) == 1;
    r.modemInitString = rows.text(QStringLiteral("ModemInitString"));
    r.neverUpdated = rows.integer(QStringLiteral("NeverUpdated")) == 1;
    r.lastInfoUpdateDate = rows.text(QStringLiteral("LastInfoUpdateDate"));
    r.lastInfoUpdateTime = rows.text(QStringLiteral("LastInfoUpdateTime"));
    r.neverDownloaded = rows.integer(QStringLiteral("NeverDownloaded")) == 1;
    r.lastDownloadDate = rows.text(QStringLiteral("LastDownloadDate"));
    r.lastDownloadTime = rows.text(QStringLiteral("LastDownloadTime"));
    r.model = numberText(rows, QStringLiteral("Model"));
    r.modelName = rows.text(QStringLiteral("ModelName"));
    r.memory = numberText(rows, QStringLiteral("Memory"));
    r.memName = rows.text(QStringLiteral("MemName"));
    r.promDate = rows.text(QStringLiteral("PromDate"));
    r.promName = rows.text(QStringLiteral("PromName"));
    r.sn = numberText(rows, QStringLiteral("sn"));
    r.snp = numberText(rows, QStringLiteral("snp"));
    r.userCap = rows.integer(QStringLiteral("UserCap"));
    r.usersEnrolled = rows.integer(QStringLiteral("UsersEnrolled"));
    r.dlogCap = rows.integer(QStringLiteral("dlogCap"));
    r.dlogsPresent = rows.integer(QStringLiteral("dlogsPresent"));

    if (rows.next())
        return fail(errorText, MachineMissingText(machineId));
    row = r;
    return true;
}

QString MachineChangedSinceReadText(const QString& name)
{
    return QStringLiteral("The machine \"%1\" was changed by another desk or program since this page read it.\n\n"
                          "Yes: show the stored settings (your changes here are dropped).\n"
                          "No: save your settings over the other change.\n"
                          "Cancel: keep editing.")
        .arg(name);
}

bool SaveMachineRow(const QString& connectionString, int machineId, MachineSettingsEdits& edits, QString* errorText,
                    const MachineRow* asRead, bool* changedSince)
{
    // Cleared before anything can fail, so that true afterwards means just one thing: the
    // comparison with asRead did not hold.
    if (changedSince)
        *changedSince = false;
    SqlSession session(connectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    // The stored type is read afresh because ConnectionTypeCode() falls back on it when no listed
    // kind is chosen. The block ends this result before the UPDATE runs.
    int storedType = 0;
    {
        SqlResult rows = session.exec(selectMachine, {machineId});
        if (!rows.ok())
            return fail(errorText, rows.errorText());
        if (!rows.next())
            return fail(errorText, MachineMissingText(machineId));
        storedType = rows.integer(QStringLiteral("ConnectionType"));
        if (rows.next())
            return fail(errorText, MachineMissingText(machineId));
    }

    // The trimmed name is written back into edits, so the caller sees it even if a later check
    // fails.
    edits.name = edits.name.trimmed();
    if (edits.name.isEmpty())
        return fail(errorText, QStringLiteral("Please provide Machine Name!"));

    // Both numbers are checked before the UPDATE is sent, so a bad port leaves the reader ID
    // unsaved as well.
    QVariant readerId;
    QVariant port;
    if (!integerValue(edits.readerId, QStringLiteral("ReaderID"), MachineReaderIdRange.first,
                      MachineReaderIdRange.second, readerId, errorText)
        || !integerValue(edits.port, QStringLiteral("Port"), MachinePortRange.first, MachinePortRange.second, port,
                         errorText))
        return false;

    QString sql = QStringLiteral("UPDATE Machine SET Name=?, ReaderID=?, ConnectionType=?, Host=?, Port=?, ComPort=?, "
                                 "BaudRate=?, UseModemInitString=?, ModemInitString=? WHERE ID=?");
    // The order follows the placeholders of the statement: nine columns, then the ID. The
    // comparison values must come after the ID.
    QVariantList values{edits.name,
                        readerId,
                        ConnectionTypeCode(edits.connectionItem, storedType),
                        edits.host,
                        port,
                        edits.comPortItem,
                        edits.baudRateItem,
                        edits.useModemInitString ? 1 : 0,
                        edits.modemInitString,
                        machineId};
    if (asRead) {
        // Only while the settings are still as they were read: checked and
        // written in one statement, so no other save slips in between.
        sql +=
            QStringLiteral(" AND COALESCE(Name, '')=? AND COALESCE(ReaderID, -1)=? AND COALESCE(ConnectionType, 0)=? "
                           "AND COALESCE(Host, '')=? AND COALESCE(Port, -1)=? AND COALESCE(ComPort, 0)=? "
                           "AND COALESCE(BaudRate, 0)=? "
                           "AND (CASE WHEN UseModemInitString = 1 THEN 1 ELSE 0 END)=? "
                           "AND COALESCE(ModemInitString, '')=?");
        // An empty text is bound as '' (a null QString would bind NULL, which equals nothing).
        const auto text = [](const QString& value) { return value.isNull() ? QStringLiteral("") : value; };
        // Each value uses the same substitute for null as the COALESCE of its column. A port read
        // as null is an empty text here and becomes -1, and a Port still null in the table becomes
        // -1 too, so the two match.
        values << text(asRead->name) << (asRead->readerId.isEmpty() ? -1 : asRead->readerId.toInt())
               << asRead->connectionType << text(asRead->host) << (asRead->port.isEmpty() ? -1 : asRead->port.toInt())
               << asRead->comPort << asRead->baudRate << (asRead->useModemInitString ? 1 : 0)
               << text(asRead->modemInitString);
    }
    SqlResult done = session.exec(sql, values);
    if (!done.ok())
        return fail(errorText, done.errorText());
    // No row changed means that a compared setting differs or that the machine was removed after
    // the check above; both are reported as a change. Without asRead there is no comparison, which
    // is the way to save over another's change.
    if (asRead && done.rowsAffected() == 0) {
        if (changedSince)
            *changedSince = true;
        return fail(errorText, MachineChangedSinceReadText(asRead->name));
    }
    return true;
}

} // namespace tv
