/*
 * Answers, from the arguments alone, whether a function menu entry is enabled and visible and what
 * the status text says.
 */
#include "templates/EmployeeListCommands.h"

namespace tv {

bool ListMenuEntryEnabled(ListMenuEntry entry, int selected)
{
    switch (entry) {
    case ListMenuEntry::UploadTemplates:
    case ListMenuEntry::Authority:
    case ListMenuEntry::TimeZone:
    case ListMenuEntry::RejectThreshold:
    case ListMenuEntry::DeleteOnline:
    case ListMenuEntry::DeleteOffline:
    case ListMenuEntry::UploadNames:
    case ListMenuEntry::RegisterMessage:
    case ListMenuEntry::RemoveMessages:
    case ListMenuEntry::ExportTemplates: return selected > 0;
    case ListMenuEntry::EnrollSelected: return selected == 1;
    // What is left does not depend on the ticks: separators, the remaining submenus, a new
    // enrollment, clearing messages and importing.
    default: return true;
    }
}

bool ListMenuEntryVisible(ListMenuEntry entry, EmployeeListNode node)
{
    if (node == EmployeeListNode::TemplatesBackup || node == EmployeeListNode::Machine)
        return true;
    switch (entry) {
    case ListMenuEntry::UploadTemplates:
    case ListMenuEntry::RemoteEnrollment:
    case ListMenuEntry::EnrollNewEmployee:
    case ListMenuEntry::EnrollSelected:
    case ListMenuEntry::RegisterMessage: // their submenu decides
    case ListMenuEntry::RemoveMessages: return true;
    case ListMenuEntry::SeparatorAfterUpload:
    case ListMenuEntry::Authority:
    case ListMenuEntry::TimeZone:
    case ListMenuEntry::RejectThreshold:
    case ListMenuEntry::SeparatorAfterValues:
    case ListMenuEntry::DeleteOnline:
    case ListMenuEntry::DeleteOffline:
    case ListMenuEntry::SeparatorAfterDelete:
    case ListMenuEntry::UploadNames:
    // Hiding EmployeeMessages on the other nodes also keeps the message entries that returned true
    // above out of reach, since they sit in that submenu.
    case ListMenuEntry::EmployeeMessages: return node == EmployeeListNode::Enrolled;
    case ListMenuEntry::ClearAllMessages:
    case ListMenuEntry::SeparatorAfterEnrollment:
    case ListMenuEntry::SeparatorBeforeFiles:
    case ListMenuEntry::ExportTemplates:
    case ListMenuEntry::ImportTemplates: return false;
    }
    // Every enumerator has a case and the switch has no default, so a compiler that checks enum
    // switches can point out a new entry left out here.
    return true;
}

QString ListStatusText(int selected, int total)
{
    // Tested first, since 0 of 0 would otherwise pass the next test and read "Selected: 0 / 0
    // (ALL)".
    if (total == 0)
        return QStringLiteral("No Records");
    if (selected == total)
        return QStringLiteral("Selected: %1 / %2 (ALL)").arg(selected).arg(total);
    return QStringLiteral("Selected: %1 / %2").arg(selected).arg(total);
}

} // namespace tv
