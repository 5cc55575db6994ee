#include "operations/TDM_Functions.h"

#include "base/AppContext.h"
#include "base/TextDateHelpers.h"
#include "db/SqlSession.h"
#include "terminal/FixedText.h"
#include "terminal/MachineSession.h"
#include "terminal/TDM_HandPunch.h"
#include "terminal/UserRecordLine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>

#include <vector>

namespace tv {

namespace {

const QString kInterrupted = QStringLiteral("Interrupted by the user!");

void processPendingMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Blanks and control characters off both ends.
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

QString userRecordSuffix(const QString& line)
{
    return QStringLiteral(". User Record: \"%1\"").arg(line);
}

// Rows per statement when the backup writes many rows: well below the bound
// value limits of both engines.
constexpr int kRowsPerStatement = 100;

struct BackupRow {
    UserRecordLine record;
    QString line;
    qint64 rowId = -1;
};

QString repeatedTuples(const QString& tuple, int count)
{
    QString text;
    text.reserve((tuple.size() + 1) * count);
    for (int i = 0; i < count; ++i) {
        if (i)
            text += QLatin1Char(',');
        text += tuple;
    }
    return text;
}

QString insertStatement(int rows)
{
    return QStringLiteral("INSERT INTO Templates (UserID,MachineID,Template,Authority,Reject,TimeZone) VALUES ")
           + repeatedTuples(QStringLiteral("(?,?,?,?,?,?)"), rows);
}

QString updateStatement(int rows)
{
    return QStringLiteral("UPDATE Templates SET Template=v.column2, Authority=v.column3, Reject=v.column4, "
                          "TimeZone=v.column5 FROM (VALUES ")
           + repeatedTuples(QStringLiteral("(CAST(? AS INTEGER),CAST(? AS TEXT),CAST(? AS INTEGER),"
                                           "CAST(? AS INTEGER),CAST(? AS INTEGER))"),
                            rows)
           + QStringLiteral(") AS v WHERE Templates.ID=v.column1");
}

// Runs `rows` through statements of up to kRowsPerStatement rows each.
bool writeInChunks(SqlSession& db, const std::vector<const BackupRow*>& rows,
                   const std::function<QString(int)>& statement,
                   const std::function<void(const BackupRow&, QVariantList&)>& bind, QString& errorText)
{
    QString fullChunk;
    for (size_t start = 0; start < rows.size(); start += kRowsPerStatement) {
        const int count = int(std::min<size_t>(kRowsPerStatement, rows.size() - start));
        if (count == kRowsPerStatement && fullChunk.isEmpty())
            fullChunk = statement(count);
        QVariantList params;
        params.reserve(count * 6);
        for (int i = 0; i < count; ++i)
            bind(*rows[start + size_t(i)], params);
        SqlResult result = db.exec(count == kRowsPerStatement ? fullChunk : statement(count), params);
        if (!result.ok()) {
            errorText = result.errorText() + userRecordSuffix(rows[start]->line);
            return false;
        }
    }
    return true;
}

} // namespace

TDM_Functions::TDM_Functions(TDM_HandPunch& session, const AppContext& context, NameLookup lookupEmployeeName)
    : m_session(session), m_context(context), m_lookupName(std::move(lookupEmployeeName))
{}

QString TDM_Functions::LookupEmployeeName(int userId) const
{
    return m_lookupName ? m_lookupName(QString::number(userId)) : QString();
}

bool TDM_Functions::OpenMachineSession(int machineId, QString& resultText)
{
    return tv::OpenMachineSession(m_session, m_context.SystemConnectionString, machineId, resultText);
}

void TDM_Functions::CloseMachineSession()
{
    tv::CloseMachineSession(m_session);
}

bool TDM_Functions::TestMachineConnection(int, bool beep, QString& resultText)
{
    if (beep && !m_session.Beep(7, 7, resultText))
        return false;
    resultText = QStringLiteral("Succeeded");
    return true;
}

bool TDM_Functions::SyncDateTime(int, QString& resultText)
{
    if (!m_session.SetDateTime(QDateTime::currentDateTime(), resultText))
        return false;
    resultText = QStringLiteral("OK, Date/Time Sync.");
    return true;
}

bool TDM_Functions::UpdateMachineInformation(int machineId, uint16_t& logsPresent, uint16_t& logCapacity,
                                             uint16_t& usersEnrolled, uint16_t& userCapacity, QString& resultText)
{
    bool countersRead = false;
    return ReadAndStoreInformation(machineId, logsPresent, logCapacity, usersEnrolled, userCapacity, countersRead,
                                   resultText);
}

bool TDM_Functions::ReadAndStoreInformation(int machineId, uint16_t& logsPresent, uint16_t& logCapacity,
                                            uint16_t& usersEnrolled, uint16_t& userCapacity, bool& countersRead,
                                            QString& resultText)
{
    countersRead = false;
    ReaderInformation info;
    if (!m_session.GetReaderInfo(info, resultText)) {
        resultText = QStringLiteral("Unable to Read the Machine Information!");
        return false;
    }
    logsPresent = uint16_t(info.LogsPresent);
    logCapacity = uint16_t(info.LogCapacity);
    usersEnrolled = uint16_t(info.UsersEnrolled);
    userCapacity = uint16_t(info.UserCapacity);
    countersRead = true;

    SqlSession db(m_context.SystemConnectionString);
    if (!db.isOpen()) {
        resultText = db.errorText();
        return false;
    }
    SqlResult rows = db.exec(QStringLiteral("SELECT ID FROM Machine WHERE ID=?"), {machineId});
    if (!rows.ok()) {
        resultText = rows.errorText();
        return false;
    }
    if (rows.countRemainingRows() != 1) {
        resultText = QStringLiteral("Machine with ID \"%1\" not found!").arg(machineId);
        return false;
    }
    rows.release();
    const QDateTime now = QDateTime::currentDateTime();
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
    resultText = QStringLiteral("OK, %1, %2, Prom: %3, %4")
                     .arg(info.ModelName, info.MemoryName, trimControl(info.PromName), trimControl(info.PromDate));
    return true;
}

void TDM_Functions::RefreshMachineInformation(int machineId)
{
    uint16_t logs = 0, logCap = 0, enrolled = 0, cap = 0;
    QString ignored;
    UpdateMachineInformation(machineId, logs, logCap, enrolled, cap, ignored);
}

bool TDM_Functions::ClearAllUsers(int machineId, QString& resultText)
{
    const bool ok = m_session.ClearUserDatabase(resultText);
    if (ok)
        resultText = QStringLiteral("OK, Machine Users Cleared");
    RefreshMachineInformation(machineId);
    return ok;
}

bool TDM_Functions::ClearAllUserMessages(int, QString& resultText)
{
    if (!m_session.ClearUserMessages(resultText))
        return false;
    resultText = QStringLiteral("OK, User Messages Cleared");
    return true;
}

bool TDM_Functions::CalibrateMachine(int, QString& resultText)
{
    if (!m_session.Calibrate(resultText))
        return false;
    resultText = QStringLiteral("OK, Machine Calibrated");
    return true;
}

bool TDM_Functions::SendFkeyMenuFile(int, const QString& fileName, QString& resultText)
{
    if (!m_session.SendFkeyFile(fileName, resultText))
        return false;
    resultText = QStringLiteral("OK, FKEY File Sent.");
    return true;
}

bool TDM_Functions::ClearFkeyMenus(int, QString& resultText)
{
    if (!m_session.ClearFkeyMenu(resultText))
        return false;
    resultText = QStringLiteral("OK, FKEY Menu Cleared.");
    return true;
}

bool TDM_Functions::BackupAllTemplates(int machineId, const DownloadProgressEvent& progress, QString& resultText)
{
    QStringList lines;
    int usersRead = 0, kilobytesRead = 0, recordsPerBank = 0;
    bool ok = m_session.DownloadUserRecords(&lines, progress, usersRead, kilobytesRead, recordsPerBank, resultText);
    if (ok && !lines.isEmpty())
        ok = StoreBackupLines(m_context.SystemConnectionString, machineId, lines, resultText);
    if (ok)
        resultText = QString::asprintf("OK, Users: %d, KB: %d, %d U/B", usersRead, kilobytesRead, recordsPerBank);
    RefreshMachineInformation(machineId);
    return ok;
}

bool TDM_Functions::StoreBackupLines(const QString& connectionString, int machineId, const QStringList& lines,
                                     QString& errorText)
{
    // Read every line first: a bad line must not leave half a backup behind.
    std::vector<BackupRow> rows;
    rows.reserve(size_t(lines.size()));
    QHash<int, size_t> rowOfUser;
    rowOfUser.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i % 64 == 0)
            processPendingMessages();
        BackupRow row;
        if (!ReadUserRecordLine(lines.at(i), row.record, errorText)) {
            errorText += userRecordSuffix(lines.at(i));
            return false;
        }
        row.line = lines.at(i);
        const auto known = rowOfUser.constFind(row.record.UserID);
        if (known != rowOfUser.cend()) {
            rows[*known].record = row.record; // the same user twice: the later record wins
            rows[*known].line = row.line;
            continue;
        }
        rowOfUser.insert(row.record.UserID, rows.size());
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        return true;

    SqlSession db(connectionString);
    if (!db.isOpen() || !db.begin()) {
        errorText = db.errorText();
        return false;
    }
    {
        SqlResult existing =
            db.exec(QStringLiteral("SELECT ID, UserID FROM Templates WHERE MachineID=? ORDER BY ID"), {machineId});
        if (!existing.ok()) {
            errorText = existing.errorText();
            return false;
        }
        while (existing.next()) {
            const auto found = rowOfUser.constFind(existing.value(1).toInt());
            if (found != rowOfUser.cend() && rows[*found].rowId < 0)
                rows[*found].rowId = existing.value(0).toLongLong();
        }
    }
    std::vector<const BackupRow*> updates, inserts;
    for (const BackupRow& row : rows)
        (row.rowId >= 0 ? updates : inserts).push_back(&row);

    const bool written = writeInChunks(
                             db, updates, updateStatement,
                             [](const BackupRow& row, QVariantList& p) {
                                 p << row.rowId << row.record.Template << row.record.Authority << row.record.Reject
                                   << row.record.TimeZone;
                             },
                             errorText)
                         && writeInChunks(
                             db, inserts, insertStatement,
                             [machineId](const BackupRow& row, QVariantList& p) {
                                 p << row.record.UserID << machineId << row.record.Template << row.record.Authority
                                   << row.record.Reject << row.record.TimeZone;
                             },
                             errorText);
    if (!written)
        return false; // the session rolls the transaction back
    if (!db.commit()) {
        errorText = db.errorText();
        return false;
    }
    return true;
}

bool TDM_Functions::FindSourceTemplate(const QString& connectionString, int userId, int sourceMachineId,
                                       QString& templateText, int& authority, int& reject, int& timeZone,
                                       QString& errorText)
{
    SqlSession db(connectionString);
    if (!db.isOpen()) {
        errorText = db.errorText();
        return false;
    }
    SqlResult rows = sourceMachineId < 1
                         ? db.exec(QStringLiteral("SELECT Template, Authority, Reject, TimeZone FROM Templates "
                                                  "WHERE UserID=? ORDER BY ID DESC"),
                                   {userId})
                         : db.exec(QStringLiteral("SELECT Template, Authority, Reject, TimeZone FROM Templates "
                                                  "WHERE UserID=? AND MachineID=? ORDER BY ID DESC"),
                                   {userId, sourceMachineId});
    if (!rows.ok()) {
        errorText = rows.errorText();
        return false;
    }
    if (!rows.next()) {
        errorText = QStringLiteral("Record with UserID \"%1\" and MachineID \"%2\" not found!")
                        .arg(userId)
                        .arg(sourceMachineId);
        return false;
    }
    templateText = rows.text(QStringLiteral("Template"));
    authority = rows.integer(QStringLiteral("Authority"));
    reject = rows.integer(QStringLiteral("Reject"));
    timeZone = rows.integer(QStringLiteral("TimeZone"));
    return true;
}

bool TDM_Functions::UploadSelectedTemplates(int machineId, const QStringList& lines, const UserProgressEvent& progress,
                                            QString& resultText)
{
    uint16_t logs = 0, logCap = 0, enrolled = 0, capacity = 0;
    bool countersRead = false;
    ReadAndStoreInformation(machineId, logs, logCap, enrolled, capacity, countersRead, resultText);
    if (!countersRead)
        return false; // the free places are unknown; the text says why
    const int freePlaces = int(capacity) - int(enrolled);
    const int count = int(lines.size());
    if (freePlaces < count) {
        resultText = QString::asprintf("Machine has no space for more (%d) Templates, The Free Space is (%d / %d)!",
                                       count, freePlaces, int(capacity));
        return false;
    }
    bool ok = true;
    for (int i = 1; i <= count; ++i) {
        processPendingMessages();
        UserSelectionLine selection;
        if (!ParseUserSelectionLine(lines.at(i - 1), selection, resultText)) {
            ok = false;
            break;
        }
        const QString id = QString::number(selection.UserID);
        bool stop = false;
        if (progress)
            progress(0, selection.MachineID, selection.UserID, LookupEmployeeName(selection.UserID), i, count, stop);
        if (stop) {
            resultText = kInterrupted;
            ok = false;
            break;
        }
        QString templateText;
        int authority = 0, reject = 0, timeZone = 0;
        if (!FindSourceTemplate(m_context.SystemConnectionString, selection.UserID, selection.MachineID, templateText,
                                authority, reject, timeZone, resultText)) {
            ok = false;
            break;
        }
        QString ignored;
        m_session.RemoveUserRecord(id, ignored);
        if (!m_session.PutUserRecord(id, templateText, timeZone, reject, authority, resultText)) {
            ok = false;
            break;
        }
        if (progress) {
            bool ignoredStop = false;
            progress(1, selection.MachineID, selection.UserID, LookupEmployeeName(selection.UserID), i, count,
                     ignoredStop);
        }
    }
    RefreshMachineInformation(machineId);
    if (ok)
        resultText = QStringLiteral("OK, User(s) Transfered");
    return ok;
}

bool TDM_Functions::RemoveSelectedTemplates(int machineId, const QStringList& lines, const UserProgressEvent& progress,
                                            int& failures, QString& resultText)
{
    failures = 0;
    const int count = int(lines.size());
    bool ok = true;
    for (int i = 1; i <= count; ++i) {
        processPendingMessages();
        UserSelectionLine selection;
        if (!ParseUserSelectionLine(lines.at(i - 1), selection, resultText)) {
            ok = false;
            break;
        }
        const QString name = LookupEmployeeName(selection.UserID);
        bool stop = false;
        if (progress)
            progress(0, selection.MachineID, selection.UserID, name, i, count, stop);
        if (stop) {
            resultText = kInterrupted;
            ok = false;
            break;
        }
        QString ignored;
        if (!m_session.RemoveUserRecord(QString::number(selection.UserID), ignored))
            ++failures;
        if (progress) {
            bool ignoredStop = false;
            progress(1, selection.MachineID, selection.UserID, name, i, count, ignoredStop);
        }
    }
    if (ok) {
        resultText = failures > 0
                         ? QString::asprintf("OK, \"%d\" Record(s) Removed, \"%d\" Records Failed (not found in the "
                                             "Machine)",
                                             count - failures, failures)
                         : QString::asprintf("OK, \"%d\" Record(s) Removed", count);
    }
    RefreshMachineInformation(machineId);
    return ok;
}

bool TDM_Functions::RegisterEmployeeMessages(int machineId, const QStringList& lines, const UserProgressEvent& progress,
                                             int& failures, const QString& message, QString& resultText)
{
    return UserMessages(MessageAction::Register, machineId, lines, progress, failures, message, resultText);
}

bool TDM_Functions::RemoveEmployeeMessages(int machineId, const QStringList& lines, const UserProgressEvent& progress,
                                           int& failures, QString& resultText)
{
    return UserMessages(MessageAction::Remove, machineId, lines, progress, failures, QString(), resultText);
}

bool TDM_Functions::UserMessages(MessageAction action, int machineId, const QStringList& lines,
                                 const UserProgressEvent& progress, int& failures, const QString& message,
                                 QString& resultText)
{
    failures = 0;
    const int count = int(lines.size());
    bool ok = true;
    for (int i = 1; i <= count; ++i) {
        processPendingMessages();
        UserSelectionLine selection;
        if (!ParseUserSelectionLine(lines.at(i - 1), selection, resultText)) {
            ok = false;
            break;
        }
        if (progress) {
            bool stop = false;
            progress(0, selection.MachineID, selection.UserID, LookupEmployeeName(selection.UserID), i, count, stop);
            if (stop) {
                resultText = kInterrupted;
                ok = false;
                break;
            }
        }
        const QString id = QString::number(selection.UserID);
        QString ignored;
        const bool done = action == MessageAction::Register ? m_session.AddUserMessage(id, message, ignored)
                                                            : m_session.RemoveUserMessage(id, ignored);
        if (!done)
            ++failures;
    }
    if (ok) {
        if (action == MessageAction::Register)
            resultText = failures > 0 ? QString::asprintf("OK, \"%d\" User Message Defined, \"%d\" Failed.",
                                                          count - failures, failures)
                                      : QString::asprintf("OK, \"%d\" User Message Defined", count);
        else
            resultText = failures > 0 ? QString::asprintf("OK, \"%d\" User(s) Message  Removed, \"%d\" Failed.",
                                                          count - failures, failures)
                                      : QString::asprintf("OK, \"%d\" User(s) Message Removed", count);
    }
    RefreshMachineInformation(machineId);
    return ok;
}

bool TDM_Functions::UploadSelectedNames(int machineId, const QStringList& lines, const UserProgressEvent& progress,
                                        int& failures, QString& resultText)
{
    failures = 0;
    ReaderInformation info;
    bool ok = true;
    if (!m_session.GetReaderInfo(info, resultText)) {
        resultText = QStringLiteral("Unable to Read the Machine Information!");
        ok = false;
    } else if (info.ModelName != QLatin1String("HP4K")) {
        resultText =
            QStringLiteral("Users Messages only supported on HP 4000. Current Machine Model: ") + info.ModelName;
        ok = false;
    }
    const int count = int(lines.size());
    for (int i = 1; ok && i <= count; ++i) {
        processPendingMessages();
        UserSelectionLine selection;
        if (!ParseUserSelectionLine(lines.at(i - 1), selection, resultText)) {
            ok = false;
            break;
        }
        const QString id = QString::number(selection.UserID);
        QString name;
        QString ignored;
        ExtUserRecord record;
        if (!m_session.GetExtUserRecord(id, record, ignored)) {
            ++failures;
        } else {
            name = LookupEmployeeName(selection.UserID);
            record.setName(PadFixedText(name, NameLength));
            if (!m_session.PutExtUserRecord(id, record, ignored))
                ++failures;
        }
        if (progress) {
            bool stop = false;
            progress(0, selection.MachineID, selection.UserID, name, i, count, stop);
            if (stop) {
                resultText = kInterrupted;
                ok = false;
                break;
            }
        }
    }
    if (ok)
        resultText = failures > 0 ? QString::asprintf("OK, \"%d\" User(s) Names Transferred, \"%d\" Failed.",
                                                      count - failures, failures)
                                  : QString::asprintf("OK, \"%d\" User(s) Names Transferred", count);
    RefreshMachineInformation(machineId);
    return ok;
}

} // namespace tv
