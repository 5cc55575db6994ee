/*
 * Runs a remote enrollment from the active employee list, for a new user ID or for the first
 * ticked row, then offers to upload the result to further machines. Both commands pass the repair
 * gate, put a proposed machine in TargetMachines, let selectMachines replace it and go on to
 * enrollAndOffer with exactly one machine. A successful enrollment reloads the list before
 * offerCopy selects the user in it. TargetMachines refers to the caller's list, so proposals and
 * choices remain there after the command ends.
 */
#include "templates/EnrollmentCommands.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "base/TextDateHelpers.h"
#include "db/MachineRow.h"
#include "operations/OperationKind.h"
#include "operations/TDM_Functions.h"
#include "operations/TFormProgress.h"
#include "operations/TFormSelectMachines.h"
#include "templates/EmployeeFunctionMenu.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"
#include "templates/EmployeeNamesSource.h"
#include "templates/TFormConfirmUser.h"
#include "templates/TFormTimeProgress.h"

#include <QAction>
#include <QWidget>

namespace tv {

namespace {

constexpr int BatchPauseMs = 1000;
constexpr int BatchStartMs = 500;

} // namespace

// The hooks capture this and use the lists, functions and names held by reference, so those
// objects must outlive this one. m_enrollment gets a plain pointer to the window that m_countdown
// owns; m_countdown is declared first and so is destroyed after it.
EnrollmentCommands::EnrollmentCommands(EmployeeLists& lists, TDM_Functions& functions, EmployeeNamesSource& names,
                                       QStringList& targetMachines, QWidget* window)
    : QObject(window), m_lists(lists), m_functions(functions), m_names(names), TargetMachines(targetMachines),
      m_window(window), m_countdown(std::make_unique<TFormTimeProgress>()), m_enrollment(functions)
{
    m_enrollment.countdown = m_countdown.get();
    m_enrollment.lookupName = [this](int userId) { return m_names.LookupEmployeeName(QString::number(userId)); };
    m_enrollment.saveName = [this](int userId, const QString& name) {
        m_names.SaveEmployeeName(QString::number(userId), name);
    };
    m_enrollment.confirmUser = [this](const EnrollmentValues& values) { return RunConfirmUser(values, m_window); };

    fixDuplicateTemplates = [this] { return m_lists.FixDuplicateTemplates(); };
    selectMachines = [this](QStringList& machines, bool multiSelect, const QString& okCaption, const QString& caption) {
        QString error;
        if (SelectMachines(m_functions.Context().SystemConnectionString, machines, &error, multiSelect, okCaption,
                           caption))
            return true;
        // A reported text is shown here and an empty one is passed over in silence, so callers
        // simply return on false.
        if (!error.isEmpty())
            ShowError(error);
        return false;
    };
    uploadTemplates = [this](const QStringList& machines, const QStringList& users) {
        RunBatchOperation(m_functions, opUploadSelectedTemplates, machines, users, QString(), true, BatchPauseMs,
                          BatchStartMs);
    };
}

// Defined here because the header only forward-declares TFormTimeProgress, and unique_ptr needs
// the complete type to delete it.
EnrollmentCommands::~EnrollmentCommands() = default;

// The || runs the repair for the Templates Backup list alone; other lists pass at once. False ends
// the calling command.
bool EnrollmentCommands::repairedFirst(EmployeeListView* list)
{
    return list != &m_lists.VirtualStringTreeTemplatesBackup() || fixDuplicateTemplates();
}

void EnrollmentCommands::EnrollNewEmployee1Click()
{
    EmployeeListView* list = m_lists.ActiveEmployeeList();
    if (!list || !repairedFirst(list))
        return;
    const QString& cs = m_functions.Context().SystemConnectionString;
    QString error;
    // On a machine's page the proposal also skips the IDs its terminal
    // holds, and the prompt says what the proposal could not take into account.
    QStringList notes;
    int suggested = 0;
    if (m_lists.node() == EmployeeListNode::Machine) {
        MachineRow machine;
        // A machine row that cannot be loaded costs only this note; the ID is still proposed
        // below.
        if (LoadMachineRow(cs, m_lists.machineId(), machine, nullptr) && machine.neverDownloaded)
            notes << NeverDownloadedNote();
        QString note;
        suggested = m_enrollment.SuggestNewUserIdOnMachine(m_lists.machineId(), &note, &error);
        if (!note.isEmpty())
            notes << note;
    } else {
        suggested = SuggestNewUserID(cs, &error);
    }
    // Zero means that no ID could be proposed, so the command ends before the prompt.
    if (suggested == 0) {
        ShowError(error);
        return;
    }
    InputRequest request;
    request.caption = QStringLiteral("Enroll New User");
    request.prompt = QStringLiteral("Enter User ID");
    // The notes come first, one per line, then a blank line and the question: two notes give
    // "note1", "note2", an empty line, "Enter User ID".
    if (!notes.isEmpty())
        request.prompt = notes.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n") + request.prompt;
    request.initialText = QString::number(suggested);
    const std::optional<QString> answer = Dialogs().inputText(request);
    if (!answer)
        return;
    int userId = 0;
    if (!TryParseInteger(*answer, userId)) {
        ShowError(QStringLiteral("Invalid Integer Value of User ID !"));
        return;
    }
    // Checked for the ID that was entered, which may differ from the suggested one. An ID that
    // already has templates is refused here with a warning.
    const int count = CountUserTemplates(cs, userId);
    if (count > 0) {
        ShowWarning(AlreadyRegisteredText(userId, count, m_names.LookupEmployeeName(QString::number(userId))));
        return;
    }
    TargetMachines = {QString::number(m_lists.nodeIdentity())};
    const QString caption =
        QStringLiteral("Are you sure you want to remotely Enrol Employee ID \"") + *answer + QStringLiteral("\" ?");
    // Only the first machine is used below, so a confirmed choice of none or several ends the
    // command without enrolling.
    if (!selectMachines(TargetMachines, false, QStringLiteral("Enroll"), caption) || TargetMachines.size() != 1)
        return;
    enrollAndOffer(list, userId, TargetMachines.first().toInt(), true);
}

void EnrollmentCommands::ReEnrolltheselectedEmployee1Click()
{
    EmployeeListView* list = m_lists.ActiveEmployeeList();
    if (!list)
        return;
    // The ticked row is taken before the repair: a repair reloads the list,
    // which leaves no row ticked.
    const EmployeeListModel& rows = list->rows();
    int selected = -1;
    // Stops at the first ticked row: with rows 2 and 5 ticked, row 2 is enrolled and row 5 is
    // ignored.
    for (int i = 0; i < rows.count() && selected < 0; ++i) {
        if (rows.isChecked(i))
            selected = i;
    }
    if (selected < 0)
        return;
    // Held as a copy, because the repair may reload the list that the row came from.
    const TUserNodeData row = rows.row(selected);
    if (!repairedFirst(list))
        return;
    int userId = 0;
    if (!TryParseInteger(row.UserID, userId)) {
        ShowError(QStringLiteral("'%1' is not a valid integer value").arg(row.UserID));
        return;
    }
    TargetMachines = {QString::number(m_lists.nodeIdentity())};
    // The name is filled in by the last arg(), so a "%1" inside a name is not taken for a
    // placeholder.
    const QString caption =
        row.SortName.trimmed().isEmpty()
            ? QStringLiteral("Would you like to Re-Enroll the User (%1) ?").arg(userId)
            : QStringLiteral("Would you like to Re-Enroll the User (%1) - \"%2\" ?").arg(userId).arg(row.SortName);
    if (!selectMachines(TargetMachines, false, QStringLiteral("Enroll"), caption) || TargetMachines.size() != 1)
        return;
    enrollAndOffer(list, userId, TargetMachines.first().toInt(), false);
}

void EnrollmentCommands::enrollAndOffer(EmployeeListView* list, int userId, int machineId, bool newEmployee)
{
    QString resultText;
    // On success resultText is not shown here but becomes part of the copy offer. A failure with a
    // blank text ends silently.
    if (!m_enrollment.EnrollOnMachine(userId, machineId, resultText, newEmployee)) {
        if (!resultText.trimmed().isEmpty())
            ShowError(resultText);
        return;
    }
    m_lists.ReloadActiveList();
    offerCopy(list, userId, resultText);
}

void EnrollmentCommands::offerCopy(EmployeeListView* list, int userId, const QString& resultText)
{
    // The upload works on the list's selection, so without the user selected in the reloaded list
    // there is nothing to offer.
    if (!m_lists.SelectOnlyUser(list, userId))
        return;
    if (ShowMessage(MsgIcon::Confirmation, MsgButtons::YesNo, CopyOfferText(resultText)) != MsgResult::Yes)
        return;
    // Fills SelectedPairs from the selection made above; uploadTemplates receives these lines as
    // its users.
    m_lists.CollectSelectedRows(list);
    if (m_lists.SelectedPairs.isEmpty())
        return;
    TargetMachines = {QStringLiteral("0")};
    const QString caption = QStringLiteral("Are you sure you want to: ")
                            + m_lists.functionMenu().entry(ListMenuEntry::UploadTemplates)->text()
                            + QStringLiteral(" ?");
    // Several machines may be confirmed here, unlike for the enrollment itself.
    if (!selectMachines(TargetMachines, true, QStringLiteral("Execute"), caption))
        return;
    uploadTemplates(TargetMachines, m_lists.SelectedPairs);
    // Reloaded again so that the list reflects the state after the upload.
    m_lists.ReloadActiveList();
}

} // namespace tv
