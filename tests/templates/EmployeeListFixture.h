/*
 * Inline helpers that prepare and read test data without going through the lists under test. The
 * insert helpers and templateRows each work from a connection string alone and keep no state
 * between calls, so they can be mixed freely with a running list. The insert helpers return false
 * on failure, ready for QVERIFY, while nodeData builds a row in memory and touches no database.
 */
#pragma once
// Rows for the list tests: templates and names put straight into a system
// database, and the Templates rows read back to see what a command wrote.

#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "templates/TUserNodeData.h"

#include <QStringList>
#include <QVariant>

namespace tv::test {

// The IDs and values are QVariants, so a test can bind a number, a text or a null to each column.
inline bool addTemplate(const QString& cs, const QVariant& userId, const QVariant& machineId, const QString& templ,
                        const QVariant& authority = 1, const QVariant& reject = 100, const QVariant& timeZone = 0)
{
    QString error;
    const bool ok =
        ExecuteSql(cs,
                   QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {userId, machineId, templ, authority, reject, timeZone}, nullptr, &error);
    // The database's message goes to the test log here, since the caller sees only false.
    if (!ok)
        qWarning("addTemplate: %s", qPrintable(error));
    return ok;
}

inline bool addName(const QString& cs, int userId, const QString& name)
{
    return ExecuteSql(cs, QStringLiteral("INSERT INTO EmployeeNames (UserID, FullName) VALUES (?, ?)"), {userId, name});
}

// "UserID/MachineID:Template,Authority,Reject,TimeZone" of every Templates row, by ID.
inline QStringList templateRows(const QString& cs)
{
    QStringList rows;
    SqlSession session(cs);
    // For example "5/1:ABC,1,100,0"; a null column reads as an empty text.
    SqlResult result = session.exec(
        QStringLiteral("SELECT UserID, MachineID, Template, Authority, Reject, TimeZone FROM Templates ORDER BY ID"));
    while (result.next())
        rows << QStringLiteral("%1/%2:%3,%4,%5,%6")
                    .arg(result.value(0).toString(), result.value(1).toString(), result.value(2).toString(),
                         result.value(3).toString(), result.value(4).toString(), result.value(5).toString());
    return rows;
}

inline TUserNodeData nodeData(const QString& userId, const QString& name, const QString& machineId = QString())
{
    TUserNodeData row;
    row.UserID = userId;
    row.Name = name;
    row.SortName = name;
    row.MachineID = machineId;
    return row;
}

} // namespace tv::test
