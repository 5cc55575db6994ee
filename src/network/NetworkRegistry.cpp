/*
 * Reads groups and machines from table Machine, finds them by ID or name, and adds new ones. The
 * Find functions work on the list that ReadNetworkEntries filled, so they see the table as it was
 * at that moment. Adding first creates a row and then writes its settings, deleting the row again
 * when a later step fails. Failures come back as false or an empty optional, with the reason in
 * errorText.
 */
#include "network/NetworkRegistry.h"

#include "base/AppContext.h"
#include "db/SqlSession.h"
#include "db/TerminalAddress.h"
#include "network/NetworkStore.h"
#include "network/TreeNodeTag.h"

namespace tv {

namespace {

// One table serves both directions, name to code and code to name. The codes are not consecutive,
// so a position in the table can't stand in for a code.
struct NamedType {
    const char* name;
    int code;
};
// Stored codes of table Machine's ConnectionType.
constexpr NamedType connectionTypes[] = {
    {"direct", 1},
    {"modem", 2},
    {"ethernet", 3},
    {"gsm", 5},
};

// Returns false so that a bool function can report and leave in one statement. Callers that don't
// want the reason may pass null.
bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

} // namespace

bool ReadNetworkEntries(const AppContext& context, QList<NetworkEntry>* entries, QString* errorText)
{
    SqlSession session(context.SystemConnectionString);
    if (!session.isOpen())
        return fail(errorText, session.errorText());
    SqlResult rows = session.exec(
        QStringLiteral("SELECT ID, ParentID, AType, Name, ConnectionType, Host, Port, ComPort, BaudRate, ReaderID "
                       "FROM Machine WHERE AType IN (?, ?) ORDER BY ID"),
        {int(nkGroup), int(nkMachine)});
    if (!rows.ok())
        return fail(errorText, rows.errorText());
    // Collected in a local list, so the caller's list is untouched on failure.
    QList<NetworkEntry> found;
    while (rows.next()) {
        NetworkEntry entry;
        entry.id = rows.integer(QStringLiteral("ID"));
        entry.parentId = rows.integer(QStringLiteral("ParentID"));
        entry.kind = rows.integer(QStringLiteral("AType"));
        entry.name = rows.text(QStringLiteral("Name"));
        entry.connectionType = rows.integer(QStringLiteral("ConnectionType"));
        entry.host = rows.text(QStringLiteral("Host"));
        entry.port = rows.integer(QStringLiteral("Port"));
        entry.comPort = rows.integer(QStringLiteral("ComPort"));
        entry.baudRate = rows.integer(QStringLiteral("BaudRate"));
        entry.readerId = rows.integer(QStringLiteral("ReaderID"));
        found.append(entry);
    }
    // next() also ends the loop when fetching fails, so the state is tested again; otherwise a
    // partial list would pass as complete.
    if (!rows.ok())
        return fail(errorText, rows.errorText());
    *entries = found;
    return true;
}

namespace {

// The one row of `kind` named by its ID or its name (without regard to case).
std::optional<int> findEntry(const QList<NetworkEntry>& entries, int kind, const QString& idOrName,
                             const QString& kindWord, QString* errorText)
{
    const QString wanted = idOrName.trimmed();
    bool isNumber = false;
    const int id = wanted.toInt(&isNumber);
    QList<int> matches;
    for (const NetworkEntry& entry : entries) {
        if (entry.kind != kind)
            continue;
        // A text that parses as a number is compared with IDs only. A group named "12" is
        // therefore not found by "12" unless its ID is 12 too.
        if (isNumber ? entry.id == id : entry.name.compare(wanted, Qt::CaseInsensitive) == 0)
            matches.append(entry.id);
    }
    // Only a single match counts. Two groups named "Office" give: 2 groups are named "Office";
    // name the group by its ID.
    if (matches.size() == 1)
        return matches.first();
    fail(errorText, matches.isEmpty() ? QStringLiteral("There is no %1 \"%2\".").arg(kindWord, wanted)
                                      : QStringLiteral("%1 %2s are named \"%3\"; name the %2 by its ID.")
                                            .arg(matches.size())
                                            .arg(kindWord, wanted));
    return std::nullopt;
}

} // namespace

std::optional<int> FindGroup(const QList<NetworkEntry>& entries, const QString& idOrName, QString* errorText)
{
    const QString wanted = idOrName.trimmed();
    // 0 stands for the top level and is answered without a search, so a group that is itself named
    // "Network" can only be reached by its ID. Since 0 is a valid result, callers must test
    // whether the optional has a value, not whether the number is nonzero.
    if (wanted == QLatin1String("0") || wanted.compare(QLatin1String("Network"), Qt::CaseInsensitive) == 0)
        return 0;
    return findEntry(entries, nkGroup, wanted, QStringLiteral("group"), errorText);
}

std::optional<int> FindMachine(const QList<NetworkEntry>& entries, const QString& idOrName, QString* errorText)
{
    return findEntry(entries, nkMachine, idOrName, QStringLiteral("machine"), errorText);
}

std::optional<int> AddGroup(const AppContext& context, int parentId, const QString& name, QString* errorText)
{
    const QString trimmed = name.trimmed();
    // Tested before the row is created, so a blank name leaves nothing to undo.
    if (trimmed.isEmpty()) {
        fail(errorText, QStringLiteral("A group needs a name."));
        return std::nullopt;
    }
    const CreateMachineResult created = CreateMachineRow(context, parentId, nkGroup, QStringLiteral("Group"));
    if (!created.ok) {
        fail(errorText, created.error);
        return std::nullopt;
    }
    // The row exists under a provisional name by now. If the real name can't be stored the row is
    // removed, and errorText keeps the reason from SaveGroupName.
    if (!SaveGroupName(context, created.newId, trimmed, errorText)) {
        DeleteGroupRows(context, created.newId, {});
        return std::nullopt;
    }
    return created.newId;
}

// Creates, fills and then checks the row. The check for a duplicate terminal has to come last,
// because SameTerminalText reads the address from the stored row and not from edits.
std::optional<int> AddMachine(const AppContext& context, int parentId, MachineSettingsEdits edits, QString* errorText)
{
    if (edits.name.trimmed().isEmpty()) {
        fail(errorText, QStringLiteral("Please provide Machine Name!"));
        return std::nullopt;
    }
    const CreateMachineResult created = CreateMachineRow(context, parentId, nkMachine, QStringLiteral("Machine"));
    if (!created.ok) {
        fail(errorText, created.error);
        return std::nullopt;
    }
    if (!SaveMachineRow(context.SystemConnectionString, created.newId, edits, errorText)) {
        DeleteMachineRow(context, created.newId, nullptr);
        return std::nullopt;
    }
    // A terminal is registered once: a second row would poll its punches
    // and take its lock as another machine.
    const std::optional<QString> registered = SameTerminalText(context, created.newId, errorText);
    // No value means the check itself failed and has already set errorText; a non-empty text is
    // the refusal. Either way the new row goes, and the deletion gets null so that it can't
    // overwrite that reason.
    if (!registered || !registered->isEmpty()) {
        if (registered)
            fail(errorText, *registered);
        DeleteMachineRow(context, created.newId, nullptr);
        return std::nullopt;
    }
    return created.newId;
}

// No value means a failed lookup, an empty text means that no other row has this address, and any
// other text is a sentence naming those rows.
std::optional<QString> SameTerminalText(const AppContext& context, int machineId, QString* errorText)
{
    const QString& cs = context.SystemConnectionString;
    TerminalAddress address;
    QList<int> ids;
    if (!ReadTerminalAddress(cs, machineId, &address, errorText) || !MachinesAtAddress(cs, address, &ids, errorText))
        return std::nullopt;
    // The machine's own row has the address too and must not count as a duplicate.
    ids.removeAll(machineId);
    if (ids.isEmpty())
        return QString();
    QStringList others;
    SqlSession session(cs);
    // If a name can't be read the row is still listed, with an empty name and its ID.
    for (int id : std::as_const(ids)) {
        SqlResult row = session.exec(QStringLiteral("SELECT Name FROM Machine WHERE ID = ?"), {id});
        others << QStringLiteral("\"%1\" (ID %2)")
                      .arg(row.ok() && row.next() ? row.text(QStringLiteral("Name")) : QString())
                      .arg(id);
    }
    return QStringLiteral("The terminal at %1 is registered already as %2; a terminal is registered once.")
        .arg(address.describe(), others.join(QStringLiteral(", ")));
}

// Names are tried before numbers, and a number must be a code from the table: "Ethernet" gives 3,
// " 5 " gives 5, "4" gives no value.
std::optional<int> ConnectionTypeFromName(const QString& text)
{
    const QString wanted = text.trimmed();
    for (const NamedType& type : connectionTypes)
        if (wanted.compare(QLatin1String(type.name), Qt::CaseInsensitive) == 0)
            return type.code;
    bool isNumber = false;
    const int code = wanted.toInt(&isNumber);
    for (const NamedType& type : connectionTypes)
        if (isNumber && code == type.code)
            return code;
    return std::nullopt;
}

// A code without a name comes back as its digits, so 4 gives "4", which ConnectionTypeFromName
// does not accept.
QString ConnectionTypeName(int code)
{
    for (const NamedType& type : connectionTypes)
        if (type.code == code)
            return QString::fromLatin1(type.name);
    return QString::number(code);
}

} // namespace tv
