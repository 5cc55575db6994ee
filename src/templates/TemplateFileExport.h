#pragma once
// Writing list rows to a template file: one user record line per row
// ("UserID,Template,Authority,Reject,TimeZone" with the texts as the row holds
// them), each ended by CR LF, in the file's single-byte code page.

#include "templates/TUserNodeData.h"

#include <QString>

#include <functional>
#include <vector>

class QIODevice;

namespace tv {

struct TemplateExportResult {
    bool ok = false;
    QString error;   // why the export stopped
    int written = 0; // lines written (they stay in the file when it stops)
};

// Before each row, with its UserID as a number (the status text).
using TemplateExportProgress = std::function<void(int userId)>;

// Writes the rows in order and stops at the first that fails: a UserID that
// is not an integer, or a write error.
TemplateExportResult ExportTemplateRows(QIODevice& file, const std::vector<TUserNodeData>& rows,
                                        const TemplateExportProgress& progress = {});
// Creates the file (replacing an existing one) and writes the rows.
TemplateExportResult ExportTemplatesToFile(const QString& path, const std::vector<TUserNodeData>& rows,
                                           const TemplateExportProgress& progress = {});
// Creates the file and writes the backup straight from the database, row by
// row as they are read (the list is never held whole): the Templates rows of
// the machine, or with machineId 0 every distinct record of the backup
// (vTemplates).
TemplateExportResult ExportBackupToFile(const QString& connectionString, int machineId, const QString& path,
                                        const TemplateExportProgress& progress = {});

// "Exporting Record "<u>" , Please wait ..."
QString ExportStatusText(int userId);
// The information after an export without errors.
QString ExportDoneText(const QString& path);

} // namespace tv
