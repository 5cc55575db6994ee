/*
 * Runs the list queries and turns their result rows into TUserNodeData for the model. The two
 * template loads read everything into one vector and hand it over in a single append. The names
 * load works in batches and lets messages run between them, so it can be stopped, or re-entered by
 * a newer load, while it is still on the stack. A stop flag, a generation number and a depth
 * counter in the loader keep such overlapping loads apart. Callers see a database error just as a
 * false result.
 */
#include "templates/EmployeeListLoads.h"

#include "base/ProgressDisplay.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "templates/EmployeeListModel.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tv {

namespace {

const char* const kLoading = "Loading ...";

// A column the query does not have (position -1) and an SQL NULL both become an empty text, so
// callers need no checks of their own.
QString textOf(const SqlResult& rows, int column)
{
    if (column < 0)
        return QString();
    const QVariant value = rows.value(column);
    return value.isNull() ? QString() : value.toString();
}

// The positions of the columns a list reads, found once per query.
struct TemplateColumns {
    // indexOf gives -1 for a name the result lacks. The text fields pass through textOf, which
    // accepts that; `id` has to be tested before use.
    explicit TemplateColumns(const SqlResult& rows)
    {
        const QSqlRecord record = rows.record();
        id = record.indexOf(QStringLiteral("ID"));
        userId = record.indexOf(QStringLiteral("UserID"));
        machineId = record.indexOf(QStringLiteral("MachineID"));
        templateText = record.indexOf(QStringLiteral("Template"));
        authority = record.indexOf(QStringLiteral("Authority"));
        reject = record.indexOf(QStringLiteral("Reject"));
        timeZone = record.indexOf(QStringLiteral("TimeZone"));
    }
    // Fills just the fields that the template lists have in common; ID, MachineID and the names
    // are left to the caller.
    void read(const SqlResult& rows, TUserNodeData& row) const
    {
        row.UserID = textOf(rows, userId);
        row.Template = textOf(rows, templateText);
        row.Authority = textOf(rows, authority);
        row.Reject = textOf(rows, reject);
        row.TimeZone = textOf(rows, timeZone);
    }
    int id, userId, machineId, templateText, authority, reject, timeZone;
};

// The rows of one part of the names list with everything a row shows, in
// one statement: the employee, the number of his template versions (the
// vTemplates rows), of the machines he is enrolled on (the vEnrolledTemplates
// rows) and the values of his oldest template row (on a machine, for the
// enrolled part). Every access to Templates goes through its (UserID,
// MachineID) index.
} // namespace

// Both forms of the statement deliver the same columns. Versions counts distinct combinations of
// template, authority, reject and time zone, while InMachines counts rows. An enrolled employee
// with template A on machines 0 and 2 and template B on machine 3, otherwise alike, gets Versions
// 2 and InMachines 2, and his values come from the lower ID of the rows on machines 2 and 3. The
// LEFT JOINs keep employees without a template row; their values are NULL and end up as empty
// texts.
QString EmployeeNamesPartSql(bool enrolled, DatabaseProvider provider)
{
    const QString employees = enrolled ? QStringLiteral("vEnrolledEmployees") : QStringLiteral("vNotEnrolledEmployees");
    // Goes into the search for the oldest row, so that an enrolled employee shows values that are
    // stored on a machine and not those of a MachineID 0 row.
    const QString onMachine = enrolled ? QStringLiteral(" AND t.MachineID > 0") : QString();
    if (provider == DatabaseProvider::SQLite) {
        // One indexed search per employee and figure: as fast for three
        // employees as the rows they have, and for 50,000 a plain scan of them.
        return QStringLiteral("SELECT e.UserID AS UserID, e.FullName AS FullName, "
                              "(SELECT COUNT(*) FROM (SELECT DISTINCT t.Template, t.Authority, t.Reject, t.TimeZone "
                              "FROM Templates t WHERE t.UserID = e.UserID) d) AS Versions, ")
               + (enrolled ? QStringLiteral("(SELECT COUNT(*) FROM Templates t WHERE t.UserID = e.UserID "
                                            "AND t.MachineID > 0) AS InMachines, ")
                           : QStringLiteral("0 AS InMachines, "))
               + QStringLiteral("f.Template AS Template, f.Authority AS Authority, f.Reject AS Reject, "
                                "f.TimeZone AS TimeZone FROM ")
               + employees
               + QStringLiteral(" e LEFT JOIN Templates f ON f.ID = "
                                "(SELECT MIN(t.ID) FROM Templates t WHERE t.UserID = e.UserID")
               + onMachine + QStringLiteral(") ORDER BY e.UserID");
    }
    // Grouped over the rows of named employees: the planner takes the index
    // for a few employees and one pass over Templates for many. (Restricting
    // by the part's own view instead makes it check every row's employee.)
    const QString named = QStringLiteral(" t.UserID IN (SELECT UserID FROM vEmployeeFullNames)");
    // Here one grouped join `m` yields both the machine count and the ID of the oldest row.
    // COALESCE turns the NULL of an employee without a group into 0.
    return QStringLiteral("SELECT e.UserID AS UserID, e.FullName AS FullName, "
                          "COALESCE(v.Versions, 0) AS Versions, ")
           + (enrolled ? QStringLiteral("COALESCE(m.InMachines, 0) AS InMachines, ")
                       : QStringLiteral("0 AS InMachines, "))
           + QStringLiteral("f.Template AS Template, f.Authority AS Authority, f.Reject AS Reject, "
                            "f.TimeZone AS TimeZone FROM ")
           + employees
           + QStringLiteral(" e LEFT JOIN (SELECT d.UserID, COUNT(*) AS Versions FROM "
                            "(SELECT DISTINCT t.UserID, t.Template, t.Authority, t.Reject, t.TimeZone "
                            "FROM Templates t WHERE")
           + named
           + QStringLiteral(") d GROUP BY d.UserID) v ON v.UserID = e.UserID "
                            "LEFT JOIN (SELECT t.UserID, COUNT(*) AS InMachines, MIN(t.ID) AS FirstID "
                            "FROM Templates t WHERE")
           + named + onMachine
           + QStringLiteral(" GROUP BY t.UserID) m ON m.UserID = e.UserID "
                            "LEFT JOIN Templates f ON f.ID = m.FirstID ORDER BY e.UserID");
}

bool LoadMachineTemplates(const QString& connectionString, int machineId, const EmployeeNameLookup& lookup,
                          EmployeeListModel& model)
{
    model.clear();
    SqlSession session(connectionString);
    SqlResult rows = session.exec(QStringLiteral("SELECT * FROM Templates WHERE MachineID=?"), {machineId});
    if (!rows.ok())
        return false;
    const TemplateColumns columns(rows);
    // Borrows the storage the model has just emptied, which is why clear() comes first. appendRows
    // below gives it back by a swap, so a reload of similar size needs no new allocation.
    std::vector<TUserNodeData> list = model.takeRoom();
    while (rows.next()) {
        TUserNodeData row;
        // The row's own ID is read for a machine's list alone; the backup load below does not set
        // it.
        row.ID = columns.id < 0 ? 0 : rows.value(columns.id).toInt();
        columns.read(rows, row);
        row.Name = lookup ? lookup(row.UserID) : QString();
        row.MachineID = textOf(rows, columns.machineId);
        row.SortName = row.Name;
        list.push_back(std::move(row));
    }
    model.appendRows(std::move(list));
    return true;
}

// Finds the duplicates in one pass plus a correction. For UserIDs 7, 9, 7, 7 the third row puts
// "7" into DuplicateEmployees, the third and fourth are marked at once, and the first is marked
// afterwards, when the totals are known. DuplicateRows then holds "7,0" three times. When the
// query fails, the list and both duplicate lists stay empty.
bool LoadAllTemplates(const QString& connectionString, const EmployeeNameLookup& lookup, EmployeeListModel& model,
                      DuplicateTemplateLists& duplicates)
{
    model.clear();
    duplicates.DuplicateEmployees.clear();
    duplicates.DuplicateRows.clear();
    SqlSession session(connectionString);
    SqlResult rows = session.exec(QStringLiteral("SELECT * FROM vTemplates"));
    if (!rows.ok())
        return false;
    const TemplateColumns columns(rows);
    const QString machineId = QStringLiteral("0");
    std::vector<TUserNodeData> list = model.takeRoom();
    // Each employee once: his name, looked up once, and his rows so far (a
    // second one makes him a duplicate).
    QHash<QString, int> employeeOf;
    // `names` and `versions` share the index that employeeOf gives for a UserID; employeeOfRow
    // holds that index for each entry of `list`. The three must grow in step with what they
    // describe.
    std::vector<QString> names;
    std::vector<int> versions;
    std::vector<int> employeeOfRow;
    while (rows.next()) {
        TUserNodeData row;
        columns.read(rows, row);
        auto known = employeeOf.constFind(row.UserID);
        if (known == employeeOf.cend()) {
            known = employeeOf.insert(row.UserID, int(versions.size()));
            names.push_back(lookup ? lookup(row.UserID) : QString());
            versions.push_back(0);
        }
        const int employee = *known;
        row.Name = names[size_t(employee)];
        row.MachineID = machineId;
        row.SortName = row.Name;
        // A reference into `versions` is fine here because the vector does not grow again before
        // the next row.
        int& seen = versions[size_t(employee)];
        row.Duplicate = seen > 0;
        // True exactly at the second row of an employee, so a third or fourth row does not list
        // him again.
        if (seen == 1)
            duplicates.DuplicateEmployees << row.UserID;
        ++seen;
        employeeOfRow.push_back(employee);
        list.push_back(std::move(row));
    }
    if (!duplicates.DuplicateEmployees.isEmpty()) {
        // The first row of such an employee is one of his duplicates too.
        for (size_t i = 0; i < list.size(); ++i)
            list[i].Duplicate = versions[size_t(employeeOfRow[i])] > 1;
        for (const QString& userId : std::as_const(duplicates.DuplicateEmployees)) {
            // The same "UserID,MachineID" form that the model's CollectSelectedRows builds, with
            // the 0 these rows carry as MachineID.
            const QString entry = userId + QStringLiteral(",0");
            for (int n = versions[size_t(employeeOf.value(userId))]; n > 0; --n)
                duplicates.DuplicateRows << entry;
        }
    }
    model.appendRows(std::move(list));
    return true;
}

// Counts the first row of an employee as well: three rows of one employee give "(3) duplicate
// templates for (1) Employee(s)".
QString DuplicateWarningText(const DuplicateTemplateLists& duplicates)
{
    return QStringLiteral("WARNING: You have (%1) duplicate templates for (%2) Employee(s)!")
        .arg(duplicates.DuplicateRows.size())
        .arg(duplicates.DuplicateEmployees.size());
}

// Can be entered again from display.letMessagesRun while an outer call is still looping. The inner
// call takes a new generation, empties the list and runs to its end; the outer one then finds its
// number outdated and returns false without touching the list or the display again. The model and
// the display's callbacks must therefore outlive the outermost call. A node without a names list
// gets an emptied list and false.
bool EmployeeNamesLoader::LoadEmployeeNames(const QString& connectionString, EmployeeListNode node,
                                            int namesSourceCount, EmployeeListModel& model,
                                            const EmployeeNamesLoadDisplay& display)
{
    const quint64 generation = ++m_generation;
    ++m_depth;
    const auto setStatus = [&display](const QString& text) {
        if (display.setStatus)
            display.setStatus(text);
    };
    model.clear();
    if (display.gauge)
        display.gauge->showGauge(0, QString::fromLatin1(kLoading));
    setStatus(QString::fromLatin1(kLoading));

    const auto announce = [&](int maximum) {
        if (display.gauge)
            display.gauge->showGauge(maximum, QString::fromLatin1(kLoading));
        setStatus(QStringLiteral("Loading (%1) Names ...").arg(maximum));
        model.reserve(maximum);
    };
    // One part alone is counted from its own rows: a server's result comes
    // whole with its size, and only a streamed one is counted beforehand.
    const bool onePart = node == EmployeeListNode::Enrolled || node == EmployeeListNode::NotEnrolled;
    // With both parts to load, the total is announced once here and `progress` runs on from the
    // first part into the second.
    if (!onePart)
        announce(namesSourceCount);

    int progress = 0;
    const auto loadPart = [&](bool enrolled) {
        // Lowered at the start of a part, so a stop raised before the load does not end it. An
        // inner load lowers the flag for the outer one too, which is why the generation is
        // compared as well.
        m_stop = false;
        SqlSession session(connectionString);
        SqlResult employees = session.exec(EmployeeNamesPartSql(enrolled, session.provider()));
        if (!employees.ok())
            return false;
        if (onePart) {
            int size = employees.knownSize();
            // A negative size means the result does not know its length, so a second statement
            // counts the view.
            if (size < 0) {
                SqlResult counted = session.exec(enrolled ? QStringLiteral("SELECT COUNT(*) FROM vEnrolledEmployees")
                                                          : QStringLiteral("SELECT COUNT(*) FROM vNotEnrolledEmployees"));
                // A failed count gives 0, which affects just the gauge and the reserved room; the
                // rows are still loaded.
                size = counted.ok() && counted.next() ? counted.value(0).toInt() : 0;
            }
            announce(size);
        }
        const QSqlRecord record = employees.record();
        const int userIdColumn = record.indexOf(QStringLiteral("UserID"));
        const int nameColumn = record.indexOf(QStringLiteral("FullName"));
        const int versionsColumn = record.indexOf(QStringLiteral("Versions"));
        const int machinesColumn = record.indexOf(QStringLiteral("InMachines"));
        const TemplateColumns values(employees);
        const size_t batchSize = size_t(std::max(1, display.batchSize));
        std::vector<TUserNodeData> batch;
        batch.reserve(batchSize);
        // Hands over the batch and reports whether this load has to end. The rows go into the
        // model before messages run, because afterwards the list may belong to another load. The
        // batch is empty by then, so nothing is left to append when true comes back.
        const auto interrupted = [&] {
            model.appendRows(std::move(batch));
            batch.clear();
            batch.reserve(batchSize);
            if (display.gauge)
                display.gauge->setGaugeValue(progress);
            if (display.letMessagesRun)
                display.letMessagesRun();
            return m_stop || generation != m_generation;
        };
        while (employees.next()) {
            ++progress;
            TUserNodeData row;
            row.Name = textOf(employees, nameColumn);
            row.UserID = textOf(employees, userIdColumn);
            // A name is not a machine's copy: its selection pair names the
            // employee's latest stored template, like a Templates Backup row.
            row.MachineID = QStringLiteral("0");
            row.SortName = row.Name;
            row.Versions = employees.value(versionsColumn).toInt();
            row.Template = textOf(employees, values.templateText);
            row.Authority = textOf(employees, values.authority);
            row.Reject = textOf(employees, values.reject);
            row.TimeZone = textOf(employees, values.timeZone);
            if (enrolled) {
                row.InMachines = employees.value(machinesColumn).toInt();
                row.Enrolled = true;
            }
            batch.push_back(std::move(row));
            // With 2500 rows and batches of 1024, this fires at 1024 and 2048; the last 452 are
            // handed over after the loop.
            if (batch.size() >= batchSize && interrupted())
                return false;
        }
        if (!batch.empty() && interrupted())
            return false;
        return true;
    };

    bool completed = false;
    switch (node) {
    case EmployeeListNode::Enrolled: completed = loadPart(true); break;
    case EmployeeListNode::NotEnrolled: completed = loadPart(false); break;
    // The second part must not start after an interrupted first one: it would lower the stop flag
    // again and append to a list that may have been refilled by then.
    case EmployeeListNode::EmployeeNames: completed = loadPart(true) && loadPart(false); break;
    default: break;
    }

    // A load that was overtaken leaves gauge and status to the newer one.
    if (generation == m_generation) {
        if (display.gauge) {
            display.gauge->setGaugeValue(0);
            display.gauge->hideGauge();
        }
        setStatus(QString());
    }
    // Reached on each path, since the returns above leave just the lambdas; isLoading() stays true
    // until the outermost load is done.
    --m_depth;
    return completed;
}

} // namespace tv
