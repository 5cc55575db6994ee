#pragma once
// The commands of the template and employee lists and when they are offered:
// the entries of the lists' function menu, which follow the ticked rows
// (enabled) and the selected tree node (shown), and the lists' status text.

#include "templates/EmployeeListColumns.h"

#include <QString>

namespace tv {

// What the operator can start from a list; carried out by the subsystem
// that owns it (operations, maintenance, files, enrollment).
enum class ListCommand {
    UploadTemplates,
    EnrollNewEmployee,
    EnrollSelected,
    SetAuthority, // with the level 0-5
    SetTimeZone,
    SetRejectThreshold,
    DeleteOnline,
    DeleteOffline,
    UploadNames,
    RegisterMessage,
    RemoveMessages,
    ClearAllMessages,
    ExportTemplates,
    ImportTemplates,
    FixDuplicateTemplates,
};

// The entries of the function menu in order, separators and submenus included.
enum class ListMenuEntry {
    UploadTemplates,
    SeparatorAfterUpload,
    RemoteEnrollment, // submenu
    EnrollNewEmployee,
    EnrollSelected,
    SeparatorAfterEnrollment,
    Authority, // submenu of the six levels
    TimeZone,
    RejectThreshold,
    SeparatorAfterValues,
    DeleteOnline,
    DeleteOffline,
    SeparatorAfterDelete,
    UploadNames,
    EmployeeMessages, // submenu
    RegisterMessage,
    RemoveMessages,
    ClearAllMessages,
    SeparatorBeforeFiles,
    ExportTemplates,
    ImportTemplates,
};

// Enabled for this number of ticked rows.
bool ListMenuEntryEnabled(ListMenuEntry entry, int selected);
// Shown on the page of the node. The machine page shows every entry.
bool ListMenuEntryVisible(ListMenuEntry entry, EmployeeListNode node);

// "No Records", "Selected: %d / %d" or "Selected: %d / %d (ALL)".
QString ListStatusText(int selected, int total);

} // namespace tv
