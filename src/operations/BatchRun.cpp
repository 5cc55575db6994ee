/*
 * Works through a list of machines on the calling thread, one shared terminal session for the
 * whole run and one lock per machine, and keeps rows, counters and a summary that views follow
 * through signals. Rows come from loadRows(), which therefore has to run before run(); an object
 * runs once, since m_finished afterwards turns both run() and reserveSession() away. Long terminal
 * calls report back through progress callbacks, which handle pending events and then look at the
 * stop flags those events may have set. Database follow-ups of a terminal step are written only
 * while mayWrite() agrees.
 */
#include "operations/BatchRun.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "base/TextDateHelpers.h"
#include "base/WaitProcessingMessages.h"
#include "db/ConnectionPool.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "operations/MachineLock.h"
#include "operations/OperationHealth.h"
#include "operations/PunchPoll.h"
#include "operations/TDM_Functions.h"
#include "terminal/MachineSession.h"
#include "terminal/TDM_HandPunch.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace tv {

namespace {

const QString kInterrupted = QStringLiteral("Interrupted by the user!");

// Gives queued clicks a chance to reach requestStop() while the run occupies the thread. Slots
// called from here can re-enter the BatchRun, so its state has to be consistent at every call.
// Without an application object it does nothing.
void processPendingMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// The terminal session asks the machine's lock before every command while
// the machine is worked.
class LockGuardedSession {
public:
    // Installs the guard only for a lock that is held; otherwise StepGuard is left as it was. The
    // lambda keeps the raw pointer, so the lock must outlive this object.
    LockGuardedSession(TDM_HandPunch& session, MachineLock* lock) : m_session(session)
    {
        if (lock && lock->held())
            m_session.StepGuard = [lock](QString& resultText) { return lock->stillHeld(&resultText); };
    }
    // Clears the guard whether or not this object set it, so two of these must not be nested on
    // one session.
    ~LockGuardedSession() { m_session.StepGuard = nullptr; }
    // A copy's destructor would remove the guard while the original still relies on it.
    LockGuardedSession(const LockGuardedSession&) = delete;
    LockGuardedSession& operator=(const LockGuardedSession&) = delete;

private:
    TDM_HandPunch& m_session;
};

} // namespace

BatchRun::BatchRun(TDM_Functions& functions, BatchRequest request, QObject* parent)
    : QObject(parent), m_functions(functions), m_request(std::move(request))
{}

// Covers a run that was reserved but never started; after run() the session is already given back
// and this does nothing. The TDM_Functions object has to outlive the run for this call.
BatchRun::~BatchRun()
{
    releaseSession();
}

// Repeated calls are harmless: a reservation already held answers true without a second
// BeginRun(), so a single EndRun() balances it. A finished run cannot reserve again.
bool BatchRun::reserveSession()
{
    if (m_holdsSession)
        return true;
    if (m_finished || !m_functions.BeginRun())
        return false;
    m_holdsSession = true;
    return true;
}

// The flag makes this callable from both run() and the destructor, with EndRun() reached once per
// successful BeginRun().
void BatchRun::releaseSession()
{
    if (!m_holdsSession)
        return;
    m_holdsSession = false;
    m_functions.EndRun();
}

// With 5 machines and 1 error a completed run reads "Done, Total: 5 , Errors: 1"; one ended by the
// operator after 2 machines reads "Interrupted by the user!, Total: 2 , Errors: 0".
QString BatchRun::summaryText(bool completed, const QString& loopText, int total, int errors)
{
    return completed ? QString::asprintf("Done, Total: %d , Errors: %d", total, errors)
                     : QStringLiteral("%1, Total: %2 , Errors: %3").arg(loopText).arg(total).arg(errors);
}

QString BatchRun::interruptedText()
{
    return kInterrupted;
}

QString BatchRun::busyText()
{
    return QStringLiteral("Another operation is still working on the machines. Wait until its window has closed, "
                          "then try again.");
}

// Starts from an empty list, so it may be called again. An ID listed twice gives two rows, and the
// machine is then worked twice.
void BatchRun::loadRows()
{
    m_rows.clear();
    SqlSession db(m_functions.Context().SystemConnectionString);
    for (const QString& entry : m_request.machines) {
        int id = 0;
        if (!TryParseInteger(entry, id))
            continue;
        TNodeLog row;
        // The text is rebuilt from the parsed number, so the later MachineID.toInt() gives the
        // same ID whatever the entry looked like.
        row.IDText = QString::number(id);
        row.MachineID = row.IDText;
        row.Pending = true;
        // A connection that did not open is turned into a failed result, so that it and a failed
        // query share the branch below.
        SqlResult machine = db.isOpen() ? db.exec(QStringLiteral("SELECT * FROM Machine WHERE ID=?"), {id})
                                        : SqlResult::failure(db.errorText());
        if (!machine.ok()) {
            // A machine the database could not tell about is not dropped: its
            // row fails with the reason, like a machine that cannot be reached.
            row.LoadError = notLoadedText(machine.errorText());
            m_rows << row;
            continue;
        }
        if (!machine.next())
            continue;
        // The name is read before the second next(), which moves the result past this row.
        row.Caption = machine.text(QStringLiteral("Name"));
        row.NameCopy = row.Caption;
        if (machine.next())
            continue; // exactly one row required
        m_rows << row;
    }
    emit rowsLoaded();
}

QString BatchRun::notLoadedText(const QString& databaseError)
{
    return QStringLiteral("The machine could not be read from the database: ") + databaseError;
}

// Ignored unless the run is going. The flag is a plain bool, so unlike requestEnd() this belongs
// on the run's own thread, typically in a slot called while events are processed.
void BatchRun::requestStop()
{
    if (m_running)
        m_stopRequested = true;
}

// Touches only the two atomic flags, which is what allows a call from another thread. A request
// made before the run has started is dropped.
void BatchRun::requestEnd()
{
    if (m_running)
        m_endRequested = true;
}

void BatchRun::run()
{
    // Events are handled during the loop, so a slot could call run() again; the running check
    // stops that nested call.
    if (m_running || m_finished)
        return;
    // A refused run still ends with finished(false), so a view waiting for the end is not left
    // hanging, but started() is not sent. It counts as finished and cannot be retried with this
    // object.
    if (!reserveSession()) {
        m_summary = busyText();
        m_finished = true;
        emit statusTextChanged(m_summary);
        emit finished(false);
        return;
    }
    m_stopRequested = false;
    m_running = true;
    emit started();

    QString loopText;
    bool completed = false;
    const OwnConnectionReuse lockConnections;
    // Exceptions from a machine's work are caught inside the loop and fail only that row. What
    // arrives here came from elsewhere in the loop and ends the whole run, with its message
    // leading the summary.
    try {
        completed = runMachineLoop(loopText);
    } catch (const std::exception& e) {
        loopText = QString::fromUtf8(e.what());
        completed = false;
    }
    // Given back before the closing signals, so a slot of finished() can already start another
    // run.
    releaseSession();
    // Set to the number of rows even after an early stop, so a progress display reaches its end.
    // How many machines were really begun is in m_total.
    m_machinesDone = int(m_rows.size());
    emit machinesDoneChanged(m_machinesDone);
    m_summary = summaryText(completed, loopText, m_total, m_errors);
    // The state flags change before the signals go out, so slots see isFinished() as true and the
    // summary in place.
    m_running = false;
    m_finished = true;
    emit statusTextChanged(m_summary);
    emit finished(completed);
}

bool BatchRun::askStop(const QString& question)
{
    // A Yes leaves m_stopRequested set. After a Yes to the question about users, the loop
    // therefore asks about the machines before the next one, and a No there carries on with the
    // remaining machines.
    if (Dialogs().message(MsgIcon::Warning, MsgButtons::YesNo, question) == MsgResult::Yes)
        return true;
    // A No withdraws the request; otherwise every following check would ask again.
    m_stopRequested = false;
    return false;
}

// Whether the work in progress is to stop: at once when the run is being
// ended, after the question when the operator asked to stop.
bool BatchRun::stopAsked(const QString& question)
{
    if (m_endRequested)
        return true;
    return m_stopRequested && askStop(question);
}

// Each pass takes one row through lock, session, work, outcome record and close. A failing machine
// marks its row and the loop goes on; only a stop, or an exception not caught inside, ends it
// early.
bool BatchRun::runMachineLoop(QString& loopText)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        m_currentRow = i;
        if (stopAsked(QStringLiteral("Stop Processing Machines?"))) {
            loopText = kInterrupted;
            return false;
        }
        // Counted after the stop check, so a run of 5 stopped before the third machine reports a
        // total of 2.
        ++m_total;
        emit currentRowChanged(i);
        emit statusTextChanged(QStringLiteral("Working on Machine: ") + m_rows[i].Caption
                               + QStringLiteral(", Please wait ..."));
        m_rows[i].Working = true;
        emit rowChanged(i);

        QString resultText;
        // Reset for each machine, because the outcome record below reads it even when the poll was
        // never reached.
        m_punchesPolled = 0;
        const int machineId = m_rows[i].MachineID.toInt();
        // A session that serves another machine is neither used nor closed here.
        const bool sessionOfAnother = SessionHeldByOtherMachine(m_functions.Session(), machineId);
        // No other run, here or in another program, works on the machine
        // meanwhile; every command and write of its work first asks whether
        // the lock is still ours.
        std::optional<MachineLock> lock;
        if (m_rows[i].LoadError.isEmpty())
            lock.emplace(m_functions.Context().SystemConnectionString, machineId);
        // Declared after the lock so that it is destroyed first; the guard is gone before the lock
        // it points to.
        const LockGuardedSession guarded(m_functions.Session(), lock ? &*lock : nullptr);
        if (!lock) {
            resultText = m_rows[i].LoadError;
            setSucceeded(m_rows[i], false);
        } else if (!lock->held()) {
            resultText = lock->failureText();
            setSucceeded(m_rows[i], false);
        } else if (!m_functions.OpenMachineSession(machineId, resultText)) {
            setSucceeded(m_rows[i], false);
        } else if (HasMachineWork(m_request.operation)) {
            // Operations without machine work skip this branch: once the session has opened, the
            // row is simply not marked as failed.
            emit rowChanged(i);
            WaitProcessingMessages(m_request.pauseMs);
            try {
                // Asked again because the pause above gave time in which the lock could have been
                // lost.
                if (lock->stillHeld(&resultText))
                    runMachineWork(m_rows[i], machineId, resultText);
            } catch (const std::exception& e) {
                resultText = QString::fromUtf8(e.what());
                setSucceeded(m_rows[i], false);
            }
        }
        // A lost lock overrides the outcome, even a success. A row that had already failed only
        // gets the new text, since a second setSucceeded(false) would count its error twice.
        // Partial is cleared so that the row does not show two outcomes.
        if (lock && lock->lost()) {
            resultText = lock->lostText();
            if (!m_rows[i].Failed) {
                m_rows[i].Partial = false;
                setSucceeded(m_rows[i], false);
            }
        }
        // Nothing is recorded for a machine whose lock was not obtained or was lost. A partly
        // successful row is not Failed and so is recorded as a success; a punch count goes along
        // only for a poll.
        if (lock && lock->held() && !lock->lost())
            RecordOperationOutcome(
                m_functions.Context().SystemConnectionString, machineId, m_request.operation, !m_rows[i].Failed,
                resultText, m_request.operation == opPollRawData ? std::optional<int>(m_punchesPolled) : std::nullopt);
        emit machinesDoneChanged(++m_machinesDone);
        m_rows[i].ResultText = resultText;
        m_rows[i].Working = false;
        m_rows[i].Pending = false;
        // Happens while the lock is still in scope, so the session is closed before the lock
        // object goes away.
        if (!sessionOfAnother && lock && lock->held())
            m_functions.CloseMachineSession();
        emit rowChanged(i);
        // Lets a stop click made during this machine arrive before the check at the top of the
        // next pass.
        processPendingMessages();
    }
    return !m_stopRequested;
}

// Every call with false adds to m_errors, so a row may be failed only once.
void BatchRun::setSucceeded(TNodeLog& row, bool ok)
{
    row.Succeeded = ok;
    row.Failed = !ok;
    if (!ok)
        ++m_errors;
}

// Makes the terminal call for the operation and turns its answer into the row's state; the wording
// for the operator comes back in resultText. Exceptions are left to the caller, which fails the
// row.
void BatchRun::runMachineWork(TNodeLog& row, int machineId, QString& resultText)
{
    TDM_Functions& f = m_functions;
    const QStringList& users = m_request.users;
    const QString& dataText = m_request.dataText;
    const auto userProgress = [this](int phase, int source, int user, const QString& name, int index, int count,
                                     bool& stop) { this->userProgress(phase, source, user, name, index, count, stop); };
    int failures = 0;
    // UpdateMachineInformation() needs somewhere to put these four values; nothing here reads
    // them.
    uint16_t logs = 0, logCap = 0, enrolled = 0, cap = 0;
    switch (m_request.operation) {
    case opSyncDateTime: setSucceeded(row, f.SyncDateTime(machineId, resultText)); break;
    case opTestConnection: setSucceeded(row, f.TestMachineConnection(machineId, false, resultText)); break;
    case opTestConnectionBeep: setSucceeded(row, f.TestMachineConnection(machineId, true, resultText)); break;
    case opBackupAllTemplates: {
        const bool ok = f.BackupAllTemplates(
            machineId,
            [this](int bank, int users, int kb, int perBank, bool& stop) {
                downloadProgress(bank, users, kb, perBank, stop);
            },
            resultText);
        setSucceeded(row, ok);
        if (ok && mayWrite())
            recordDownloadTime(machineId);
        break;
    }
    case opGetMachineInformation:
        setSucceeded(row, f.UpdateMachineInformation(machineId, logs, logCap, enrolled, cap, resultText));
        break;
    case opClearAllUserMessages: setSucceeded(row, f.ClearAllUserMessages(machineId, resultText)); break;
    case opDeleteAllUserTemplates: {
        const bool ok = f.ClearAllUsers(machineId, resultText);
        setSucceeded(row, ok);
        // The database rows follow only after the machine itself has reported success, so a failed
        // clear leaves them as they were.
        if (ok && mayWrite())
            markMachineRowsRemoved(machineId);
        break;
    }
    case opClearFkeyMenu: setSucceeded(row, f.ClearFkeyMenus(machineId, resultText)); break;
    case opSendFkeyMenuFile: setSucceeded(row, f.SendFkeyMenuFile(machineId, dataText, resultText)); break;
    case opCalibrateMachines: setSucceeded(row, f.CalibrateMachine(machineId, resultText)); break;
    case opUploadSelectedTemplates:
        setSucceeded(row, f.UploadSelectedTemplates(machineId, users, userProgress, resultText));
        break;
    case opRemoveSelectedTemplates: {
        const bool completed = f.RemoveSelectedTemplates(machineId, users, userProgress, failures, resultText);
        // With 10 users, 10 failures fail the row, none makes it a success, and 3 make it Partial,
        // which does not add to the error count. An empty user list also fails, as 0 failures
        // equal its size of 0.
        if (!completed || failures == users.size())
            setSucceeded(row, false);
        else if (failures == 0)
            setSucceeded(row, true);
        else
            row.Partial = true;
        break;
    }
    case opUploadSelectedNames:
        setSucceeded(row, f.UploadSelectedNames(machineId, users, userProgress, failures, resultText));
        break;
    case opRegisterEmployeeMessage:
        setSucceeded(row, f.RegisterEmployeeMessages(machineId, users, userProgress, failures, dataText, resultText));
        break;
    case opRemoveEmployeeMessages:
        setSucceeded(row, f.RemoveEmployeeMessages(machineId, users, userProgress, failures, resultText));
        break;
    case opPollRawData: {
        const PunchPollResult polled = PollPunches(
            f.Session(), f.Context().SystemConnectionString, machineId, QDateTime::currentDateTime(), [this] {
                processPendingMessages();
                return stopAsked(QStringLiteral("Stop Polling Punches?\r\n\r\nNote: the punches stored "
                                                "so far are kept."));
            });
        // Kept in a member because the outcome is recorded by the loop after this method has
        // returned.
        m_punchesPolled = polled.inserted;
        resultText = polled.text;
        setSucceeded(row, polled.ok);
        break;
    }
    default: break; // 11, 12: connect and disconnect only
    }
}

void BatchRun::downloadProgress(int bank, int usersRead, int kilobytesRead, int recordsPerBank, bool& stop)
{
    processPendingMessages();
    if (stopAsked(QStringLiteral("Stop Downloading Users from Machine?\r\n\r\nNote: No records saved to local "
                                 "database.")))
        stop = true;
    // The stop question may be answered without a valid row, but the progress text needs one to be
    // written to.
    if (m_currentRow < 0 || m_currentRow >= m_rows.size())
        return;
    QString text = QString::asprintf("Download Bank: %d , Users: %d , KBytes: %d, Templates/Bank: %d", bank, usersRead,
                                     kilobytesRead, recordsPerBank);
    // How far the machine is, so a slow line shows movement.
    const int expected = m_functions.Session().DownloadUsersExpected();
    // An expected count of zero gives no percentage and would otherwise be a division by zero.
    // With 200 expected, 50 users read give 25; 210 would give 105 and are capped at 100.
    if (expected > 0) {
        const int percent = std::min(100, usersRead * 100 / expected);
        text += QStringLiteral(" (%1 %)").arg(percent);
        emit machineShareChanged(percent);
    }
    m_rows[m_currentRow].ResultText = text;
    emit rowChanged(m_currentRow);
}

void BatchRun::userProgress(int phase, int sourceMachineId, int userId, const QString& employeeName, int index,
                            int count, bool& stop)
{
    processPendingMessages();
    // Only phase 0 can stop the operation; asking after a user is done would
    // throw a Yes away.
    if (phase == 0 && stopAsked(QStringLiteral("Stop Processing User's Record?")))
        stop = true;
    if (m_currentRow < 0 || m_currentRow >= m_rows.size())
        return;
    // A count of zero gives 0 percent instead of a division by zero. For user 2 of 3 the value is
    // 66.67: the signal truncates it to 66, while the row's text rounds it to 67.
    const double percent = count > 0 ? double(index) / double(count) * 100.0 : 0.0;
    if (std::isfinite(percent))
        emit machineShareChanged(std::clamp(int(percent), 0, 100));
    m_rows[m_currentRow].ResultText = QString::asprintf("(%1.0f %s). ", std::isfinite(percent) ? percent : 0.0, "%")
                                      + OperationVerb(m_request.operation)
                                      + QString::asprintf(" %d / %d, User: %d - ", index, count, userId) + employeeName;
    const int machineId = m_rows[m_currentRow].MachineID.toInt();
    // Recorded user by user, so when the operation is stopped halfway the users already done are
    // in the database.
    if (phase == 1 && m_request.operation == opUploadSelectedTemplates && mayWrite())
        recordUploadedCopy(userId, sourceMachineId, machineId);
    if (phase == 1 && m_request.operation == opRemoveSelectedTemplates && mayWrite())
        markUserRowRemoved(machineId, userId);
    emit rowChanged(m_currentRow);
}

// The follow-up statements: their outcome is not shown and does not change
// the row's state. None is written once the machine's lock is lost.

bool BatchRun::mayWrite() const
{
    // The refusal text is dropped because callers only need the yes or no; the loop reports a lost
    // lock on its own.
    QString ignored;
    return m_functions.Session().StepAllowed(ignored);
}

void BatchRun::recordDownloadTime(int machineId)
{
    // Date and time come from one reading of the clock, so they cannot fall on either side of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    ExecuteSql(m_functions.Context().SystemConnectionString,
               QStringLiteral("UPDATE Machine SET NeverDownloaded=0, LastDownloadDate=?, LastDownloadTime=? "
                              "WHERE ID=?"),
               {FormatDateText(now.date()), FormatTimeText(now.time()), machineId});
}

// The rows are kept under the negated ID instead of being deleted: those of machine 7 move to -7
// and no longer match a search for MachineID=7.
void BatchRun::markMachineRowsRemoved(int machineId)
{
    ExecuteSql(m_functions.Context().SystemConnectionString,
               QStringLiteral("UPDATE Templates SET MachineID=? WHERE MachineID=?"), {-machineId, machineId});
}

// Same negation as markMachineRowsRemoved(), limited to one user, because the other users are
// still on the machine.
void BatchRun::markUserRowRemoved(int machineId, int userId)
{
    ExecuteSql(m_functions.Context().SystemConnectionString,
               QStringLiteral("UPDATE Templates SET MachineID=? WHERE MachineID=? AND UserID=?"),
               {-machineId, machineId, userId});
}

// Mirrors a finished upload in the database by giving the target machine its own row with the
// source's template and settings. If no source template is found, nothing is written.
void BatchRun::recordUploadedCopy(int userId, int sourceMachineId, int machineId)
{
    const QString& cs = m_functions.Context().SystemConnectionString;
    QString templateText, error;
    int authority = 0, reject = 0, timeZone = 0;
    if (!TDM_Functions::FindSourceTemplate(cs, userId, sourceMachineId, templateText, authority, reject, timeZone,
                                           error))
        return;
    // Exactly zero rows leads to an INSERT; any other count updates the existing rows, so
    // repeating an upload does not add a duplicate.
    if (CountRows(cs, QStringLiteral("SELECT * FROM Templates WHERE UserID=? AND MachineID=?"), {userId, machineId})
        == 0)
        ExecuteSql(cs,
                   QStringLiteral("INSERT INTO Templates (UserID,MachineID,Template,Authority,Reject,TimeZone) "
                                  "Values(?,?,?,?,?,?)"),
                   {userId, machineId, templateText, authority, reject, timeZone});
    else
        ExecuteSql(cs,
                   QStringLiteral("UPDATE Templates SET Template=?, Authority=?, Reject=?,TimeZone=? "
                                  "WHERE UserID=? AND MachineID=?"),
                   {templateText, authority, reject, timeZone, userId, machineId});
}

} // namespace tv
