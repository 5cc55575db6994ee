/*
 * Builds the popup menu from one static table and turns clicks into commandTriggered signals. The
 * constructor walks the table once, creates a separator, submenu or plain item for each row, and
 * files its action in m_entries under the entry number; the authority levels are added afterwards.
 * applyVisibility and applyEnabling walk the same table and fetch the actions from m_entries, so
 * every row must have been filed there. Which entries are shown or enabled is decided by
 * ListMenuEntryVisible and ListMenuEntryEnabled.
 */
#include "templates/EmployeeFunctionMenu.h"

#include "operations/OperationKind.h"
#include "templates/EmployeeAuthority.h"

namespace tv {

namespace {

struct MenuEntry {
    ListMenuEntry entry;
    const char* name;
    const char* caption; // null: a separator
    int submenu;         // -1: the menu itself, else the submenu entry it belongs to
    // Read for plain items alone; on separator and submenu rows the value has no effect.
    ListCommand command;
};

// Must differ from every ListMenuEntry number, as the submenu field holds either this or such a
// number.
constexpr int kTop = -1;

// In menu order; submenu entries follow their submenu.
const MenuEntry kEntries[] = {
    {ListMenuEntry::UploadTemplates, "UploadSelectedTemplates1", "Upload Templates to Machines", kTop,
     ListCommand::UploadTemplates},
    {ListMenuEntry::SeparatorAfterUpload, "N1", nullptr, kTop, ListCommand::UploadTemplates},
    {ListMenuEntry::RemoteEnrollment, "RemoteEnrollement1", "Remote Enrollement", kTop, ListCommand::EnrollNewEmployee},
    {ListMenuEntry::EnrollNewEmployee, "EnrollNewEmployee1", "Enroll New Employee",
     int(ListMenuEntry::RemoteEnrollment), ListCommand::EnrollNewEmployee},
    {ListMenuEntry::EnrollSelected, "EnrollSelected1", "Enroll Selected (Re-Enroll)",
     int(ListMenuEntry::RemoteEnrollment), ListCommand::EnrollSelected},
    {ListMenuEntry::SeparatorAfterEnrollment, "N2", nullptr, kTop, ListCommand::UploadTemplates},
    {ListMenuEntry::Authority, "Authority1", "Authority", kTop, ListCommand::SetAuthority},
    {ListMenuEntry::TimeZone, "TimeZone1", "Time Zone", kTop, ListCommand::SetTimeZone},
    {ListMenuEntry::RejectThreshold, "RejectThreshold1", "Reject Threshold", kTop, ListCommand::SetRejectThreshold},
    {ListMenuEntry::SeparatorAfterValues, "N3", nullptr, kTop, ListCommand::UploadTemplates},
    {ListMenuEntry::DeleteOnline, "RemoveSelectedTemplatesfromMachines1", "Delete Templates (On-Line)", kTop,
     ListCommand::DeleteOnline},
    {ListMenuEntry::DeleteOffline, "RemoveSelectedTemplatesfromBackup1", "Delete Templates (Off-Line)", kTop,
     ListCommand::DeleteOffline},
    {ListMenuEntry::SeparatorAfterDelete, "N4", nullptr, kTop, ListCommand::UploadTemplates},
    {ListMenuEntry::UploadNames, "UploadSelectedNamesHP4K1", "Upload Names (HP4K)", kTop, ListCommand::UploadNames},
    {ListMenuEntry::EmployeeMessages, "EmployeePopUpMessageHP4K1", "Employee Pop-Up Message (HP4K)", kTop,
     ListCommand::RegisterMessage},
    {ListMenuEntry::RegisterMessage, "RegisterEmployeeMessage1", "Register Employee Message",
     int(ListMenuEntry::EmployeeMessages), ListCommand::RegisterMessage},
    {ListMenuEntry::RemoveMessages, "RemoveEmployeeMessages1", "Remove Employee Messages",
     int(ListMenuEntry::EmployeeMessages), ListCommand::RemoveMessages},
    {ListMenuEntry::ClearAllMessages, "ClearALLEmployeeMessages1", "Clear ALL Employee Messages",
     int(ListMenuEntry::EmployeeMessages), ListCommand::ClearAllMessages},
    {ListMenuEntry::SeparatorBeforeFiles, "N5", nullptr, kTop, ListCommand::UploadTemplates},
    {ListMenuEntry::ExportTemplates, "ExportTemplatestoFile1", "Export Templates to File", kTop,
     ListCommand::ExportTemplates},
    {ListMenuEntry::ImportTemplates, "ImportTemplatesfromFile1", "Import Templates from File", kTop,
     ListCommand::ImportTemplates},
};

// The Tag of the items that start a network operation; -1 for the others.
int operationTag(ListMenuEntry entry)
{
    // File, enrollment and off-line delete items reach the default, as do separators and submenus.
    switch (entry) {
    case ListMenuEntry::UploadTemplates: return opUploadSelectedTemplates;
    case ListMenuEntry::DeleteOnline: return opRemoveSelectedTemplates;
    case ListMenuEntry::UploadNames: return opUploadSelectedNames;
    case ListMenuEntry::RegisterMessage: return opRegisterEmployeeMessage;
    case ListMenuEntry::RemoveMessages: return opRemoveEmployeeMessages;
    case ListMenuEntry::ClearAllMessages: return opClearAllUserMessages;
    default: return -1;
    }
}

// An entry that other rows name as their submenu must be listed here, or the constructor has no
// menu to put them in. Authority has no such rows; its items come from AuthorityItems.
bool isSubmenu(ListMenuEntry entry)
{
    return entry == ListMenuEntry::RemoteEnrollment || entry == ListMenuEntry::Authority
           || entry == ListMenuEntry::EmployeeMessages;
}

} // namespace

EmployeeFunctionMenu::EmployeeFunctionMenu(QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("bsSkinPopupMenuEmployees"));
    QHash<int, QMenu*> submenus;
    for (const MenuEntry& e : kEntries) {
        // The lookup gives null for a submenu not yet created, so its row must come before those
        // of its items: RemoteEnrollment is inserted one row before EnrollNewEmployee asks for it.
        QMenu* owner = e.submenu == kTop ? this : submenus.value(e.submenu);
        QAction* action = nullptr;
        if (!e.caption) {
            action = owner->addSeparator();
        } else if (isSubmenu(e.entry)) {
            QMenu* sub = owner->addMenu(QString::fromLatin1(e.caption));
            sub->setObjectName(QString::fromLatin1(e.name) + QStringLiteral("Menu"));
            submenus.insert(int(e.entry), sub);
            // This action stands for the submenu in its parent, so hiding or disabling it affects
            // the whole submenu.
            action = sub->menuAction();
        } else {
            action = owner->addAction(QString::fromLatin1(e.caption));
            const ListCommand command = e.command;
            connect(action, &QAction::triggered, this, [this, command] { emit commandTriggered(command, 0); });
        }
        action->setObjectName(QString::fromLatin1(e.name));
        // Stored on the action so that its operation can be read back from data().
        action->setData(operationTag(e.entry));
        m_entries.insert(int(e.entry), action);
    }
    QMenu* authority = submenus.value(int(ListMenuEntry::Authority));
    const QStringList levels = AuthorityItems();
    for (int level = 0; level < levels.size(); ++level) {
        QAction* action = authority->addAction(levels.at(level));
        // Level 3 gives "N3Management1", which stays distinct from the separator named "N3".
        action->setObjectName(QLatin1Char('N') + QString::number(level) + AuthorityName(level) + QLatin1Char('1'));
        connect(action, &QAction::triggered, this,
                [this, level] { emit commandTriggered(ListCommand::SetAuthority, level); });
        // Appended in level order, so the list index is the level that authorityLevel() looks up.
        m_levels << action;
    }
}

// The constructor does not call this or applyEnabling, so a new menu has all entries visible and
// enabled until they run. The level items are not in the table and follow the Authority entry.
void EmployeeFunctionMenu::applyVisibility(EmployeeListNode node)
{
    for (const MenuEntry& e : kEntries)
        m_entries.value(int(e.entry))->setVisible(ListMenuEntryVisible(e.entry, node));
}

// Independent of visibility: both settings stay on the action, and this has to be called again
// when the number of ticked rows changes.
void EmployeeFunctionMenu::applyEnabling(int selected)
{
    for (const MenuEntry& e : kEntries)
        m_entries.value(int(e.entry))->setEnabled(ListMenuEntryEnabled(e.entry, selected));
}

} // namespace tv
