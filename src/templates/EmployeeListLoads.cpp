#include "templates/EmployeeListLoads.h"

#include "base/ProgressDisplay.h"
#include "db/DatabaseHelpers.h"
#include "db/SqlSession.h"
#include "templates/EmployeeListModel.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tv {

namespace {

const char* const kLoading = "Loading ...";

QString textOf(const SqlResult& rows, int column)
{
    if (column < 0)
        return QString();
    const QVariant value = rows.value(column);
    return value.isNull() ? QString() : value.toString();
}

// The positions of the columns a list reads, found once per query.
struct TemplateColumns {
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

// An employee's rows in a view: how many, and the values of the first.
struct TemplateSummary {
    int count = 0;
    QString Template, Authority, Reject, TimeZone;
};
using TemplateSummaries = QHash<QString, TemplateSummary>;

// Reads the view once; errors leave what was gathered (the rows then show
// no template values).
TemplateSummaries summarise(const QString& connectionString, const QString& sql)
{
    TemplateSummaries summaries;
    SqlSession session(connectionString);
    SqlResult rows = session.exec(sql);
    if (!rows.ok())
        return summaries;
    const TemplateColumns columns(rows);
    while (rows.next()) {
        TemplateSummary& summary = summaries[textOf(rows, columns.userId)];
        if (summary.count++ == 0) {
            summary.Template = textOf(rows, columns.templateText);
            summary.Authority = textOf(rows, columns.authority);
            summary.Reject = textOf(rows, columns.reject);
            summary.TimeZone = textOf(rows, columns.timeZone);
        }
    }
    return summaries;
}

void takeValues(TUserNodeData& row, const TemplateSummary* summary)
{
    row.Template = summary ? summary->Template : QString();
    row.Authority = summary ? summary->Authority : QString();
    row.Reject = summary ? summary->Reject : QString();
    row.TimeZone = summary ? summary->TimeZone : QString();
}

const TemplateSummary* find(const TemplateSummaries& summaries, const QString& userId)
{
    const auto found = summaries.constFind(userId);
    return found == summaries.constEnd() ? nullptr : &found.value();
}

} // namespace

bool LoadMachineTemplates(const QString& connectionString, int machineId, const EmployeeNameLookup& lookup,
                          EmployeeListModel& model)
{
    model.clear();
    SqlSession session(connectionString);
    SqlResult rows = session.exec(QStringLiteral("SELECT * FROM Templates WHERE MachineID=?"), {machineId});
    if (!rows.ok())
        return false;
    const TemplateColumns columns(rows);
    std::vector<TUserNodeData> list;
    while (rows.next()) {
        TUserNodeData row;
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
    std::vector<TUserNodeData> list;
    // Rows of each employee, so the duplicates are marked in one pass.
    QHash<QString, std::vector<int>> rowsOf;
    QSet<QString> duplicated;
    while (rows.next()) {
        TUserNodeData row;
        columns.read(rows, row);
        row.Name = lookup ? lookup(row.UserID) : QString();
        row.MachineID = machineId;
        row.SortName = row.Name;
        std::vector<int>& seen = rowsOf[row.UserID];
        row.Duplicate = !seen.empty();
        if (row.Duplicate && !duplicated.contains(row.UserID)) {
            duplicated.insert(row.UserID);
            duplicates.DuplicateEmployees << row.UserID;
        }
        seen.push_back(int(list.size()));
        list.push_back(std::move(row));
    }
    for (const QString& userId : std::as_const(duplicates.DuplicateEmployees)) {
        const QString entry = userId + QStringLiteral(",0");
        for (int index : std::as_const(rowsOf[userId])) {
            list[size_t(index)].Duplicate = true;
            duplicates.DuplicateRows << entry;
        }
    }
    model.appendRows(std::move(list));
    return true;
}

QString DuplicateWarningText(const DuplicateTemplateLists& duplicates)
{
    return QStringLiteral("WARNING: You have (%1) duplicate templates for (%2) Employee(s)!")
        .arg(duplicates.DuplicateRows.size())
        .arg(duplicates.DuplicateEmployees.size());
}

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

    int maximum = 0;
    switch (node) {
    case EmployeeListNode::Enrolled:
        maximum = CountRows(connectionString, QStringLiteral("SELECT * FROM vEnrolledEmployees"));
        break;
    case EmployeeListNode::NotEnrolled:
        maximum = CountRows(connectionString, QStringLiteral("SELECT * FROM vNotEnrolledEmployees"));
        break;
    default: maximum = namesSourceCount; break;
    }
    if (display.gauge)
        display.gauge->showGauge(maximum, QString::fromLatin1(kLoading));
    setStatus(QStringLiteral("Loading (%1) Names ...").arg(maximum));

    TemplateSummaries versions;
    bool versionsRead = false;
    int progress = 0;
    const auto loadPart = [&](bool enrolled) {
        m_stop = false;
        if (!versionsRead) {
            versions = summarise(connectionString, QStringLiteral("SELECT * FROM vTemplates"));
            versionsRead = true;
        }
        TemplateSummaries machines;
        if (enrolled)
            machines = summarise(connectionString, QStringLiteral("SELECT * FROM vEnrolledTemplates"));

        SqlSession session(connectionString);
        SqlResult employees = session.exec(enrolled ? QStringLiteral("SELECT * FROM vEnrolledEmployees")
                                                    : QStringLiteral("SELECT * FROM vNotEnrolledEmployees"));
        if (!employees.ok())
            return false;
        const QSqlRecord record = employees.record();
        const int userIdColumn = record.indexOf(QStringLiteral("UserID"));
        const int nameColumn = record.indexOf(QStringLiteral("FullName"));
        const size_t batchSize = size_t(std::max(1, display.batchSize));
        std::vector<TUserNodeData> batch;
        batch.reserve(batchSize);
        const auto interrupted = [&] {
            model.appendRows(std::move(batch));
            batch.clear();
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
            const TemplateSummary* version = find(versions, row.UserID);
            row.Versions = version ? version->count : 0;
            takeValues(row, version);
            if (enrolled) {
                const TemplateSummary* onMachines = find(machines, row.UserID);
                row.InMachines = onMachines ? onMachines->count : 0;
                takeValues(row, onMachines);
                row.Enrolled = true;
            }
            batch.push_back(std::move(row));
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
    case EmployeeListNode::EmployeeNames: completed = loadPart(true) && loadPart(false); break;
    default: break;
    }

    if (generation == m_generation) {
        if (display.gauge) {
            display.gauge->setGaugeValue(0);
            display.gauge->hideGauge();
        }
        setStatus(QString());
    }
    --m_depth;
    return completed;
}

} // namespace tv
