/*
 * Runs operations on one terminal through a session object the caller hands in, and moves user
 * templates between that terminal and the Templates table. None of the operations opens the
 * session itself, so OpenMachineSession comes before them and CloseMachineSession after. Work on
 * selected users goes through ForEachSelectedUser, which parses each line, calls an action for it
 * and reports progress. A backup goes from downloaded lines to rows in memory and then into one
 * database transaction. Operations that can change the number of users, and several others, end by
 * storing the terminal's counters again.
 */
#include "operations/TDM_Functions.h"

#include "base/AppContext.h"
#include "db/PgCopy.h"
#include "db/SqlSession.h"
#include "db/SystemSchema.h"
#include "db/TableStatistics.h"
#include "operations/MachineInformationStore.h"
#include "terminal/FixedText.h"
#include "terminal/MachineSession.h"
#include "terminal/TDM_HandPunch.h"
#include "terminal/UserRecordLine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <functional>
#include <span>
#include <vector>

namespace tv {

namespace {

const QString kInterrupted = QStringLiteral("Interrupted by the user!");

// Called between steps of long loops so that windows repaint and a press of a stop button gets
// through. Event handlers therefore run in the middle of an operation, and code around a call must
// expect that. Without an application object there is no event loop to serve and nothing happens.
void processPendingMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Errors about a backup end with the raw record line, so that the record concerned can be found.
QString userRecordSuffix(const QString& line)
{
    return QStringLiteral(". User Record: \"%1\"").arg(line);
}

// Rows per statement when the backup writes many rows on SQLite and
// PostgreSQL: 6 bound values a row stays below the limits of both engines.
// ODBC back ends differ in what they take (Access has no UPDATE ... FROM and
// no multi-row VALUES, Oracle no multi-row VALUES), so there every row is one
// plain statement.
constexpr int kRowsPerStatement = 100;

int rowsPerStatement(DatabaseProvider provider)
{
    // A full chunk binds 600 values for an insert (100 rows of 6) and 500 for an update (100 rows
    // of 5).
    return provider == DatabaseProvider::ODBC ? 1 : kRowsPerStatement;
}

// One user's record on its way into Templates. StoreBackupLines keeps one of these per user ID,
// however many lines the user had.
struct BackupRow {
    UserRecordLine record;
    QString line;
    // Below zero until a stored row is matched; the sign later decides between UPDATE and INSERT.
    qint64 rowId = -1;
};

using BackupChunk = std::span<const BackupRow* const>;

// `count` times `item`, separated by `separator`.
QString repeated(const QString& item, qsizetype count, QChar separator = QLatin1Char(','))
{
    // The separator goes before each item but the first, so "(?)" three times gives "(?),(?),(?)"
    // and a count of zero gives an empty text.
    QString text;
    text.reserve((item.size() + 1) * count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            text += separator;
        text += item;
    }
    return text;
}

// The placeholders are filled by position, so the values must be appended in the order of the
// column list. The machine number is repeated for each row because the records themselves are
// stored without it.
void insertStatement(BackupChunk rows, int machineId, QString& sql, QVariantList& params)
{
    sql = QStringLiteral("INSERT INTO Templates (UserID,MachineID,Template,Authority,Reject,TimeZone) VALUES ")
          + repeated(QStringLiteral("(?,?,?,?,?,?)"), qsizetype(rows.size()));
    for (const BackupRow* row : rows)
        params << row->record.UserID << machineId << row->record.Template << row->record.Authority << row->record.Reject
               << row->record.TimeZone;
}

// One row: a plain UPDATE by ID. More rows: one UPDATE ... FROM a VALUES list
// of the rows (its columns are column1..column5 on SQLite and PostgreSQL
// alike; PostgreSQL takes untyped values as text, so the integers are cast).
void updateStatement(BackupChunk rows, QString& sql, QVariantList& params)
{
    // ODBC gets this form each time, as its chunks hold one row. The other engines get it for a
    // last chunk of one: 101 updates run as a statement for 100 rows and this one.
    if (rows.size() == 1) {
        const BackupRow& row = *rows.front();
        sql = QStringLiteral("UPDATE Templates SET Template=?, Authority=?, Reject=?, TimeZone=? WHERE ID=?");
        params << row.record.Template << row.record.Authority << row.record.Reject << row.record.TimeZone << row.rowId;
        return;
    }
    params.reserve(qsizetype(rows.size()) * 5);
    // The ID comes first here because it becomes column1, which the WHERE clause compares; the
    // single-row form binds it last.
    for (const BackupRow* row : rows)
        params << row->rowId << row->record.Template << row->record.Authority << row->record.Reject
               << row->record.TimeZone;
    sql = QStringLiteral("UPDATE Templates SET Template=v.column2, Authority=v.column3, Reject=v.column4, "
                         "TimeZone=v.column5 FROM (VALUES ")
          + repeated(QStringLiteral("(CAST(? AS INTEGER),?,CAST(? AS INTEGER),CAST(? AS INTEGER),CAST(? AS INTEGER))"),
                     qsizetype(rows.size()))
          + QStringLiteral(") AS v WHERE Templates.ID=v.column1");
}

// PostgreSQL: the new rows in one COPY instead of a statement per hundred,
// whose values Qt's driver sends as text for the server to parse.
bool copyInserts(SqlSession& db, const std::vector<const BackupRow*>& rows, int machineId, QString& errorText)
{
    QByteArray data;
    data.reserve(qsizetype(rows.size()) * 64);
    const QByteArray machine = QByteArray::number(machineId);
    // One line per row in COPY's text format: tabs between the columns, a line feed at the end, in
    // the column order of the COPY statement. A stray tab or line feed in a value would shift the
    // columns, so the template, the one text among them, goes through CopyField; the numbers
    // cannot contain either.
    for (const BackupRow* row : rows)
        data += QByteArray::number(row->record.UserID) + '\t' + machine + '\t' + CopyField(row->record.Template) + '\t'
                + QByteArray::number(row->record.Authority) + '\t' + QByteArray::number(row->record.Reject) + '\t'
                + QByteArray::number(row->record.TimeZone) + '\n';
    if (db.copyIn(
            QStringLiteral("COPY Templates (UserID, MachineID, Template, Authority, Reject, TimeZone) FROM STDIN"),
            data))
        return true;
    // The server names the failing line of the COPY ("COPY templates, line
    // 150: ..."): the error names its record as the statements' errors do.
    errorText = db.errorText();
    static const QRegularExpression failedLine(QStringLiteral("COPY templates, line (\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = failedLine.match(errorText);
    const qsizetype line = match.hasMatch() ? match.captured(1).toLongLong() : 0;
    if (line >= 1 && size_t(line) <= rows.size())
        errorText += userRecordSuffix(rows[size_t(line - 1)]->line);
    return false;
}

// Runs `rows` through statements of up to `perStatement` rows each.
bool writeInChunks(SqlSession& db, const std::vector<const BackupRow*>& rows, size_t perStatement,
                   const std::function<void(BackupChunk, QString&, QVariantList&)>& statement, QString& errorText)
{
    // The last chunk takes what is left: 250 rows at 100 per statement run as 100, 100 and 50.
    // perStatement must be at least 1, or start would not advance. The caller holds the
    // transaction, so chunks written before a failing one are undone with it.
    for (size_t start = 0; start < rows.size(); start += perStatement) {
        const BackupChunk chunk(rows.data() + start, std::min(perStatement, rows.size() - start));
        QString sql;
        QVariantList params;
        params.reserve(qsizetype(chunk.size()) * 9);
        statement(chunk, sql, params);
        SqlResult result = db.exec(sql, params);
        if (!result.ok()) {
            // The database rejects the statement as a whole, so the record named is the first of
            // its chunk; with more than one row the cause may be in a later one.
            errorText = result.errorText() + userRecordSuffix(chunk.front()->line);
            return false;
        }
    }
    return true;
}

} // namespace

TDM_Functions::TDM_Functions(TDM_HandPunch& session, const AppContext& context, NameLookup lookupEmployeeName)
    : m_session(session), m_context(context), m_lookupName(std::move(lookupEmployeeName))
{}

// Gives an empty name when no lookup function was supplied, so callers need no check of their own.
QString TDM_Functions::LookupEmployeeName(int userId) const
{
    return m_lookupName ? m_lookupName(QString::number(userId)) : QString();
}

// Claims the object for one run and refuses a second claim while the flag is up. This matters
// because processPendingMessages can deliver another start command while a loop is still using the
// session.
bool TDM_Functions::BeginRun()
{
    if (m_runInProgress)
        return false;
    m_runInProgress = true;
    return true;
}

bool TDM_Functions::OpenMachineSession(int machineId, QString& resultText)
{
    // The tv:: prefix is needed: inside the class the plain name finds this member, which hides
    // the free function.
    return tv::OpenMachineSession(m_session, m_context.SystemConnectionString, machineId, resultText);
}

void TDM_Functions::CloseMachineSession()
{
    tv::CloseMachineSession(m_session);
}

// Without the beep nothing is sent to the terminal here, and success then rests on the session
// having been opened beforehand.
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

// For callers that need no distinction between a failed read and a failed store: both come back as
// false with a text.
bool TDM_Functions::UpdateMachineInformation(int machineId, uint16_t& logsPresent, uint16_t& logCapacity,
                                             uint16_t& usersEnrolled, uint16_t& userCapacity, QString& resultText)
{
    bool countersRead = false;
    return ReadAndStoreInformation(machineId, logsPresent, logCapacity, usersEnrolled, userCapacity, countersRead,
                                   resultText);
}

// There are two ways to fail, and countersRead tells them apart. False means the terminal gave no
// answer and the four counters were left as they were; true with a false result means the counters
// are good but the database did not take them.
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
    // Set before the database is touched, so UploadSelectedTemplates can go on with the counters
    // when only storing them fails.
    countersRead = true;

    return StoreMachineInformation(m_context.SystemConnectionString, machineId, info, QDateTime::currentDateTime(),
                                   resultText);
}

// Takes no part in the outcome of the operation before it: the result is dropped and the error
// goes into a local text, so the caller's resultText survives.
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
    // Runs after a failed clear as well, so the stored counters follow whatever state the terminal
    // is in now.
    RefreshMachineInformation(machineId);
    return ok;
}

// The machine number is unused, as the command goes to the terminal the session is connected to.
// On failure resultText keeps the session's own reason; the calibration and function key
// operations below work the same way.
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
    // All records are held in memory before the database is opened, so no transaction stays open
    // during the slow transfer, and a broken download stores nothing.
    bool ok = m_session.DownloadUserRecords(&lines, progress, usersRead, kilobytesRead, recordsPerBank, resultText);
    // A terminal without users skips the store and still counts as a success. StepAllowed comes
    // first, and when it refuses, its text is the result and the table is not touched.
    if (ok && !lines.isEmpty())
        ok = m_session.StepAllowed(resultText)
             && StoreBackupLines(m_context.SystemConnectionString, machineId, lines, resultText);
    if (ok)
        resultText = QString::asprintf("OK, Users: %d, KB: %d, %d U/B", usersRead, kilobytesRead, recordsPerBank);
    RefreshMachineInformation(machineId);
    return ok;
}

// Merges one machine's records into Templates: users already stored for it are updated, new ones
// inserted, and stored users missing from the lines keep their rows. Parsing, matching and writing
// are separate passes, and the writes share one transaction, so the table gets the whole backup or
// none of it.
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
        // A user must end up with one entry: two would share one row ID in the updates or be
        // inserted twice. The first entry keeps its place in the vector, so the indexes already
        // held in rowOfUser stay right.
        const auto known = rowOfUser.constFind(row.record.UserID);
        if (known != rowOfUser.cend()) {
            rows[*known].record = row.record; // the same user twice: the later record wins
            rows[*known].line = row.line;
            continue;
        }
        // The size before push_back is the index the new row will get, so these two lines must
        // keep their order.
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
        // One query fetches the machine's rows and rowOfUser finds the matching record for each,
        // in place of a lookup per user. The surrounding block ends the result before the session
        // is used for writing.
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
    // These lists point into rows, so rows must not grow or be reordered from here until the
    // writing is done.
    std::vector<const BackupRow*> updates, inserts;
    for (const BackupRow& row : rows)
        (row.rowId >= 0 ? updates : inserts).push_back(&row);

    const size_t perStatement = size_t(rowsPerStatement(db.provider()));
    // Updates go first, and a failure there skips the inserts. PostgreSQL takes its inserts
    // through COPY, with no COPY started for an empty list; the other engines use chunked
    // statements, for which the lambda adds the machine number that the common signature has no
    // room for.
    const bool written = writeInChunks(db, updates, perStatement, updateStatement, errorText)
                         && (db.provider() == DatabaseProvider::PostgreSQL
                                 ? inserts.empty() || copyInserts(db, inserts, machineId, errorText)
                                 : writeInChunks(
                                     db, inserts, perStatement,
                                     [machineId](BackupChunk chunk, QString& sql, QVariantList& params) {
                                         insertStatement(chunk, machineId, sql, params);
                                     },
                                     errorText));
    if (!written)
        return false; // the session rolls the transaction back
    if (!db.commit()) {
        errorText = db.errorText();
        return false;
    }
    // Updates leave the row count as it was, so only inserts can call for new statistics. It comes
    // after the commit, when the backup can no longer be lost.
    if (!inserts.empty())
        RefreshStatisticsIfGrown(db, QStringLiteral("Templates")); // only a matter of speed when it fails
    return true;
}

// Only the first row of the result is read, so the ORDER BY decides which copy is used. A
// sourceMachineId below 1 searches across all machines. The output values are written only once a
// row has been found.
bool TDM_Functions::FindSourceTemplate(const QString& connectionString, int userId, int sourceMachineId,
                                       QString& templateText, int& authority, int& reject, int& timeZone,
                                       QString& errorText)
{
    SqlSession db(connectionString);
    if (!db.isOpen()) {
        errorText = db.errorText();
        return false;
    }
    // Without a machine: the employee's latest copy.
    SqlResult rows = sourceMachineId < 1
                         ? db.exec(QStringLiteral("SELECT Template, Authority, Reject, TimeZone FROM Templates "
                                                  "WHERE UserID=? ORDER BY ")
                                       + TemplatesNewestFirst(),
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

// Lines are parsed one at a time, so a bad line or a stop ends the run with the users before it
// already handled; nothing is taken back. An action returns false to end the run, or returns true
// and counts the failure itself to go on with the next user.
bool TDM_Functions::ForEachSelectedUser(const QStringList& lines, const UserProgressEvent& progress,
                                        const PerUserAction& action, QString& resultText)
{
    const int count = int(lines.size());
    for (int i = 1; i <= count; ++i) {
        processPendingMessages();
        UserSelectionLine user;
        if (!ParseUserSelectionLine(lines.at(i - 1), user, resultText))
            return false;
        // Phase 0 announces a user and phase 1 says the user is done. The stop flag starts as
        // false for each call, so a handler that ignores it lets the run go on. It must be called
        // only when progress is set.
        const auto report = [&](int phase, const QString& name) {
            bool stop = false;
            progress(phase, user.MachineID, user.UserID, name, i, count, stop);
            return stop;
        };
        QString name;
        // A stop at this point leaves the current user untouched, because the action has not run
        // yet.
        if (progress && !action.reportAfterAct) {
            name = LookupEmployeeName(user.UserID);
            if (report(0, name)) {
                resultText = kInterrupted;
                return false;
            }
        }
        if (!action.act(user, name, resultText))
            return false;
        // In this order the action can supply the name to be shown, but a stop comes after the
        // current user's change has been made.
        if (progress && action.reportAfterAct && report(0, name)) {
            resultText = kInterrupted;
            return false;
        }
        if (progress && action.reportDone)
            report(1, name); // the stop flag is not looked at after a user is done
    }
    return true;
}

bool TDM_Functions::UploadSelectedTemplates(int machineId, const QStringList& lines, const UserProgressEvent& progress,
                                            QString& resultText)
{
    uint16_t logs = 0, logCap = 0, enrolled = 0, capacity = 0;
    bool countersRead = false;
    // The return value is passed over on purpose: a failure to store the counters does not prevent
    // an upload, while missing counters do.
    ReadAndStoreInformation(machineId, logs, logCap, enrolled, capacity, countersRead, resultText);
    if (!countersRead)
        return false; // the free places are unknown; the text says why
    // With a capacity of 512 and 500 enrolled, 12 places are free and a selection of 13 is refused
    // before anything is sent. Each line counts as one place, including that of a user who is
    // already on the terminal.
    const int freePlaces = int(capacity) - int(enrolled);
    const int count = int(lines.size());
    if (freePlaces < count) {
        resultText = QString::asprintf("Machine has no space for more (%d) Templates, The Free Space is (%d / %d)!",
                                       count, freePlaces, int(capacity));
        return false;
    }
    PerUserAction upload;
    upload.reportDone = true;
    // user.MachineID names the machine whose stored copy is wanted, while machineId is the
    // terminal being written. The first user that fails ends the upload, in contrast to the
    // removals, which only count failures.
    upload.act = [this](const UserSelectionLine& user, QString&, QString& text) {
        QString templateText;
        int authority = 0, reject = 0, timeZone = 0;
        // The template is fetched before the old record is removed, so a user without a stored
        // copy keeps the record on the terminal.
        if (!FindSourceTemplate(m_context.SystemConnectionString, user.UserID, user.MachineID, templateText, authority,
                                reject, timeZone, text))
            return false;
        const QString id = QString::number(user.UserID);
        QString ignored;
        m_session.RemoveUserRecord(id, ignored); // a user not on the terminal yet is simply written
        // The argument order here is time zone, reject, authority, the reverse of
        // FindSourceTemplate's; all three are integers, so the compiler would not notice a swap.
        return m_session.PutUserRecord(id, templateText, timeZone, reject, authority, text);
    };
    const bool ok = ForEachSelectedUser(lines, progress, upload, resultText);
    RefreshMachineInformation(machineId);
    if (ok)
        resultText = QStringLiteral("OK, User(s) Transfered");
    return ok;
}

bool TDM_Functions::RemoveSelectedTemplates(int machineId, const QStringList& lines, const UserProgressEvent& progress,
                                            int& failures, QString& resultText)
{
    failures = 0;
    PerUserAction remove;
    remove.reportDone = true; // whether the removal succeeded or not
    // Returning true each time keeps one missing user from ending the run. failures is captured by
    // reference, so after a stop it still holds the number counted so far.
    remove.act = [this, &failures](const UserSelectionLine& user, QString&, QString&) {
        QString ignored;
        if (!m_session.RemoveUserRecord(QString::number(user.UserID), ignored))
            ++failures;
        return true;
    };
    const bool ok = ForEachSelectedUser(lines, progress, remove, resultText);
    if (ok) {
        // With 10 lines and 2 failures the text reports 8 removed and 2 failed. After a stop or a
        // bad line this is skipped, and the loop's own text remains.
        const int count = int(lines.size());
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
    // The empty message only fills the parameter, as the removal branch does not read it.
    return UserMessages(MessageAction::Remove, machineId, lines, progress, failures, QString(), resultText);
}

// Registering and removing differ in the session call and the closing text, so they share this
// body. Failures are counted and do not end the run.
bool TDM_Functions::UserMessages(MessageAction action, int machineId, const QStringList& lines,
                                 const UserProgressEvent& progress, int& failures, const QString& message,
                                 QString& resultText)
{
    failures = 0;
    PerUserAction send;
    // message and failures are captured by reference, which holds because the action is used only
    // within this call.
    send.act = [this, action, &message, &failures](const UserSelectionLine& user, QString&, QString&) {
        const QString id = QString::number(user.UserID);
        QString ignored;
        const bool done = action == MessageAction::Register ? m_session.AddUserMessage(id, message, ignored)
                                                            : m_session.RemoveUserMessage(id, ignored);
        if (!done)
            ++failures;
        return true;
    };
    const bool ok = ForEachSelectedUser(lines, progress, send, resultText);
    if (ok) {
        const int count = int(lines.size());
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
    // A flag takes the place of early returns so that the counters are refreshed at the end on
    // each path, including a wrong model or an unreadable terminal.
    bool ok = true;
    if (!m_session.GetReaderInfo(info, resultText)) {
        resultText = QStringLiteral("Unable to Read the Machine Information!");
        ok = false;
    } else if (info.ModelName != QLatin1String("HP4K")) {
        resultText =
            QStringLiteral("Users Messages only supported on HP 4000. Current Machine Model: ") + info.ModelName;
        ok = false;
    }
    if (ok) {
        PerUserAction names;
        names.reportAfterAct = true; // with the name written, empty when the record could not be read
        // Reads the user's extended record, replaces the name and writes the record back, so its
        // other fields keep the terminal's values. A failed read skips the write and counts once;
        // a failed write also counts once, so failures cannot exceed the number of lines.
        names.act = [this, &failures](const UserSelectionLine& user, QString& name, QString&) {
            const QString id = QString::number(user.UserID);
            QString ignored;
            ExtUserRecord record;
            if (!m_session.GetExtUserRecord(id, record, ignored)) {
                ++failures;
                return true;
            }
            name = LookupEmployeeName(user.UserID);
            // The name is fitted to NameLength for the record, while the progress report gets it
            // as looked up.
            record.setName(PadFixedText(name, NameLength));
            if (!m_session.PutExtUserRecord(id, record, ignored))
                ++failures;
            return true;
        };
        ok = ForEachSelectedUser(lines, progress, names, resultText);
    }
    if (ok) {
        const int count = int(lines.size());
        resultText = failures > 0 ? QString::asprintf("OK, \"%d\" User(s) Names Transferred, \"%d\" Failed.",
                                                      count - failures, failures)
                                  : QString::asprintf("OK, \"%d\" User(s) Names Transferred", count);
    }
    RefreshMachineInformation(machineId);
    return ok;
}

} // namespace tv
