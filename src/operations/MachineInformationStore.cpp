/*
 * Writes one terminal reading into its existing Machine row and then passes the counters and clock
 * offset on to the health record. The steps run in order on one session: open, check that the row
 * exists, update. The first failure ends the function with its reason in resultText, before the
 * health record is touched.
 */
#include "operations/MachineInformationStore.h"

#include "base/TextDateHelpers.h"
#include "db/MachineHealthStore.h"
#include "db/SqlSession.h"

namespace tv {

namespace {

// Cuts spaces and control characters, code 32 and below, from both ends: a NUL, "V2 1" and a line
// feed give "V2 1". Text of nothing else gives an empty string.
QString trimControl(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

} // namespace

bool StoreMachineInformation(const QString& connectionString, int machineId, const ReaderInformation& info,
                             const QDateTime& now, QString& resultText)
{
    SqlSession db(connectionString);
    if (!db.isOpen()) {
        resultText = db.errorText();
        return false;
    }
    SqlResult rows = db.exec(QStringLiteral("SELECT ID FROM Machine WHERE ID=?"), {machineId});
    if (!rows.ok()) {
        resultText = rows.errorText();
        return false;
    }
    // An UPDATE that matches no row still succeeds in SQL, so a missing machine has to be found
    // here.
    if (rows.countRemainingRows() != 1) {
        resultText = QStringLiteral("Machine with ID \"%1\" not found!").arg(machineId);
        return false;
    }
    rows.release();
    SqlResult update = db.exec(
        QStringLiteral("UPDATE Machine SET Model=?, Memory=?, PromDate=?, PromName=?, sn=?, snp=?, UserCap=?, "
                       "UsersEnrolled=?, dlogCap=?, dlogsPresent=?, MemName=?, ModelName=?, LastInfoUpdateDate=?, "
                       "LastInfoUpdateTime=?, NeverUpdated=0 WHERE ID=?"),
        {info.ModelCode, info.MemoryCode, info.PromDate, info.PromName, qint64(info.SerialNumber), info.Snp,
         info.UserCapacity, info.UsersEnrolled, info.LogCapacity, info.LogsPresent, info.MemoryName, info.ModelName,
         FormatDateText(now.date()), FormatTimeText(now.time()), machineId});
    if (!update.ok()) {
        resultText = update.errorText();
        return false;
    }
    update.release();
    // The fleet's health follows the same reading; its failure does not fail the operation.
    RecordTerminalReading(connectionString,
                          {machineId, now, info.LogsPresent, info.LogCapacity, info.ClockOffsetSeconds}, nullptr);
    // Only this message gets the trimmed texts; the row keeps them as read. One arg() call fills
    // all four places, so a percent sign in a name is not taken for a marker.
    resultText = QStringLiteral("OK, %1, %2, Prom: %3, %4")
                     .arg(info.ModelName, info.MemoryName, trimControl(info.PromName), trimControl(info.PromDate));
    return true;
}

} // namespace tv
