#pragma once
// Remote enrollment on one terminal: the session is opened for the machine,
// the terminal takes a new hand template while a count-down shows the time
// left, the operator confirms the employee's values, the user record is
// written to the terminal and the template stored in the backup. The
// count-down window and the confirmation dialog are reached through hooks, so
// the whole flow runs without windows.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tv {

class EnrollmentCountdown;
class TDM_Functions;

// The values of the employee being enrolled.
struct EnrollmentValues {
    int userId = 0;
    int machineId = 0;
    QString templateText;
    QString name;
    int authority = 1;
    int reject = 0;
    int timeZone = 0;
};

// The confirmation dialog's fields as the operator left them.
struct ConfirmUserAnswer {
    QString name;
    int authority = 0; // the item index of the authority choice
    QString reject;
    QString timeZone;
};

class RemoteEnrollment {
public:
    explicit RemoteEnrollment(TDM_Functions& functions);

    // The employee names source.
    std::function<QString(int userId)> lookupName;
    std::function<void(int userId, const QString& name)> saveName;
    // The confirmation dialog filled with the values; nullopt unless accepted.
    std::function<std::optional<ConfirmUserAnswer>(const EnrollmentValues& values)> confirmUser;
    // The count-down window (not owned; may be null).
    EnrollmentCountdown* countdown = nullptr;

    // The pause after the start beep, while the employee steps up.
    int beepPauseMs = 1000;
    // How long after its start an enrollment that the terminal neither
    // finishes nor reports as failed is given up (the count-down runs 20 s).
    int noAnswerLimitMs = 40000;

    // Enrolls the user on the machine. False with the text to show (empty
    // when the operator cancelled the count-down). Once the session was
    // opened it is closed again, whatever happened. While a batch run holds
    // the terminal session nothing is done. A new employee is enrolled only
    // when the terminal does not hold his ID already: enrolling would replace
    // the employee it holds (TerminalHoldsUserText).
    bool EnrollOnMachine(int userId, int machineId, QString& resultText, bool newEmployee = false);

    // The ID to propose for a new employee on the machine: the smallest that
    // neither the backup nor the terminal uses. When the terminal cannot be
    // asked, the backup's alone, and `note` says so. 0 and the error text when
    // the backup cannot be read.
    int SuggestNewUserIdOnMachine(int machineId, QString* note, QString* errorText);

    // Asks confirmUser and reads the answer into the values. False with
    // "Cancelled by the User!" or the conversion message of a reject threshold
    // or time zone that is not a whole number.
    bool ConfirmEnrollment(EnrollmentValues& values, QString& errorText);

    // The count-down callback handed to the terminal's enrollment command.
    void EnrollmentProgress(int totalMs, int remainingMs, bool statusFailed, bool& cancel);

    static QString noAnswerText();

private:
    bool enrollConnected(int userId, int machineId, bool newEmployee, QString& resultText);
    // Opens the session for the machine while holding it against batch runs
    // and other programs, runs `work` and closes the session again.
    bool withMachineSession(int machineId, QString& resultText, const std::function<bool(QString&)>& work);

    TDM_Functions& m_functions;
    bool m_gaveUp = false;
};

// The smallest positive user ID that no Templates row uses (rows of every
// machine count, unassigned ones too) and that is not in `alsoUsed`; 1 for an
// empty table. One query. 0 and the error text when the table cannot be read.
int SuggestNewUserID(const QString& connectionString, QString* errorText = nullptr, const QList<qint64>& alsoUsed = {});

// The refusal of a new enrollment under an ID the terminal already holds.
QString TerminalHoldsUserText(int userId, const QString& name, int freeId);

// The note of the enrollment dialog for a machine whose templates were never
// downloaded into the backup.
QString NeverDownloadedNote();

// The number of Templates rows of the user, whatever their machine.
int CountUserTemplates(const QString& connectionString, int userId);

// The warning for a new employee ID the backup already holds.
QString AlreadyRegisteredText(int userId, int count, const QString& name);

// The question of the copy offer after a successful enrollment.
QString CopyOfferText(const QString& resultText);

// Stores the enrolled template as the user's row of the machine: the row
// `existingRowId` (0: none) is edited, or a new row appended when there is no
// such row (any more). One transaction. False and the database's error text.
bool StoreEnrolledTemplate(const QString& connectionString, const EnrollmentValues& values, qint64 existingRowId,
                           QString* errorText);

} // namespace tv
