/*
 * Lists and extends the tree of groups and machines in a system database, one entry at a time or
 * from a CSV file. RunGroupsCommand and RunMachinesCommand parse the options and choose a handler
 * by the second word. A handler gets the installation's context, reads the network once and looks
 * up names and parents in that list, and additions go through AddGroup and AddMachine. A single
 * machine and a CSV row pass through the same machineEdits function, each with its own way of
 * looking up a value, so both get the same defaults and checks. Exit code 2 stands for a wrong
 * command line, 1 for work that failed.
 */
#include "FleetCommands.h"

#include "db/MachineRow.h"
#include "network/NetworkRegistry.h"
#include "network/TreeNodeTag.h"

#include "Installation.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <functional>
#include <optional>

namespace tv::admin {

const char* const fleetUsageText =
    "  groups list [--json]\n"
    "  groups add NAME [--parent GROUP]\n"
    "              GROUP is a group's ID or name (0 or Network: the top level)\n"
    "  machines list [--json]\n"
    "  machines add --name NAME [--group GROUP] [--connection-type ethernet|direct|modem|gsm|CODE]\n"
    "              [--host ADDRESS] [--port N] [--com-port N] [--baud-rate RATE] [--reader-id N]\n"
    "              every setting not given takes the desk's new-machine default\n"
    "  machines import FILE.csv\n"
    "              a header line names the columns (Name,Group,ConnectionType,Host,Port,\n"
    "              ComPort,BaudRate,ReaderID; any subset and order), then one machine per line\n"
    "  These take --connection-file FILE (the connection string on its first line), $TV_CONNECTION\n"
    "  or --connection STRING for another system database than the desk's.\n";

namespace {

// Bounds the memory an import can take, since the file is read whole before it is split into
// lines.
constexpr qint64 importSizeLimit = 16 * 1024 * 1024;

// Parses `arguments` (the command word first) with `options`; false after
// reporting a usage error.
bool parse(QCommandLineParser& parser, const QStringList& arguments, const QList<QCommandLineOption>& options)
{
    // Makes "-port 5" mean the same as "--port 5". By default Qt would read the single dash as a
    // row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);
    if (!parseCommandLine(parser, arguments))
        return false;
    return true;
}

std::optional<AppContext> contextOf(const QCommandLineParser& parser)
{
    return installationContext(parser);
}

// Reports a failure itself, so callers only return their exit code.
bool readEntries(const AppContext& context, QList<NetworkEntry>* entries)
{
    QString error;
    if (ReadNetworkEntries(context, entries, &error))
        return true;
    printError(QStringLiteral("Cannot read the network: ") + error);
    return false;
}

// ID 0 is the top level and has no entry of its own, hence the fixed name. An ID without an entry
// is shown as its number, so a listing still works when a parent is absent.
QString groupName(const QList<NetworkEntry>& entries, int id)
{
    if (id == 0)
        return QStringLiteral("Network");
    for (const NetworkEntry& entry : entries)
        if (entry.id == id)
            return entry.name;
    return QString::number(id);
}

// The COM port is stored counting from 0 and shown counting from 1, so a stored 0 appears as "COM
// 1". The baud rate is stored as a position in BaudRateItems, and value() gives an empty text for
// a position outside that list.
QString addressOf(const NetworkEntry& entry)
{
    switch (entry.connectionType) {
    case 1: return QStringLiteral("COM %1 @ %2").arg(entry.comPort + 1).arg(BaudRateItems().value(entry.baudRate));
    case 2:
    case 5: return entry.host + QStringLiteral(" via COM %1").arg(entry.comPort + 1);
    default: return entry.host + QLatin1Char(':') + QString::number(entry.port);
    }
}

int listEntries(const QCommandLineParser& parser, int kind)
{
    const std::optional<AppContext> found = contextOf(parser);
    if (!found)
        return 1;
    const AppContext& context = *found;
    // Entries of both kinds are kept, although one kind is listed, because a machine's parent name
    // is looked up among the groups.
    QList<NetworkEntry> entries;
    if (!readEntries(context, &entries))
        return 1;
    QJsonArray array;
    for (const NetworkEntry& entry : entries) {
        if (entry.kind != kind)
            continue;
        QJsonObject object{{QStringLiteral("ID"), entry.id},
                           {QStringLiteral("Name"), entry.name},
                           {QStringLiteral("ParentID"), entry.parentId},
                           {QStringLiteral("Parent"), groupName(entries, entry.parentId)}};
        if (kind == nkMachine) {
            object.insert(QStringLiteral("ConnectionType"), ConnectionTypeName(entry.connectionType));
            object.insert(QStringLiteral("Host"), entry.host);
            object.insert(QStringLiteral("Port"), entry.port);
            // JSON carries the numbers a user would type, not the stored positions: the port
            // counts from 1 and the baud rate is the rate itself, or 0 when its position is
            // outside the list.
            object.insert(QStringLiteral("ComPort"), entry.comPort + 1);
            object.insert(QStringLiteral("BaudRate"), BaudRateItems().value(entry.baudRate).toInt());
            object.insert(QStringLiteral("ReaderID"), entry.readerId);
        }
        array.append(object);
        if (!parser.isSet(QStringLiteral("json"))) {
            // Group and entry name are filled in by one call on purpose. With separate calls, a
            // group named "%3" would be taken for a placeholder and replaced by the entry's name.
            QString line =
                QStringLiteral("%1\t%2\t%3").arg(entry.id).arg(groupName(entries, entry.parentId), entry.name);
            if (kind == nkMachine)
                line += QStringLiteral("\t%1\t%2\treader %3")
                            .arg(ConnectionTypeName(entry.connectionType), addressOf(entry))
                            .arg(entry.readerId);
            printLine(line);
        }
    }
    // JSON is printed once at the end, as a single array, so the output parses as one document and
    // is [] when nothing matches. Text lines were already printed inside the loop.
    if (parser.isSet(QStringLiteral("json")))
        printLine(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
    return 0;
}

// The settings of one machine as named values ("Name", "ConnectionType", ...),
// turned into the edits the machine page would save.
std::optional<MachineSettingsEdits> machineEdits(const std::function<std::optional<QString>(const char*)>& value,
                                                 QString* errorText)
{
    // The lookup returns nullopt for a setting that was not given, and then the default set here
    // stays. Reader ID, port and host are passed on as text without a check at this point.
    MachineSettingsEdits edits;
    edits.name = value("Name").value_or(QString());
    edits.readerId = value("ReaderID").value_or(QStringLiteral("0"));
    edits.port = value("Port").value_or(QStringLiteral("3001"));
    edits.host = value("Host").value_or(QString());
    edits.connectionItem = ConnectionTypeItemIndex(3);
    edits.baudRateItem = 4;
    edits.modemInitString = QStringLiteral("AT&K0&M0");
    if (const auto type = value("ConnectionType")) {
        // Codes are what the database stores, while the edits hold a position in the page's list,
        // so the code has to be converted and must not be assigned directly.
        const std::optional<int> code = ConnectionTypeFromName(*type);
        if (!code) {
            *errorText = QStringLiteral("Unknown connection type \"%1\" (ethernet, direct, modem, gsm).").arg(*type);
            return std::nullopt;
        }
        edits.connectionItem = ConnectionTypeItemIndex(*code);
    }
    if (const auto com = value("ComPort")) {
        QString number = com->trimmed();
        // "COM3", "com 3" and "3" all end up as port 3, which is stored as item 2.
        number.remove(QStringLiteral("COM"), Qt::CaseInsensitive);
        bool ok = false;
        const int port = number.trimmed().toInt(&ok);
        if (!ok || port < 1 || port > ComPortItems().size()) {
            *errorText = QStringLiteral("Invalid COM port \"%1\" (1 to %2).").arg(*com).arg(ComPortItems().size());
            return std::nullopt;
        }
        edits.comPortItem = port - 1;
    }
    if (const auto rate = value("BaudRate")) {
        // The rate must match an item of the list as text, apart from spaces around it. Its
        // position is what gets stored.
        const int index = BaudRateItems().indexOf(rate->trimmed());
        if (index < 0) {
            *errorText =
                QStringLiteral("Invalid baud rate \"%1\" (%2).").arg(*rate, BaudRateItems().join(QStringLiteral(", ")));
            return std::nullopt;
        }
        edits.baudRateItem = index;
    }
    return edits;
}

int addGroup(const QCommandLineParser& parser)
{
    // The first two positional arguments are the command and the verb. A group name with spaces
    // has to be quoted, or it counts as several names and is refused.
    const QStringList names = parser.positionalArguments().mid(2);
    if (names.size() != 1) {
        printError(QStringLiteral("groups add needs one NAME."));
        return 2;
    }
    const std::optional<AppContext> found = contextOf(parser);
    if (!found)
        return 1;
    const AppContext& context = *found;
    QList<NetworkEntry> entries;
    if (!readEntries(context, &entries))
        return 1;
    QString error;
    // A missing and an empty --parent both mean "0", the top level.
    const std::optional<int> parent = FindGroup(
        entries,
        parser.value(QStringLiteral("parent")).isEmpty() ? QStringLiteral("0") : parser.value(QStringLiteral("parent")),
        &error);
    if (!parent) {
        printError(error);
        return 1;
    }
    const std::optional<int> id = AddGroup(context, *parent, names.first(), &error);
    if (!id) {
        printError(QStringLiteral("Cannot add the group: ") + error);
        return 1;
    }
    // Prints the bare ID, so a script can pass it on as --parent or --group of the next call.
    printLine(QString::number(*id));
    return 0;
}

int addMachine(const QCommandLineParser& parser)
{
    // Connects the names machineEdits asks for with this command's options. A setting without a
    // pair here could not be given on the command line and would keep its default.
    const QList<std::pair<const char*, const char*>> options{
        {"Name", "name"},         {"ConnectionType", "connection-type"},
        {"Host", "host"},         {"Port", "port"},
        {"ComPort", "com-port"},  {"BaudRate", "baud-rate"},
        {"ReaderID", "reader-id"}};
    // An option given with an empty value still counts as given: --port "" hands on an empty text
    // and not the default 3001. In a CSV file, by contrast, an empty field takes the default.
    auto value = [&](const char* column) -> std::optional<QString> {
        for (const auto& [name, option] : options)
            if (qstrcmp(name, column) == 0 && parser.isSet(QString::fromLatin1(option)))
                return parser.value(QString::fromLatin1(option));
        return std::nullopt;
    };
    if (!parser.isSet(QStringLiteral("name"))) {
        printError(QStringLiteral("machines add needs --name NAME."));
        return 2;
    }
    QString error;
    // Checked before the database is touched, so a wrong COM port or baud rate ends with exit code
    // 2 and needs no connection.
    const std::optional<MachineSettingsEdits> edits = machineEdits(value, &error);
    if (!edits) {
        printError(error);
        return 2;
    }
    const std::optional<AppContext> found = contextOf(parser);
    if (!found)
        return 1;
    const AppContext& context = *found;
    QList<NetworkEntry> entries;
    if (!readEntries(context, &entries))
        return 1;
    const std::optional<int> group = FindGroup(
        entries, parser.isSet(QStringLiteral("group")) ? parser.value(QStringLiteral("group")) : QStringLiteral("0"),
        &error);
    if (!group) {
        printError(error);
        return 1;
    }
    const std::optional<int> id = AddMachine(context, *group, *edits, &error);
    if (!id) {
        printError(QStringLiteral("Cannot add the machine: ") + error);
        return 1;
    }
    printLine(QString::number(*id));
    return 0;
}

// One CSV line split into fields; double quotes enclose fields with commas or
// quotes ("" is one quote). nullopt for an unterminated quote.
std::optional<QStringList> splitCsvLine(const QString& line)
{
    // Walks through the line once, remembering whether it is inside quotes. The line a,"b,""c""",
    // gives three fields: a, then b,"c" and an empty one after the last comma.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // This test has to come before the one for a closing quote, since a doubled quote
            // would otherwise end the field at its first half. The extra ++i skips the second
            // half.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote opens a quoted part in the middle of a field too: x"y,z" is the one field
            // xy,z.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The importer splits the text at newlines first, so a quoted field cannot run over several
    // lines. Its first line ends up here.
    if (quoted)
        return std::nullopt;
    // The last field has no comma after it and is added here, so even an empty line gives one
    // empty field.
    fields << field;
    return fields;
}

// File and header are checked completely before the database is read. After that each row stands
// alone: a bad one is reported and counted, and the rows before and after it are still added.
int importMachines(const QCommandLineParser& parser)
{
    const QStringList files = parser.positionalArguments().mid(2);
    if (files.size() != 1) {
        printError(QStringLiteral("machines import needs one FILE.csv."));
        return 2;
    }
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("Cannot read %1: %2").arg(files.first(), file.errorString()));
        return 1;
    }
    // One byte more than the limit is asked for, so that a file of exactly the limit passes and a
    // larger one is noticed without reading it whole. A null byte points to binary data or UTF-16.
    const QByteArray bytes = file.read(importSizeLimit + 1);
    if (bytes.size() > importSizeLimit || bytes.contains('\0')) {
        printError(QStringLiteral("%1 is not a CSV text file.").arg(files.first()));
        return 1;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion happens when the result is assigned to a QString, so hasError() means
    // something only after this line; with auto nothing would be decoded yet. The decoder also
    // drops a leading byte order mark, which would otherwise stick to the first column's name.
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        printError(QStringLiteral("%1 is not a CSV text file (not UTF-8).").arg(files.first()));
        return 1;
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);

    const QStringList known{QStringLiteral("Name"),     QStringLiteral("Group"),   QStringLiteral("ConnectionType"),
                            QStringLiteral("Host"),     QStringLiteral("Port"),    QStringLiteral("ComPort"),
                            QStringLiteral("BaudRate"), QStringLiteral("ReaderID")};
    // split() returns at least one element, so an empty file yields a header with one empty name,
    // and the column check below refuses it.
    const std::optional<QStringList> header = lines.isEmpty() ? std::nullopt : splitCsvLine(lines.first());
    if (!header) {
        printError(QStringLiteral("%1: line 1 must name the columns.").arg(files.first()));
        return 1;
    }
    QStringList columns;
    for (const QString& name : *header) {
        const QString trimmed = name.trimmed();
        // Column names match in either case and with spaces around them, but the known spelling is
        // what is kept: " host " becomes "Host". The exact lookup for each row relies on that.
        auto found = std::find_if(known.begin(), known.end(),
                                  [&](const QString& k) { return k.compare(trimmed, Qt::CaseInsensitive) == 0; });
        // A repeated column is refused because a lookup by name would find only the first of the
        // two.
        if (found == known.end() || columns.contains(*found)) {
            printError(QStringLiteral("%1: line 1: unknown or repeated column \"%2\" (known: %3).")
                           .arg(files.first(), trimmed, known.join(QStringLiteral(","))));
            return 1;
        }
        columns << *found;
    }
    if (!columns.contains(QStringLiteral("Name"))) {
        printError(QStringLiteral("%1: line 1: a Name column is needed.").arg(files.first()));
        return 1;
    }

    const std::optional<AppContext> found = contextOf(parser);
    if (!found)
        return 1;
    const AppContext& context = *found;
    QList<NetworkEntry> entries;
    if (!readEntries(context, &entries))
        return 1;
    int added = 0;
    int failed = 0;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        if (lines.at(n).trimmed().isEmpty())
            continue;
        auto report = [&](const QString& why) {
            // n counts from 0 with the header at 0, so n + 1 is the line number an editor shows.
            printError(QStringLiteral("%1: line %2: %3").arg(files.first()).arg(n + 1).arg(why));
            ++failed;
        };
        const std::optional<QStringList> fields = splitCsvLine(lines.at(n));
        // The number of fields must match the header exactly, because values are found by their
        // position. A comma too many is therefore an error, not an extra empty value.
        if (!fields || fields->size() != columns.size()) {
            report(QStringLiteral("expected %1 fields").arg(columns.size()));
            continue;
        }
        // An absent column and a blank field are treated alike, so a row with an empty Port gets
        // 3001. It may index the fields freely because their number was checked just above.
        auto value = [&](const char* column) -> std::optional<QString> {
            const qsizetype at = columns.indexOf(QString::fromLatin1(column));
            if (at < 0 || fields->at(at).trimmed().isEmpty())
                return std::nullopt;
            return fields->at(at).trimmed();
        };
        QString error;
        const std::optional<MachineSettingsEdits> edits = machineEdits(value, &error);
        if (!edits) {
            report(error);
            continue;
        }
        // Groups are looked up in the list read before the loop. That stays valid because an
        // import adds machines only, so a group has to exist beforehand. A blank Group means the
        // top level.
        const std::optional<int> group = FindGroup(entries, value("Group").value_or(QStringLiteral("0")), &error);
        if (!group) {
            report(error);
            continue;
        }
        const std::optional<int> id = AddMachine(context, *group, *edits, &error);
        if (!id) {
            report(error);
            continue;
        }
        printLine(QStringLiteral("%1\t%2").arg(*id).arg(edits->name.trimmed()));
        ++added;
    }
    printLine(QStringLiteral("Done, Added: %1 , Errors: %2").arg(added).arg(failed));
    // One failed row makes the exit code 1 even when others were added, and those stay in the
    // database.
    return failed == 0 ? 0 : 1;
}

} // namespace

int RunGroupsCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    if (!parse(parser, arguments,
               {QCommandLineOption(QStringLiteral("json")),
                {QStringLiteral("parent"), QString(), QStringLiteral("group")}}))
        return 2;
    // value(1) gives an empty text when the verb is missing, which matches nothing and ends in the
    // message below.
    const QString verb = parser.positionalArguments().value(1);
    if (verb == QLatin1String("list"))
        return listEntries(parser, nkGroup);
    if (verb == QLatin1String("add"))
        return addGroup(parser);
    printError(QStringLiteral("groups: expected list or add."));
    return 2;
}

int RunMachinesCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    QList<QCommandLineOption> options{QCommandLineOption(QStringLiteral("json")),
                                      {QStringLiteral("group"), QString(), QStringLiteral("group")}};
    // These names must agree with the option names in addMachine's table, since a value is looked
    // up there by the same text.
    for (const char* name : {"name", "connection-type", "host", "port", "com-port", "baud-rate", "reader-id"})
        options.append({QString::fromLatin1(name), QString(), QStringLiteral("value")});
    if (!parse(parser, arguments, options))
        return 2;
    const QString verb = parser.positionalArguments().value(1);
    if (verb == QLatin1String("list"))
        return listEntries(parser, nkMachine);
    if (verb == QLatin1String("add"))
        return addMachine(parser);
    if (verb == QLatin1String("import"))
        return importMachines(parser);
    printError(QStringLiteral("machines: expected list, add or import."));
    return 2;
}

} // namespace tv::admin
