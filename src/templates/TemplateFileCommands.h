#pragma once
// "Export Templates to File" and "Import Templates from File" of the lists'
// function menu: the file dialogs, the question, the status texts, the
// progress window and the summaries around the template file engine.

#include <QString>

namespace tv {

class DeskFrame;
class EmployeeLists;
class TemplateFileImport;
class TemplateProgress;

class TemplateFileCommands {
public:
    TemplateFileCommands(EmployeeLists& lists, DeskFrame& frame, TemplateProgress& progress);

    // Writes the ticked rows of the active list to a file chosen in the save dialog.
    void ExportSelectedtoFile1Click();
    // Reads a file chosen in the open dialog into the machine of the machine
    // page, or into the whole backup from the other lists.
    void ImportfromFile1Click();

    // Lines stored per transaction by the import.
    int importBatchSize = 10000;
    // Failed lines the import's summary lists; more are offered as a file.
    int failedLinesShown = 20;

private:
    void showFailedLines(const TemplateFileImport& import, const QString& importedFile);

    EmployeeLists& m_lists;
    DeskFrame& m_frame;
    TemplateProgress& m_progress;
};

} // namespace tv
