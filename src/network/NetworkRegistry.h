#pragma once
// The network as a list, for scripts and the command line: every group and
// machine row, finding a group by ID or name, and adding groups and machines
// with the desk's new-row defaults.

#include "db/MachineRow.h"

#include <QList>
#include <QString>

#include <optional>

namespace tv {

struct AppContext;

struct NetworkEntry {
    int id = 0;
    int parentId = 0;
    int kind = 0; // nkGroup or nkMachine
    QString name;
    int connectionType = 0;
    QString host;
    int port = 0;
    int comPort = 0;
    int baudRate = 0;
    int readerId = 0;
};

// Every group and machine, by ID. False and the error text when unreadable.
bool ReadNetworkEntries(const AppContext& context, QList<NetworkEntry>* entries, QString* errorText);

// The group named by its ID or its name (names compared without regard to
// case); "0" or "Network" is the Network itself. nullopt and the error text
// when there is none or the name is not unique.
std::optional<int> FindGroup(const QList<NetworkEntry>& entries, const QString& idOrName, QString* errorText);
// The machine named by its ID or its name, in the same way.
std::optional<int> FindMachine(const QList<NetworkEntry>& entries, const QString& idOrName, QString* errorText);

// Adds a group named `name` under `parentId`. The new ID, or nullopt and the error text.
std::optional<int> AddGroup(const AppContext& context, int parentId, const QString& name, QString* errorText);

// Adds a machine under `parentId` with the desk's defaults and then the
// settings in `edits`, checked as the machine page checks them. A machine
// whose settings are refused is not kept.
std::optional<int> AddMachine(const AppContext& context, int parentId, MachineSettingsEdits edits, QString* errorText);

// Whether another machine row has the address of `machineId` (the same
// terminal): an empty text when none does, else the text that names them;
// nullopt and the error text when the rows cannot be read.
std::optional<QString> SameTerminalText(const AppContext& context, int machineId, QString* errorText);

// The stored connection-type code for a name used on the command line
// ("direct", "modem", "ethernet", "gsm") or a code; nullopt when unknown.
std::optional<int> ConnectionTypeFromName(const QString& text);
QString ConnectionTypeName(int code);

} // namespace tv
