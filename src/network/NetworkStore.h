#pragma once
// The network's rows in table Machine as the tree and the group page change
// them: creating, listing, deleting, moving and renaming groups and machines.
// Everything runs on the context's system database with bound values.

#include "network/TNodeData.h"

#include <QList>
#include <QString>

namespace tv {

struct AppContext;

struct CreateMachineResult {
    bool ok = false;
    int newId = 0;
    QString error;
};

// Adds a group (kind -1) or machine (kind -2) row under `parentIdentity`,
// a machine with every default of a new machine, and names it
// kindWord + " " + its new ID. A row already added stays when the renaming fails.
CreateMachineResult CreateMachineRow(const AppContext& context, int parentIdentity, int kind, const QString& kindWord);

// The organisation's name in the first SystemSettings row (the root node's text).
QString ReadOrganizationName(const AppContext& context);
bool SaveOrganizationName(const AppContext& context, const QString& name, QString* errorText);
// Renames the group row `id`, which must exist exactly once.
bool SaveGroupName(const AppContext& context, int id, const QString& name, QString* errorText);

// What deleting a group takes with it: its sub-groups at every depth (in the
// order found, level by level) and the machines inside it or any of them.
struct GroupContents {
    QList<int> subGroups;
    QList<int> machines;
};
// False and the error text when the rows cannot be read.
bool CollectGroupContents(const AppContext& context, int groupId, GroupContents* contents, QString* errorText);

// Deletes the machine row; on success its templates stay in the backup with
// the negative machine ID. False and the error text when the row cannot be deleted.
bool DeleteMachineRow(const AppContext& context, int machineId, QString* errorText);
// Deletes the sub-groups, the machines (keeping their templates as negative
// machine IDs) and the group itself; every statement runs whatever the others did.
void DeleteGroupRows(const AppContext& context, int groupId, const GroupContents& contents);

// Makes `targetIdentity` (0 for the Network) the parent of row `id`.
bool MoveMachineRow(const AppContext& context, int id, int targetIdentity, QString* errorText);

// The rows whose parent is `identity`, groups first, then machines, each by
// ID, with the column texts of the group page. A read error ends the list
// where it happened.
QList<TNodeData> ReadGroupListRows(const AppContext& context, int identity);

// The group page's column texts for a machine row.
TNodeData MachineNodeData(int id, const QString& name, int readerId, int connectionType, const QString& host, int port,
                          int comPort, int baudRate);

} // namespace tv
