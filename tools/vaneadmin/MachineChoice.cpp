/*
 * Resolves the --machine, --group and --all options to a list of machines. The entries are first
 * reduced to machines; --all, or no choice where emptyMeansAll allows it, takes them all.
 * Otherwise names and groups are looked up into one set of IDs, which then filters the machines.
 */
#include "MachineChoice.h"

#include "base/AppContext.h"
#include "network/NetworkStore.h"
#include "network/TreeNodeTag.h"

#include "Installation.h"

#include <QSet>

namespace tv::admin {

bool ChooseMachines(const QCommandLineParser& parser, const AppContext& context, const QList<NetworkEntry>& entries,
                    bool emptyMeansAll, QList<NetworkEntry>* chosen)
{
    QList<NetworkEntry> machines;
    for (const NetworkEntry& entry : entries)
        if (entry.kind == nkMachine)
            machines.append(entry);
    const QStringList named = parser.values(QStringLiteral("machine"));
    const QStringList groups = parser.values(QStringLiteral("group"));
    // --all wins over --machine and --group, whose names are then not even looked up.
    if (parser.isSet(QStringLiteral("all")) || (emptyMeansAll && named.isEmpty() && groups.isEmpty())) {
        *chosen = machines;
        return true;
    }
    QSet<int> ids;
    QString error;
    for (const QString& name : named) {
        const std::optional<int> id = FindMachine(entries, name, &error);
        if (!id) {
            printError(error);
            return false;
        }
        ids.insert(*id);
    }
    for (const QString& group : groups) {
        const std::optional<int> groupId = FindGroup(entries, group, &error);
        GroupContents contents;
        if (!groupId || !CollectGroupContents(context, *groupId, &contents, &error)) {
            printError(error);
            return false;
        }
        // A group without machines is as wrong as a name that is not there,
        // whatever else is named beside it.
        if (contents.machines.isEmpty()) {
            printError(QStringLiteral("No machine to work on. The group \"%1\" has no machines.").arg(group));
            return false;
        }
        for (int id : contents.machines)
            ids.insert(id);
    }
    // Going through the machines, not the IDs, keeps the order of entries and drops repeats:
    // --machine 7 --machine 3 with a group holding 7 gives 3, 7 when entries list 3 first. This
    // path appends, so chosen must come in empty.
    for (const NetworkEntry& m : machines)
        if (ids.contains(m.id))
            chosen->append(m);
    if (chosen->isEmpty()) {
        printError(QStringLiteral("No machine to work on."));
        return false;
    }
    return true;
}

} // namespace tv::admin
