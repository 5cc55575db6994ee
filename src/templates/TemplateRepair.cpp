/*
 * Finds an employee's newest template row and writes its data over all rows of that employee.
 * FixDuplicateTemplates asks the operator, RepairDuplicateTemplates walks through the employees
 * with a session and transaction for each, and TemplateRepairSummary words the counts. The schema
 * upgrade has to come before the reading, because the choice of the newest row rests on the write
 * marks. A failed employee is counted and the run goes on with the next.
 */
#include "templates/TemplateRepair.h"

#include "base/DialogSeam.h"
#include "base/ProgressDisplay.h"
#include "base/TextDateHelpers.h"
#include "db/SqlSession.h"
#include "db/SystemSchema.h"
#include "templates/EmployeeListLoads.h"

#include <QVariantList>

namespace tv {

namespace {

// Returns false so that a caller can set the text and leave in one statement; a null `errorText`
// drops the text.
bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// The latest copy on an open session; `values` gets Template, Authority,
// Reject and TimeZone as the database holds them, for writing them back.
bool readLatestCopy(SqlSession& session, const QString& userId, TUserNodeData& copy, QVariantList& values,
                    QString* errorText)
{
    const QString noTemplates = QStringLiteral("Unexpected Error: Employee with ID \"\" has no Templates!");
    int user = 0;
    // An ID that is not a number gets the same answer as an employee without rows, and no query is
    // run.
    if (!TryParseInteger(userId, user))
        return fail(errorText, noTemplates);
    SqlResult rows = session.exec(
        QStringLiteral("SELECT * FROM Templates WHERE UserID=? ORDER BY ") + TemplatesNewestFirst(), {user});
    if (!rows.ok())
        return fail(errorText, rows.errorText());
    bool found = false;
    // The order puts the newest row first, so one row is enough. `copy` and `values` stay
    // untouched when there is none.
    if (rows.next()) {
        found = true;
        copy = TUserNodeData();
        copy.ID = rows.integer(QStringLiteral("ID"));
        copy.UserID = rows.text(QStringLiteral("UserID"));
        copy.MachineID = rows.text(QStringLiteral("MachineID"));
        copy.Template = rows.text(QStringLiteral("Template"));
        copy.Authority = rows.text(QStringLiteral("Authority"));
        copy.Reject = rows.text(QStringLiteral("Reject"));
        copy.TimeZone = rows.text(QStringLiteral("TimeZone"));
        // Same order as the first four placeholders of the UPDATE in repairEmployee; changing one
        // means changing the other.
        values = {rows.value(QStringLiteral("Template")), rows.value(QStringLiteral("Authority")),
                  rows.value(QStringLiteral("Reject")), rows.value(QStringLiteral("TimeZone"))};
    }
    // Tested before `found`, so that a read that broke off is reported with its own error and not
    // as an employee without templates.
    if (!rows.ok())
        return fail(errorText, rows.errorText());
    if (!found)
        return fail(errorText, noTemplates);
    return true;
}

// One employee: the latest copy read and written over his rows together.
bool repairEmployee(const QString& connectionString, const QString& userId, int& copies)
{
    // The read and the write share one transaction, and every return before the commit leaves
    // without committing.
    SqlSession session(connectionString);
    if (!session.isOpen())
        return false;
    if (!session.begin()) {
        // A connection the server dropped is opened again by a statement
        // outside a transaction.
        if (!session.exec(QStringLiteral("SELECT COUNT(*) FROM Templates WHERE UserID=?"), {userId.trimmed().toInt()})
                 .ok()
            || !session.begin())
            return false;
    }
    TUserNodeData copy;
    QVariantList values;
    // No error text is asked for, since the caller only counts failures.
    if (!readLatestCopy(session, userId, copy, values, nullptr))
        return false;
    // Fifth value, for the WHERE. The condition names only the employee, so the row the copy came
    // from is written as well.
    values << copy.UserID.trimmed().toInt();
    const SqlResult updated = session.exec(
        QStringLiteral("UPDATE Templates SET Template=?, Authority=?, Reject=?, TimeZone=? WHERE UserID=?"), values);
    if (!updated.ok())
        return false;
    const int changed = updated.rowsAffected();
    if (!session.commit())
        return false;
    // Added only after the commit, so a failed employee adds no rows to the total.
    copies += changed;
    return true;
}

} // namespace

bool GetTheLatestTemplateCopy(const QString& connectionString, const QString& userId, TUserNodeData& copy,
                              QString* errorText)
{
    // The newest-first order needs the write marks, so a failed upgrade ends the call before
    // anything is read.
    if (!UpgradeSystemSchema(connectionString, errorText))
        return false;
    SqlSession session(connectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    QVariantList values;
    return readLatestCopy(session, userId, copy, values, errorText);
}

// Each employee ends up in either `fixed` or `failed`, so the two add up to `employees`. `gauge`
// and `letEventsRun` may be empty.
TemplateRepairCounts RepairDuplicateTemplates(const QString& connectionString, const QStringList& employees,
                                              ProgressDisplay* gauge, const std::function<void()>& letEventsRun)
{
    TemplateRepairCounts counts;
    counts.employees = int(employees.size());
    // Without the write marks no employee can be repaired.
    const bool marked = UpgradeSystemSchema(connectionString, nullptr);
    if (gauge)
        gauge->showGauge(counts.employees, QStringLiteral("Fix Duplicates ..."));
    for (int i = 0; i < counts.employees; ++i) {
        // Set before the repair: with 5 employees the gauge already stands at 5 while the last one
        // is being worked on.
        if (gauge)
            gauge->setGaugeValue(i + 1);
        if (letEventsRun)
            letEventsRun();
        // Without the marks repairEmployee is not called at all: 5 employees then give 5 failed, 0
        // fixed and 0 copies.
        if (marked && repairEmployee(connectionString, employees.at(i), counts.copies))
            ++counts.fixed;
        else
            ++counts.failed;
    }
    if (gauge)
        gauge->hideGauge();
    return counts;
}

// For 5 employees with 4 fixed, 1 failed and 9 rows written, the text reads (4 / 5), (1) not fixed
// and (9) copies, and `warning` becomes true.
QString TemplateRepairSummary(const TemplateRepairCounts& counts, bool* warning)
{
    if (warning)
        *warning = counts.failed > 0;
    if (counts.failed == 0)
        return QStringLiteral(
                   "Done. (%1 / %2) Employee Templates Duplicaiton Fixed. Total Template Copies Fixed is (%3)")
            .arg(counts.fixed)
            .arg(counts.employees)
            .arg(counts.copies);
    return QStringLiteral("Done. (%1 / %2) Employee Templates Duplicaiton Fixed. (%3) Employees not Fixed!. Total "
                          "Template Copies Fixed is (%4).")
        .arg(counts.fixed)
        .arg(counts.employees)
        .arg(counts.failed)
        .arg(counts.copies);
}

bool FixDuplicateTemplates(const QString& connectionString, const DuplicateTemplateLists& duplicates,
                           ProgressDisplay* gauge, const std::function<void()>& letEventsRun,
                           const std::function<void()>& reloadActiveList)
{
    // Nothing to repair counts as success, so a calling upload goes on without a question.
    if (duplicates.DuplicateRows.isEmpty())
        return true;
    const MsgResult answer = ShowMessage(
        MsgIcon::Warning, MsgButtons::YesNo,
        QStringLiteral("Are you sure you want to Fix the Duplicate Templates?\r\n\r\nNote: This action will "
                       "keep the last copy of the template for each Employee, all other copies will be "
                       "deleted."));
    if (answer != MsgResult::Yes)
        return false;
    // The reload below recomputes the duplicate lists.
    const QStringList employees = duplicates.DuplicateEmployees;
    const TemplateRepairCounts counts = RepairDuplicateTemplates(connectionString, employees, gauge, letEventsRun);
    bool warning = false;
    const QString summary = TemplateRepairSummary(counts, &warning);
    if (warning)
        ShowWarning(summary);
    else
        ShowInformation(summary);
    // Runs after a partial failure too, since some employees' rows have changed by then.
    if (reloadActiveList)
        reloadActiveList();
    // True means the repair was run, not that each employee was fixed; failures show only in the
    // summary.
    return true;
}

} // namespace tv
