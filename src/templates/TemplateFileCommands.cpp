/*
 * Runs the export and import of template files as menu commands, from the file dialog to the
 * closing message. Both commands do nothing without an active list, and end quietly when a dialog
 * is cancelled. The file work is done by the export functions and TemplateFileImport, which call
 * back here for each record so that the status text and the progress window keep up. The callbacks
 * run inside the engine's loop, on local objects that live until it returns.
 */
#include "templates/TemplateFileCommands.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "base/FileHelpers.h"
#include "base/MessagePacer.h"
#include "templates/EmployeeListModel.h"
#include "templates/EmployeeListView.h"
#include "templates/EmployeeLists.h"
#include "templates/TemplateFileExport.h"
#include "templates/TemplateFileImport.h"
#include "templates/TemplateProgress.h"
#include "ui/DeskFrame.h"

#include <QFileInfo>

namespace tv {

namespace {

FileDialogRequest fileRequest(const QString& title)
{
    FileDialogRequest request;
    request.title = title;
    request.filter = QStringLiteral("All files|*.*");
    return request;
}

// The status text of every record is set; the screen shows it as often as
// the pacer lets pending screen updates run.
MessagePacer screenUpdates()
{
    // Mouse and keyboard events stay queued while updates run, so the operator cannot start
    // another command from inside the record loop.
    return MessagePacer(QEventLoop::ExcludeUserInputEvents);
}

QString importQuestion(const QString& path, int machineId)
{
    const QString twice = QStringLiteral("\r\n\r\n");
    // A machine ID above 0 asks about that machine; 0 stands for the whole backup and brings the
    // stronger note about all machines.
    if (machineId > 0)
        return QStringLiteral("Import File \"") + path + QStringLiteral("\" To the Templates Database of Machine \"")
               + QString::number(machineId) + QStringLiteral("\" ?") + twice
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
    const std::optional<QString> path = Dialogs().saveFile(request);
    if (!path)
        return;
    const EmployeeListModel& rows = list->rows();
    // The ticked rows are copied in list order before writing starts, so the export works on its
    // own data while screen updates run in between.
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
    // Cleared before either message, so that no record text is left behind the message box.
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
    const std::optional<QString> path = Dialogs().openFile(request);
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
    // A negative count means that the file could not be read; an empty file gives no error here
    // and goes on to the question.
    if (lines < 0) {
        ShowError(readError);
        return;
    }
    // The machine ID counts only on the machine page. The same value goes into the question and
    // into the import, so the operator confirms exactly the scope that is written.
    const int machineId = m_lists.node() == EmployeeListNode::Machine ? m_lists.machineId() : 0;
    if (ShowMessage(MsgIcon::Warning, MsgButtons::YesNo, importQuestion(*path, machineId)) != MsgResult::Yes)
        return;

    m_progress.begin(QStringLiteral("Importing Templates ..."), lines);
    TemplateFileImport import(m_frame.context().SystemConnectionString, machineId);
    import.setBatchSize(importBatchSize);
    TemplateImportEvents events;
    // Called before a line is read; returning true makes the import stop there.
    events.nextLine = [this] {
        m_progress.advance();
        return m_progress.stopRaised();
    };
    MessagePacer screen = screenUpdates();
    events.lineRead = [this, &screen](const QString& line) {
        m_frame.setStatusText(TemplateFileImport::statusText(line));
        screen.letRun();
    };
    // A failed or stopped import does not return here: batches stored before the stop remain in
    // the database, so the list is still reloaded and the summary shown after the error.
    if (!import.runFile(*path, events)) {
        m_progress.finish();
        ShowError(import.errorText());
    }
    m_frame.setStatusText(QString());
    const TemplateImportCounters& counters = import.counters();
    if (counters.imported > 0)
        m_lists.ReloadActiveList();
    if (counters.errors > 0)
        ShowWarning(TemplateFileImport::summaryText(counters));
    else
        ShowInformation(TemplateFileImport::summaryText(counters));
}

} // namespace tv
