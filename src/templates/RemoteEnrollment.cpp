/*
 * Enrolls an employee's hand at a terminal and stores the resulting template both there and in the
 * Templates table. withMachineSession() brackets all terminal work with the run reservation, the
 * machine lock and an open session. Inside it, enrollConnected() checks the ID, runs the
 * enrollment with its countdown, has the values confirmed, and then writes the terminal before the
 * database. The hooks for countdown, confirmation and names are optional, but without a
 * confirmation hook an enrollment ends as cancelled. The free functions propose unused IDs, word
 * the messages and save the row.
 */
#include "templates/RemoteEnrollment.h"

#include "base/AppContext.h"
#include "base/WaitProcessingMessages.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "operations/BatchRun.h"
#include "operations/MachineLock.h"
#include "operations/TDM_Functions.h"
#include "templates/EnrollmentCountdown.h"
#include "templates/IntegerInput.h"
#include "terminal/TDM_HandPunch.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace tv {

namespace {

constexpr uint8_t StartBeepFirst = 5;
constexpr uint8_t StartBeepSecond = 3;
// The time handed to the countdown at its start, 20 seconds; later updates show the times that
// EnrollUser() reports.
constexpr int CountdownMs = 20000;

// Gives the batch runs' reservation of the terminal session back on every path.
class SessionReservation {
public:
    explicit SessionReservation(TDM_Functions& functions) : m_functions(functions), m_held(functions.BeginRun()) {}
    ~SessionReservation()
    {
        // A refused BeginRun() must not be paired with EndRun(), or this would end the reservation
        // of the run that is holding the session.
        if (m_held)
            m_functions.EndRun();
    }
    // A copy would call EndRun() a second time for one reservation.
    SessionReservation(const SessionReservation&) = delete;
    SessionReservation& operator=(const SessionReservation&) = delete;
    bool held() const { return m_held; }

private:
    TDM_Functions& m_functions;
    bool m_held;
};

} // namespace

RemoteEnrollment::RemoteEnrollment(TDM_Functions& functions) : m_functions(functions) {}

QString RemoteEnrollment::noAnswerText()
{
    return QStringLiteral("Remote Enrollment failed! The terminal did not finish the enrollment in time.");
}

bool RemoteEnrollment::EnrollOnMachine(int userId, int machineId, QString& resultText, bool newEmployee)
{
    return withMachineSession(machineId, resultText,
                              [&](QString& text) { return enrollConnected(userId, machineId, newEmployee, text); });
}

int RemoteEnrollment::SuggestNewUserIdOnMachine(int machineId, QString* note, QString* errorText)
{
    if (note)
        note->clear();
    QList<qint64> held;
    QString failure;
    const bool asked = withMachineSession(machineId, failure,
                                          [&](QString& text) { return m_functions.Session().ReadUserIds(held, text); });
    // A terminal that cannot be asked does not stop the suggestion. The note tells the caller that
    // only the database was considered, and whatever part of the list was read is left out below.
    if (!asked && note)
        *note = QStringLiteral("The terminal could not be asked which IDs it holds (%1).").arg(failure.trimmed());
    return SuggestNewUserID(m_functions.Context().SystemConnectionString, errorText, asked ? held : QList<qint64>());
}

// Runs `work` with the terminal reserved, locked and connected. The steps go from this program's
// own runs to other users of the terminal to the connection, and each failure returns its own text
// without starting the next step. On return the lock is released before the reservation, since
// locals are destroyed in reverse order.
bool RemoteEnrollment::withMachineSession(int machineId, QString& resultText, const std::function<bool(QString&)>& work)
{
    resultText.clear();
    SessionReservation reservation(m_functions);
    if (!reservation.held()) {
        resultText = BatchRun::busyText();
        return false;
    }
    // Another desk or a command-line run working this terminal keeps it.
    const MachineLock lock(m_functions.Context().SystemConnectionString, machineId);
    if (!lock.held()) {
        resultText = lock.failureText();
        return false;
    }
    if (!m_functions.OpenMachineSession(machineId, resultText))
        return false;
    // The result is kept so that the session is closed after failed work as well.
    const bool ok = work(resultText);
    m_functions.CloseMachineSession();
    return ok;
}

bool RemoteEnrollment::enrollConnected(int userId, int machineId, bool newEmployee, QString& resultText)
{
    TDM_HandPunch& session = m_functions.Session();
    if (newEmployee) {
        // Writing a new employee's record under an ID the terminal holds
        // would silently replace the employee it holds.
        bool holds = false;
        QString heldName;
        // If the terminal cannot answer, nothing is enrolled, because the ID might be in use
        // there.
        if (!session.HoldsUser(QString::number(userId), holds, heldName, resultText))
            return false;
        if (holds) {
            // The terminal may hold the ID without a name; the name hook then supplies one for the
            // message.
            if (heldName.isEmpty() && lookupName)
                heldName = lookupName(userId);
            QList<qint64> held;
            QString ignored;
            session.ReadUserIds(held, ignored);
            // The refused ID is added by hand so that it is not suggested again, even if the list
            // just read lacks it.
            held << userId;
            resultText = TerminalHoldsUserText(
                userId, heldName, SuggestNewUserID(m_functions.Context().SystemConnectionString, nullptr, held));
            return false;
        }
    }
    if (countdown)
        countdown->startCountdown(QStringLiteral("Remote User Enrollment in Progress ... "),
                                  QStringLiteral("Seconds Remain ..."), CountdownMs);
    QString beepText;
    session.Beep(StartBeepFirst, StartBeepSecond, beepText);
    // The pause keeps handling messages, so the countdown window stays responsive while the
    // terminal beeps.
    WaitProcessingMessages(beepPauseMs);

    EnrollmentValues values;
    values.userId = userId;
    values.machineId = machineId;
    // The member outlives one enrollment, so a timeout of an earlier attempt must not colour the
    // message of this one.
    m_gaveUp = false;
    QString enrollError;
    // EnrollUser() reports through EnrollmentProgress(), which can end it by raising `cancel`, and
    // puts the template text into `values`.
    const bool enrolled =
        session.EnrollUser([this](int totalMs, int remainingMs, bool statusFailed,
                                  bool& cancel) { EnrollmentProgress(totalMs, remainingMs, statusFailed, cancel); },
                           values.templateText, enrollError);
    if (countdown)
        countdown->closeCountdown();
    if (!enrolled) {
        // Giving up also works through `cancel`, so m_gaveUp is what tells a timeout from a stop
        // by the user or an error of the terminal.
        resultText = m_gaveUp ? noAnswerText() : enrollError;
        return false;
    }

    values.name = lookupName ? lookupName(userId) : QString();
    const QString& cs = m_functions.Context().SystemConnectionString;
    qint64 existingRowId = 0;
    {
        SqlSession db(cs);
        SqlResult existing = db.exec(QStringLiteral("SELECT ID, Authority, Reject, TimeZone FROM Templates "
                                                    "WHERE UserID=? AND MachineID=? ORDER BY ID"),
                                     {userId, machineId});
        if (!existing.ok()) {
            resultText = existing.errorText();
            return false;
        }
        // With several rows for the same user and machine, the one with the lowest ID is taken.
        // Its settings become the proposed values; with no row, existingRowId stays 0 and the
        // defaults of EnrollmentValues stand.
        if (existing.next()) {
            existingRowId = existing.value(QStringLiteral("ID")).toLongLong();
            values.authority = existing.integer(QStringLiteral("Authority"));
            values.reject = existing.integer(QStringLiteral("Reject"));
            values.timeZone = existing.integer(QStringLiteral("TimeZone"));
        }
    }

    // Up to here neither the terminal's user record nor the backup has been written by this
    // method, so cancelling needs no undoing.
    if (!ConfirmEnrollment(values, resultText))
        return false;
    // The terminal comes first: if it refuses the record, the backup stays as it was.
    if (!session.PutUserRecord(QString::number(userId), values.templateText, values.timeZone, values.reject,
                               values.authority, resultText))
        return false;
    if (!StoreEnrolledTemplate(cs, values, existingRowId, &resultText))
        return false;
    // The name is saved only after both the terminal and the backup have taken the template.
    if (saveName)
        saveName(userId, values.name);
    resultText = QStringLiteral("OK, Enrollment of User \"") + QString::number(userId)
                 + QStringLiteral("\" Successfuly Completed.");
    return true;
}

bool RemoteEnrollment::ConfirmEnrollment(EnrollmentValues& values, QString& errorText)
{
    errorText.clear();
    // A missing hook counts the same as a cancelled dialog, so nothing is stored unconfirmed.
    const std::optional<ConfirmUserAnswer> answer = confirmUser ? confirmUser(values) : std::nullopt;
    if (!answer) {
        errorText = QStringLiteral("Cancelled by the User!");
        return false;
    }
    // Both numbers are read into locals first, so a bad entry in either field leaves `values`
    // untouched.
    int reject = 0;
    int timeZone = 0;
    if (!ReadIntegerInput(answer->reject, reject, &errorText)
        || !ReadIntegerInput(answer->timeZone, timeZone, &errorText))
        return false;
    values.name = answer->name;
    values.authority = answer->authority;
    values.reject = reject;
    values.timeZone = timeZone;
    return true;
}

// Called repeatedly while the terminal is enrolling. It keeps the window alive, shows the time
// left and decides whether to stop.
void RemoteEnrollment::EnrollmentProgress(int totalMs, int remainingMs, bool statusFailed, bool& cancel)
{
    // Runs before the stop flag is read, so a click waiting in the queue counts in this very call.
    QCoreApplication::processEvents();
    if (countdown) {
        // Division truncates toward zero: past the end the seconds count on below zero.
        countdown->showRemaining(
            QStringLiteral("Seconds Remain %1 / %2 ...").arg(remainingMs / 1000).arg(totalMs / 1000), remainingMs);
        // `cancel` is only ever raised here, so a request already set by the caller is kept.
        if (countdown->stopRaised())
            cancel = true;
        // This closes the window without cancelling. enrollConnected() closes it again afterwards,
        // so closeCountdown() has to bear a second call.
        if (statusFailed)
            countdown->closeCountdown();
    }
    // The elapsed time can exceed the total because the remaining time runs below zero: total
    // 20000 and remaining -5000 make 25000. A stop already requested is not relabelled as a
    // timeout.
    if (!cancel && totalMs - remainingMs > noAnswerLimitMs) {
        m_gaveUp = true;
        cancel = true;
    }
}

// Finds the lowest positive ID that is neither in Templates nor in `alsoUsed`. 0 means that the
// table could not be read, and callers must not take it for an ID.
int SuggestNewUserID(const QString& connectionString, QString* errorText, const QList<qint64>& alsoUsed)
{
    SqlSession db(connectionString);
    SqlResult result = db.exec(QStringLiteral("SELECT UserID FROM Templates"));
    if (!result.ok()) {
        if (errorText)
            *errorText = result.errorText();
        return 0;
    }
    std::vector<qint64> used;
    while (result.next()) {
        // A value that does not convert to an integer becomes 0 and is skipped along with the
        // negative ones.
        const int id = result.value(0).toInt();
        if (id > 0)
            used.push_back(id);
    }
    for (qint64 id : alsoUsed) {
        if (id > 0)
            used.push_back(id);
    }
    // The single pass below relies on ascending order. For 1, 2, 2, 4 the candidate goes from 1 to
    // 2 to 3, the second 2 changes nothing, and 4 ends the loop with 3. Without a gap the result
    // is one above the highest ID; with no IDs it is 1.
    std::sort(used.begin(), used.end());
    int candidate = 1;
    for (qint64 id : used) {
        if (id > candidate)
            break;
        if (id == candidate)
            ++candidate;
    }
    return candidate;
}

int CountUserTemplates(const QString& connectionString, int userId)
{
    return CountRows(connectionString, QStringLiteral("SELECT UserID FROM Templates WHERE UserID=?"), {userId});
}

QString AlreadyRegisteredText(int userId, int count, const QString& name)
{
    // The name is filled in last, so a percent sign with a digit in it is not replaced by a later
    // arg().
    const QString first =
        name.isEmpty()
            ? QStringLiteral("The Employee with ID (%1) already registered on (%2) Machine(s).!").arg(userId).arg(count)
            : QStringLiteral(
                  "The Employee with ID (%1) already registered on (%2) Machine(s) for Employee Name \"%3\" !")
                  .arg(userId)
                  .arg(count)
                  .arg(name);
    return first + QStringLiteral("\r\n")
           + QStringLiteral("If you want to Re-Enroll this Employee, please go to Templates Backup.");
}

QString TerminalHoldsUserText(int userId, const QString& name, int freeId)
{
    // A name of blanks only counts as no name.
    const QString who = name.trimmed().isEmpty() ? QStringLiteral("an employee")
                                                 : QStringLiteral("the employee \"%1\"").arg(name.trimmed());
    QString text = QStringLiteral("The terminal already holds User ID (%1): %2. Enrolling a new employee under "
                                  "this ID would replace that employee's template, so nothing was enrolled.")
                       .arg(userId)
                       .arg(who);
    text +=
        QStringLiteral("\r\n") + QStringLiteral("To enroll that employee again, use \"Enroll Selected (Re-Enroll)\".");
    // Leaves the line out when SuggestNewUserID() returned 0 for a failed read.
    if (freeId > 0)
        text +=
            QStringLiteral("\r\n") + QStringLiteral("ID (%1) is free on this terminal and in the backup.").arg(freeId);
    return text;
}

QString NeverDownloadedNote()
{
    return QStringLiteral("Note: the templates of this machine have never been downloaded into the backup; the "
                          "terminal may hold users the backup does not know.");
}

QString CopyOfferText(const QString& resultText)
{
    return resultText + QStringLiteral("\r\n\r\n")
           + QStringLiteral("The new employee template has been successfully registered at the selected machine,")
           + QStringLiteral("\r\n") + QStringLiteral("However, you may need to copy the template to all other machines")
           + QStringLiteral("\r\n\r\n")
           + QStringLiteral("Would you like to copy the new Template to the other machines?");
}

// Updates the row found earlier or inserts a new one, inside one transaction. True is returned
// only after the commit has succeeded.
bool StoreEnrolledTemplate(const QString& connectionString, const EnrollmentValues& values, qint64 existingRowId,
                           QString* errorText)
{
    SqlSession db(connectionString);
    const auto failed = [&](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (!db.isOpen())
        return failed(db.errorText());
    if (!db.begin())
        return failed(db.errorText());
    int edited = 0;
    if (existingRowId > 0) {
        SqlResult update =
            db.exec(QStringLiteral("UPDATE Templates SET UserID=?, MachineID=?, Template=?, Authority=?, "
                                   "Reject=?, TimeZone=? WHERE ID=?"),
                    {values.userId, values.machineId, values.templateText, values.authority, values.reject,
                     values.timeZone, existingRowId});
        if (!update.ok())
            return failed(update.errorText());
        edited = update.rowsAffected();
    }
    // Zero covers two cases: there was no row to begin with, or the row was deleted between the
    // lookup and now, for instance during the confirmation. Both need an insert, or the template
    // would be missing from the backup.
    if (edited == 0) {
        SqlResult insert = db.exec(
            QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, "
                           "Reject, TimeZone) VALUES (?, ?, ?, ?, ?, ?)"),
            {values.userId, values.machineId, values.templateText, values.authority, values.reject, values.timeZone});
        if (!insert.ok())
            return failed(insert.errorText());
    }
    if (!db.commit())
        return failed(db.errorText());
    return true;
}

} // namespace tv
