#include "templates/TemplateFileCommands.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "base/FileHelpers.h"
#include "base/MessagePacer.h"
#include "db/MachineRow.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"
#include "templates/TemplateFileExport.h"
#include "templates/TemplateFileImport.h"
#include "templates/TemplateProgress.h"
#include "ui/DeskFrame.h"

#include <QFileInfo>
#include <QSaveFile>

namespace tv {

namespace {

FileDialogRequest fileRequest(const QString& title)
{
    FileDialogRequest request;
    request.title = title;
    request.filter = QStringLiteral("All files (*)|*");
    return request;
}

// The status text of every record is set; the screen shows it as often as
// the pacer lets pending screen updates run.
MessagePacer screenUpdates()
{
    return MessagePacer(QEventLoop::ExcludeUserInputEvents);
}

// The machine as the operator knows it: its name (its ID when the row cannot be read).
QString machineName(const QString& connectionString, int machineId)
{
    MachineRow row;
    if (LoadMachineRow(connectionString, machineId, row, nullptr) && !row.name.isEmpty())
        return row.name;
    return QString::number(machineId);
}

QString importQuestion(const QString& path, int machineId, const QString& connectionString)
{
    const QString twice = QStringLiteral("\r\n\r\n");
    if (machineId > 0)
        return QStringLiteral("Import File \"") + path + QStringLiteral("\" To the Templates Database of Machine \"")
               + machineName(connectionString, machineId) + QStringLiteral("\" ?") + twice
               + QStringLiteral("Note: This will update/replace the existing Templates for this Machine");
    return QStringLiteral("Import File \"") + path + QStringLiteral("\" To the Templates Database?") + twice
           + QStringLiteral("Note: This will REPLACE the existing Templates for ALL Machines");
}

} // namespace

TemplateFileCommands::TemplateFileCommands(EmployeeLists& lists, DeskFrame& frame, TemplateProgress& progress)
    : m_lists(lists), m_frame(frame), m_progress(progress)
{}

void TemplateFileCommands::ExportSelectedtoFile1Click()
{
    EmployeeListView* list = m_lists.ActiveEmployeeList();
    if (!list)
        return;
    FileDialogRequest request = fileRequest(QStringLiteral("Save file"));
    const std::optional<QString> path = SaveDataFile(request);
    if (!path)
        return;
    const EmployeeListModel& rows = list->rows();
    std::vector<TUserNodeData> selected;
    selected.reserve(size_t(rows.CountSelected()));
    for (int i = 0; i < rows.count(); ++i)
        if (rows.isChecked(i))
            selected.push_back(rows.row(i));
    MessagePacer screen = screenUpdates();
    const TemplateExportResult result = ExportTemplatesToFile(*path, selected, [this, &screen](int userId) {
        m_frame.setStatusText(ExportStatusText(userId));
        screen.letRun();
    });
    m_frame.setStatusText(QString());
    if (!result.ok) {
        ShowError(result.error);
        return;
    }
    ShowInformation(ExportDoneText(*path));
}

void TemplateFileCommands::ImportfromFile1Click()
{
    if (!m_lists.ActiveEmployeeList())
        return;
    FileDialogRequest request = fileRequest(QStringLiteral("Open file"));
    const std::optional<QString> path = OpenDataFile(request);
    if (!path)
        return;
    if (!QFileInfo::exists(*path)) {
        ShowError(QStringLiteral("File not found: \"") + *path + QStringLiteral("\" !"));
        return;
    }
    // Read once through (bounded, as the import reads it) for the gauge's
    // maximum; a file the import would refuse is refused before the question.
    QString readError;
    const int lines = CountTemplateFileLines(*path, &readError);
    if (lines < 0) {
        ShowError(readError);
        return;
    }
    const int machineId = m_lists.node() == EmployeeListNode::Machine ? m_lists.machineId() : 0;
    if (ShowMessage(MsgIcon::Warning, MsgButtons::YesNo,
                    importQuestion(*path, machineId, m_frame.context().SystemConnectionString))
        != MsgResult::Yes)
        return;

    m_progress.begin(QStringLiteral("Importing Templates ..."), lines);
    TemplateFileImport import(m_frame.context().SystemConnectionString, machineId);
    import.setBatchSize(importBatchSize);
    TemplateImportEvents events;
    events.nextLine = [this] {
        m_progress.advance();
        return m_progress.stopRaised();
    };
    MessagePacer screen = screenUpdates();
    events.lineRead = [this, &screen](const QString& line) {
        m_frame.setStatusText(TemplateFileImport::statusText(line));
        screen.letRun();
    };
    if (!import.runFile(*path, events)) {
        m_progress.finish();
        ShowError(import.errorText());
    }
    m_frame.setStatusText(QString());
    const TemplateImportCounters& counters = import.counters();
    if (counters.imported > 0)
        m_lists.ReloadActiveList();
    if (counters.errors > 0)
        showFailedLines(import, *path);
    else
        ShowInformation(TemplateFileImport::summaryText(counters));
}

// The summary names the failed lines and why; when there are more than the
// box can show, the operator may save them all to a file.
void TemplateFileCommands::showFailedLines(const TemplateFileImport& import, const QString& importedFile)
{
    const QString summary = TemplateFileImport::summaryText(import.counters());
    const QString twice = QStringLiteral("\r\n\r\n");
    const QString shown = summary + twice + QStringLiteral("Lines not imported:\r\n")
                          + import.failureLines(failedLinesShown).join(QStringLiteral("\r\n"));
    const int errors = import.counters().errors;
    if (errors <= failedLinesShown) {
        ShowWarning(shown);
        return;
    }
    const QString question = shown + QStringLiteral("\r\n... and %1 more.").arg(errors - failedLinesShown) + twice
                             + QStringLiteral("Save the list of every line not imported to a file?");
    if (ShowMessage(MsgIcon::Warning, MsgButtons::YesNo, question) != MsgResult::Yes)
        return;
    FileDialogRequest request = fileRequest(QStringLiteral("Save the lines not imported"));
    request.fileName = QFileInfo(importedFile).completeBaseName() + QStringLiteral("-not-imported.txt");
    const std::optional<QString> report = SaveDataFile(request);
    if (!report)
        return;
    QStringList lines = import.failureLines();
    if (errors > int(import.failures().size()))
        lines << QStringLiteral("... and %1 more.").arg(errors - int(import.failures().size()));
    QSaveFile file(*report);
    if (!file.open(QIODevice::WriteOnly)
        || file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()) < 0 || !file.commit())
        ShowError(QStringLiteral("Cannot write \"%1\": %2").arg(*report, file.errorString()));
}

} // namespace tv
