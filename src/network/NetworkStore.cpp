/*
 * Runs the SQL that creates, lists, renames, moves and deletes group and machine rows, which share
 * table Machine and are told apart by AType. A row's ParentID links it to its group, with 0 for
 * the Network itself. Deleting a group takes two calls: CollectGroupContents gathers what lies
 * below it, and DeleteGroupRows then removes exactly those rows. Errors come back as text, through
 * errorText or the result struct, and exceptions from the child search are turned into text as
 * well.
 */
#include "network/NetworkStore.h"

#include "base/AppContext.h"
#include "db/DatabaseError.h"
#include "db/DatabaseHelpers.h"
#include "db/FirstRow.h"
#include "db/MachineConnectionTypes.h"
#include "db/SqlSession.h"
#include "network/TreeNodeTag.h"

#include <exception>

namespace tv {

namespace {

// Returns false in every case, so a caller can store the text and leave in one statement; a null
// errorText just drops the text.
bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

const QString kDeleteRow = QStringLiteral("DELETE FROM Machine WHERE ID=?");
// The first value is the new MachineID and the second the old one. Callers pass the negated ID
// first, so the templates of machine 12 end up under -12 and no longer match a machine row with a
// positive ID.
const QString kUnassignTemplates = QStringLiteral("UPDATE Templates SET MachineID=? WHERE MachineID=?");

} // namespace

CreateMachineResult CreateMachineRow(const AppContext& context, int parentIdentity, int kind, const QString& kindWord)
{
    CreateMachineResult result;
    SqlSession session(context.SystemConnectionString);
    if (!session.isOpen()) {
        result.error = session.errorText();
        return result;
    }
    qint64 id = -1;
    if (kind == nkMachine) {
        // The values are matched to the columns by position alone: 31 names, 31 marks and 31
        // values. A column added or moved in one list must be added or moved in the other two as
        // well.
        id = session.insert(
            QStringLiteral("INSERT INTO Machine (ParentID, Name, AType, Active, NeverUpdated, NeverDownloaded, "
                           "ReaderID, SerialNumber, ConnectionType, Host, Port, ComPort, BaudRate, ModemInitString, "
                           "UseModemInitString, TryCountConnect, DelayTimeTryConnect, LastInfoUpdateDate, "
                           "LastInfoUpdateTime, Model, ModelName, Memory, MemName, PromDate, PromName, sn, snp, "
                           "UserCap, UsersEnrolled, dlogCap, dlogsPresent) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?)"),
            {parentIdentity,
             kindWord,
             kind,
             1,
             1,
             1,
             0,
             QStringLiteral(""),
             3 /* ctEthernet */,
             context.DefaultHostPrefix,
             3001,
             0,
             4,
             QStringLiteral("AT&K0&M0"),
             0,
             3,
             3000,
             QStringLiteral(""),
             QStringLiteral(""),
             0,
             QStringLiteral(""),
             0,
             QStringLiteral(""),
             QStringLiteral(""),
             QStringLiteral(""),
             0,
             0,
             0.0,
             0.0,
             0.0,
             0.0});
    } else {
        // A group fills four columns only; the connection and capacity columns have no meaning for
        // it and are left to the table.
        id = session.insert(QStringLiteral("INSERT INTO Machine (ParentID, Name, AType, Active) VALUES (?, ?, ?, ?)"),
                            {parentIdentity, kindWord, kind, 1});
    }
    if (id < 0) {
        result.error = session.errorText();
        return result;
    }
    // The final name contains the ID, which is known only after the insert, so the row is first
    // stored under the bare word and then renamed: "Machine" with ID 17 becomes "Machine 17".
    // newId is set before the renaming, so it is filled in even when ok stays false because that
    // step failed.
    result.newId = int(id);
    SqlResult renamed = session.exec(QStringLiteral("UPDATE Machine SET Name=? WHERE ID=?"),
                                     {QString(kindWord + QLatin1Char(' ') + QString::number(id)), result.newId});
    if (!renamed.ok()) {
        result.error = renamed.errorText();
        return result;
    }
    result.ok = true;
    return result;
}

QString ReadOrganizationName(const AppContext& context)
{
    SqlSession session(context.SystemConnectionString);
    if (!session.isOpen())
        return QString();
    SqlResult row = FirstRow(session, QStringLiteral("SystemSettings"), RowKeyKind::IdColumn)
                        .select(QStringLiteral("OrganizationName"));
    // A missing settings row and a failed query both give an empty string, so the caller cannot
    // tell them apart from an empty name.
    if (!row.ok() || !row.next())
        return QString();
    return row.text(QStringLiteral("OrganizationName"));
}

bool SaveOrganizationName(const AppContext& context, const QString& name, QString* errorText)
{
    SqlSession session(context.SystemConnectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    SqlResult result = FirstRow(session, QStringLiteral("SystemSettings"), RowKeyKind::IdColumn)
                           .update(QStringLiteral("OrganizationName=?"), {name});
    if (!result.ok())
        return fail(errorText, result.errorText());
    // An update that succeeds but touches no row means there was no first row to change, which is
    // reported as an error of its own.
    if (result.rowsAffected() == 0)
        return fail(errorText, QStringLiteral("System Settings table is empty!"));
    return true;
}

bool SaveGroupName(const AppContext& context, int id, const QString& name, QString* errorText)
{
    SqlSession session(context.SystemConnectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    SqlResult rows = session.exec(QStringLiteral("SELECT * FROM Machine WHERE ID=?"), {id});
    if (!rows.ok())
        return fail(errorText, rows.errorText());
    if (rows.countRemainingRows() != 1)
        return fail(errorText, QStringLiteral("Group with ID \"%1\" does not exist or its duplicated!").arg(id));
    // The counted result is let go before the same session runs the update.
    rows.release();
    SqlResult updated = session.exec(QStringLiteral("UPDATE Machine SET Name=? WHERE ID=?"), {name, id});
    if (!updated.ok())
        return fail(errorText, updated.errorText());
    return true;
}

bool CollectGroupContents(const AppContext& context, int groupId, GroupContents* contents, QString* errorText)
{
    // Results are gathered in a local copy and handed over at the end, so the caller's contents
    // are unchanged when any step fails.
    GroupContents found;
    try {
        const QStringList groups =
            CollectChildIDs(groupId, true, QStringLiteral("ParentID"), QStringLiteral("Machine"),
                            QStringLiteral("AType=?"), {int(nkGroup)}, context.SystemConnectionString);
        for (const QString& id : groups)
            found.subGroups.append(id.toInt());
    } catch (const DatabaseError& e) {
        return fail(errorText, e.text());
    } catch (const std::exception& e) {
        return fail(errorText, QString::fromLocal8Bit(e.what()));
    }
    SqlSession session(context.SystemConnectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    // The group itself heads the list, so machines directly inside it are found too. For group 5
    // with sub-groups 7 and 9, the query runs for 5, 7 and 9 in that order.
    QList<int> parents{groupId};
    parents += found.subGroups;
    for (int parent : parents) {
        SqlResult rows = session.exec(QStringLiteral("SELECT ID FROM Machine WHERE ParentID=? AND AType=? ORDER BY ID"),
                                      {parent, int(nkMachine)});
        if (!rows.ok())
            return fail(errorText, rows.errorText());
        while (rows.next())
            found.machines.append(rows.integer(QStringLiteral("ID")));
    }
    if (contents)
        *contents = found;
    return true;
}

bool DeleteMachineRow(const AppContext& context, int machineId, QString* errorText)
{
    QString result;
    if (!ExecuteSql(context.SystemConnectionString, kDeleteRow, {machineId}, nullptr, &result))
        return fail(errorText, result);
    // The templates are renumbered only after the row is gone. The outcome of this step is not
    // reported: true means that the delete statement succeeded.
    ExecuteSql(context.SystemConnectionString, kUnassignTemplates, {-machineId, machineId});
    return true;
}

// Removes just the IDs listed in contents, so they should be collected for this same group shortly
// before; a row added below it in between would stay behind. The group's own row goes last.
void DeleteGroupRows(const AppContext& context, int groupId, const GroupContents& contents)
{
    SqlSession session(context.SystemConnectionString);
    for (int id : contents.subGroups)
        session.exec(kDeleteRow, {id});
    for (int id : contents.machines) {
        session.exec(kDeleteRow, {id});
        session.exec(kUnassignTemplates, {-id, id});
    }
    session.exec(kDeleteRow, {groupId});
}

// Does not look for cycles. The caller must rule out a target that is the row itself or lies
// inside it, as TreeViewMainDragOver does for the tree.
bool MoveMachineRow(const AppContext& context, int id, int targetIdentity, QString* errorText)
{
    QString result;
    if (!ExecuteSql(context.SystemConnectionString, QStringLiteral("UPDATE Machine SET ParentID=? WHERE ID=?"),
                    {targetIdentity, id}, nullptr, &result))
        return fail(errorText, result);
    return true;
}

TNodeData MachineNodeData(int id, const QString& name, int readerId, int connectionType, const QString& host, int port,
                          int comPort, int baudRate)
{
    TNodeData row;
    row.kind = nkMachine;
    row.identity = id;
    row.idText = QString::number(id);
    row.name = name;
    row.reader = QString::number(readerId);
    row.connection = ConnectionTypeText(connectionType);
    // Stored COM port numbers start at 0, so 0 is shown as "COM 1".
    const QString comText = QStringLiteral("COM ") + QString::number(comPort + 1);
    switch (connectionType) {
    case 1: // ctDirect
        row.comPort = comText;
        row.baudRate = BaudRateText(baudRate);
        break;
    case 2: // ctModem
    case 5: // ctGSM
        row.comPort = comText;
        row.baudRate = BaudRateText(baudRate);
        // For modem and GSM machines the Host column holds the telephone number, so it goes into
        // another display column than an Ethernet address.
        row.telephone = host;
        break;
    case 3: // ctEthernet
        row.ipAddress = host;
        row.port = QString::number(port);
        break;
    // An unknown connection type leaves the address, port and telephone texts as TNodeData sets
    // them up.
    default: break;
    }
    return row;
}

QList<TNodeData> ReadGroupListRows(const AppContext& context, int identity)
{
    QList<TNodeData> list;
    SqlSession session(context.SystemConnectionString);
    if (!session.isOpen())
        return list;
    // Groups have AType -1 and machines -2, so descending order puts the groups first.
    SqlResult rows =
        session.exec(QStringLiteral("SELECT * FROM Machine WHERE ParentID=? ORDER BY AType DESC, ID"), {identity});
    if (!rows.ok())
        return list;
    while (rows.next()) {
        const int kind = rows.integer(QStringLiteral("AType"));
        const int id = rows.integer(QStringLiteral("ID"));
        TNodeData row;
        if (kind == nkMachine) {
            row = MachineNodeData(id, rows.text(QStringLiteral("Name")), rows.integer(QStringLiteral("ReaderID")),
                                  rows.integer(QStringLiteral("ConnectionType")), rows.text(QStringLiteral("Host")),
                                  rows.integer(QStringLiteral("Port")), rows.integer(QStringLiteral("ComPort")),
                                  rows.integer(QStringLiteral("BaudRate")));
        } else {
            row.kind = kind;
            row.identity = id;
            row.idText = QString::number(id);
            row.name = rows.text(QStringLiteral("Name"));
        }
        list.append(row);
    }
    return list;
}

} // namespace tv
