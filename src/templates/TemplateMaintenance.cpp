/*
 * Changes rows of the Templates table for employees or machines the operator chose, and builds the
 * messages that go with it. ChangeTemplateValueCommand obtains a value and hands it to
 * ChangeSelectedTemplates, which stops at the first failure. The two unassign functions instead
 * negate MachineID and carry on past failures, and the summary functions turn their results into
 * text. Each database operation opens its own session, and the statements run one by one with no
 * surrounding transaction, so whatever succeeded before a stop or failure stays.
 */
#include "templates/TemplateMaintenance.h"

#include "base/DialogSeam.h"
#include "base/TextDateHelpers.h"
#include "db/SqlSession.h"
#include "templates/EmployeeListModel.h"
#include "templates/IntegerInput.h"
#include "templates/TemplateProgress.h"

namespace tv {

namespace {

// Ties the SQL column to the matching field of a list row, so that the database and the list are
// changed in the same place. The entries are filled by position in textsOf(), so the order of the
// members matters.
struct ValueTexts {
    const char* caption; // of the progress window
    const char* status;  // per row, %1 = UserID
    const char* column;  // in Templates
    QString TUserNodeData::*field;
};

ValueTexts textsOf(TemplateValue which)
{
    switch (which) {
    case TemplateValue::Authority:
        return {"Change Users Authority", "Change Authority of Record \"%1\" , Please wait ...", "Authority",
                &TUserNodeData::Authority};
    case TemplateValue::TimeZone:
        return {"Change Users Time Zone", "Change Time Zone of Record \"%1\" , Please wait ...", "TimeZone",
                &TUserNodeData::TimeZone};
    // Leaves the switch for the return below it, which also gives the function a result on every
    // path.
    case TemplateValue::RejectThreshold: break;
    }
    return {"Change Reject Threshold", "Change Reject of Record \"%1\" , Please wait ...", "Reject",
            &TUserNodeData::Reject};
}

void setStatus(const MaintenanceDisplay& display, const QString& text)
{
    // The callbacks are optional; calling an empty std::function would throw.
    if (display.setStatus)
        display.setStatus(text);
}

void letEventsRun(const MaintenanceDisplay& display)
{
    if (display.letEventsRun)
        display.letEventsRun();
}

// Always returns false, so a caller can set the text and leave in one statement; errorText may be
// null.
bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// The number of rows a query gives; -1 when it fails.
int countRows(SqlSession& session, const QString& sql, const QVariantList& params)
{
    SqlResult rows = session.exec(sql, params);
    if (!rows.ok())
        return -1;
    const int count = rows.countRemainingRows();
    // The state is checked again because fetching rows can fail after the query itself succeeded;
    // a partial count would otherwise pass as a real one.
    return rows.ok() ? count : -1;
}

} // namespace

std::optional<int> AskTemplateValue(TemplateValue which)
{
    InputRequest request;
    request.initialText = QStringLiteral("0");
    QString invalid;
    if (which == TemplateValue::TimeZone) {
        request.caption = QStringLiteral("Edit Time Zone");
        request.prompt = QStringLiteral("Enter Time Zone Number");
        invalid = QStringLiteral("Invalid Time Zone Value!");
    } else {
        request.caption = QStringLiteral("Edit Reject Threshold");
        request.prompt = QStringLiteral("Enter Reject Value");
        invalid = QStringLiteral("Invalid Reject Value!");
    }
    const std::optional<QString> answer = Dialogs().inputText(request);
    if (!answer)
        return std::nullopt;
    int value = 0;
    // A wrong answer is reported here and then returned like a cancel, so the caller needs no
    // message of its own.
    if (!TryParseInteger(*answer, value)) {
        ShowError(invalid);
        return std::nullopt;
    }
    return value;
}

bool ChangeSelectedTemplates(const QString& connectionString, EmployeeListModel& list, EmployeeListNode node,
                             TemplateValue which, int value, const MaintenanceDisplay& display, QString* errorText)
{
    const ValueTexts texts = textsOf(which);
    const bool machineList = node == EmployeeListNode::Machine;
    // A placeholder cannot stand for a column name, so the column is spliced in from the fixed
    // texts above, while the values are bound.
    const QString update =
        QStringLiteral("UPDATE Templates SET ") + QLatin1String(texts.column)
        + (machineList ? QStringLiteral("=? WHERE UserID=? AND MachineID=?") : QStringLiteral("=? WHERE UserID=?"));
    if (display.progress)
        display.progress->begin(QString::fromLatin1(texts.caption), list.CountSelected());
    SqlSession session(connectionString);
    QString error;
    // The error text doubles as the loop's stop condition: once it is set, no further row is
    // touched.
    for (int i = 0; i < list.count() && error.isEmpty(); ++i) {
        if (!list.isChecked(i))
            continue;
        if (display.progress)
            display.progress->advance();
        TUserNodeData row = list.row(i);
        // Used only on a machine's list; text that is not an integer becomes 0 there, and the
        // update then looks for MachineID 0.
        int machine = 0;
        if (!TryParseInteger(row.MachineID, machine))
            machine = 0;
        int user = 0;
        if (!ReadIntegerInput(row.UserID, user, &error))
            break;
        setStatus(display, QString::fromLatin1(texts.status).arg(user));
        letEventsRun(display);
        // The order must match the placeholders: time zone 5 for user 17 on machine 3 binds 5, 17,
        // 3. On the other lists the statement has two placeholders, and the machine is left out.
        QVariantList params{value, user};
        if (machineList)
            params << machine;
        // A connection that did not open is reported here, at the first ticked row; with nothing
        // ticked the function returns true.
        const SqlResult result =
            session.isOpen() ? session.exec(update, params) : SqlResult::failure(session.errorText());
        if (!result.ok()) {
            error = result.errorText();
            break;
        }
        // The list row is a copy and is written back only after the update succeeded, so a failed
        // row keeps showing its old value.
        row.*texts.field = QString::number(value);
        list.setRow(i, row);
        // Checked after the row is stored and shown, so a stop never separates the two. A stop
        // raised during the last row still makes the function return false.
        if (display.progress && display.progress->stopRaised())
            error = InterruptedByUserText();
    }
    if (error.isEmpty())
        return true;
    if (display.progress)
        display.progress->finish();
    return fail(errorText, error);
}

void ChangeTemplateValueCommand(const QString& connectionString, EmployeeListModel& list, EmployeeListNode node,
                                TemplateValue which, std::optional<int> level, const MaintenanceDisplay& display)
{
    // The authority comes from the caller and is never asked for. Without a value the command ends
    // silently and leaves the status text alone.
    const std::optional<int> value = which == TemplateValue::Authority ? level : AskTemplateValue(which);
    if (!value)
        return;
    QString error;
    if (!ChangeSelectedTemplates(connectionString, list, node, which, *value, display, &error))
        ShowError(error);
    setStatus(display, QStringLiteral("Ready"));
}

UnassignOutcome UnassignTemplates(const QString& connectionString, EmployeeListNode node, const QStringList& machines,
                                  const QStringList& pairs, const MaintenanceDisplay& display)
{
    UnassignOutcome outcome;
    outcome.selected = int(pairs.size());
    const bool wholeEmployee = node == EmployeeListNode::TemplatesBackup;
    // The gauge counts steps, not employees: 2 machines and 3 pairs make 6 steps, while selected
    // stays 3.
    if (display.progress)
        display.progress->begin(QStringLiteral("Unassign Templates from Machine(s)"),
                                int(machines.size() * pairs.size()));
    SqlSession session(connectionString);
    for (const QString& machineText : machines) {
        for (const QString& pair : pairs) {
            if (display.progress)
                display.progress->advance();
            letEventsRun(display);
            // Tested after events have run, so a Cancel just clicked is seen, and before any
            // statement of this step.
            if (display.progress && display.progress->stopRaised()) {
                outcome.stopped = true;
                setStatus(display, QStringLiteral("Ready"));
                return outcome;
            }
            int user = 0;
            int machine = 0;
            // Only the UserID of the pair is used: "17,3" gives 17, and the machine comes from the
            // outer loop. Unreadable numbers cost one error and the loop goes on.
            if (!TryParseInteger(pair.section(QLatin1Char(','), 0, 0), user)
                || !TryParseInteger(machineText, machine)) {
                ++outcome.errors;
                continue;
            }
            setStatus(display, QStringLiteral("Removing Template \"%1\" , Please wait ...").arg(user));
            int found = 0;
            // Starts as a failure, so it can be ok only once an update below has really succeeded.
            SqlResult result = SqlResult::failure(session.errorText());
            if (wholeEmployee) {
                found = countRows(session, QStringLiteral("SELECT UserID FROM Templates WHERE UserID=?"), {user});
                if (found > 0)
                    result = session.exec(QStringLiteral("UPDATE Templates SET MachineID=? WHERE UserID=?"),
                                          {-machine, user});
            } else {
                // For user 17 on machine 3 the row's MachineID goes from 3 to -3. Repeating the
                // step then finds no row for 3 and counts nothing.
                found = countRows(session,
                                  QStringLiteral("SELECT UserID, MachineID FROM Templates WHERE MachineID=? AND "
                                                 "UserID=?"),
                                  {machine, user});
                if (found > 0)
                    result =
                        session.exec(QStringLiteral("UPDATE Templates SET MachineID=? WHERE MachineID=? AND UserID=?"),
                                     {-machine, machine, user});
            }
            // A failed count (-1) or a failed update is an error, and a successful update is one
            // done, however many rows it changed. Finding no rows is neither.
            if (found < 0 || (found > 0 && !result.ok()))
                ++outcome.errors;
            else if (found > 0)
                ++outcome.done;
        }
    }
    // A Cancel during the last step is still reported as stopped, although every step has run.
    outcome.stopped = display.progress && display.progress->stopRaised();
    setStatus(display, QStringLiteral("Ready"));
    return outcome;
}

QString UnassignSummary(const UnassignOutcome& outcome, bool* warning)
{
    // With 3 selected, 2 done and 1 error the text still opens with "OK, Finished!", and only this
    // flag and the added "(1) Errors" line show the trouble.
    if (warning)
        *warning = outcome.stopped || outcome.errors > 0;
    QString text =
        (outcome.stopped ? QStringLiteral("Stopped by the user!\r\n(") : QStringLiteral("OK, Finished!\r\n("))
        + QString::number(outcome.selected) + QStringLiteral(") Selected Templates") + QStringLiteral("\r\n")
        + QStringLiteral("(") + QString::number(outcome.done) + QStringLiteral(") Templates/Copies Deleted");
    if (outcome.errors > 0)
        text +=
            QStringLiteral("\r\n") + QStringLiteral("(") + QString::number(outcome.errors) + QStringLiteral(") Errors");
    return text;
}

bool UnassignMachineTemplates(const QString& connectionString, const QStringList& machines, QString* errorText,
                              QStringList* failures)
{
    if (failures)
        failures->clear();
    QString firstError;
    SqlSession session(connectionString);
    for (const QString& machineText : machines) {
        int machine = 0;
        // Fresh for each machine, so one machine's failure is not charged to the next.
        QString error;
        // The empty branch skips the update; whether the machine failed is decided below by the
        // error text, not by the branch taken.
        if (!ReadIntegerInput(machineText, machine, &error)) {
        } else if (!session.isOpen()) {
            error = session.errorText();
        } else {
            // Unlike UnassignTemplates, no rows are counted first; only the result of the update
            // decides.
            const SqlResult result =
                session.exec(QStringLiteral("UPDATE Templates SET MachineID=? WHERE MachineID=?"), {-machine, machine});
            if (!result.ok())
                error = result.errorText();
        }
        if (error.isEmpty())
            continue;
        // The return value carries just the first failure; later ones reach the caller only
        // through the failures list.
        if (firstError.isEmpty())
            firstError = error;
        if (failures)
            *failures << QStringLiteral("Machine %1: %2").arg(machineText.trimmed(), error);
    }
    if (firstError.isEmpty())
        return true;
    return fail(errorText, firstError);
}

// Expects one entry in failures per failed machine, since the done count is a subtraction: 5
// machines with 2 failures read "(3 / 5)". treeMenu matters only when nothing failed.
QString MachineUnassignSummary(int machines, const QStringList& failures, bool treeMenu, bool* warning)
{
    if (warning)
        *warning = !failures.isEmpty();
    if (failures.isEmpty())
        return treeMenu ? QStringLiteral("All Templates of the Selected Machine(s) have been Unassigned.")
                        : QStringLiteral("All Templates of the Selected Machine(s) have been Deleted.");
    return QStringLiteral("The Templates of (%1 / %2) Selected Machine(s) have been taken off. These Machine(s) "
                          "still hold their Templates in the backup:")
               .arg(machines - failures.size())
               .arg(machines)
           + QStringLiteral("\r\n") + failures.join(QStringLiteral("\r\n"));
}

} // namespace tv
