/*
 * Two fixed lookups give a tree node or an image list position its icon, both drawing on the
 * network icon set and keeping no state. An input without a case yields a null QIcon rather than
 * an error, so a new node kind shows no picture until it gets a case here.
 */
#include "network/NodeIcons.h"

#include "network/TreeNodeTag.h"
#include "ui/NetworkIcons.h"

namespace tv {

QIcon NodeKindIcon(int kind)
{
    switch (kind) {
    case nkRoot: return NetworkIcon(NetworkImage::Organisation);
    case nkNetwork: return NetworkIcon(NetworkImage::Network);
    case nkGroup: return GroupFolderIcon();
    case nkMachine: return NetworkIcon(NetworkImage::Machine);
    case nkTemplatesBackup: return NetworkIcon(NetworkImage::TemplatesDatabase);
    case nkEmployeeNames: return NetworkIcon(NetworkImage::EmployeeNames);
    case nkEnrolled: return NetworkIcon(NetworkImage::Enrolled);
    case nkNotEnrolled: return NetworkIcon(NetworkImage::NotEnrolled);
    case nkSystemSettings: return NetworkIcon(NetworkImage::SystemSettings);
    default: return QIcon();
    }
}

// A group's two states are separate positions here: 2 gives the closed folder and 4 the open one,
// whereas NodeKindIcon answers nkGroup with a single icon. Positions are sparse, so 1 or 5 gives a
// null icon.
QIcon ImageListIcon(int index)
{
    switch (index) {
    case 0: return NetworkIcon(NetworkImage::Organisation);
    case 2: return NetworkIcon(NetworkImage::GroupClosed);
    case 3: return NetworkIcon(NetworkImage::Machine);
    case 4: return NetworkIcon(NetworkImage::GroupOpen);
    case 14: return NetworkIcon(NetworkImage::TemplatesDatabase);
    case 15: return NetworkIcon(NetworkImage::FocusedRow);
    case 47: return NetworkIcon(NetworkImage::ParentRow);
    case 51: return NetworkIcon(NetworkImage::Network);
    case 76: return NetworkIcon(NetworkImage::SystemSettings);
    case 88: return NetworkIcon(NetworkImage::EmployeeNames);
    case 89: return NetworkIcon(NetworkImage::Enrolled);
    case 90: return NetworkIcon(NetworkImage::NotEnrolled);
    default: return QIcon();
    }
}

} // namespace tv
