#include "PunchCommands.h"

#include "db/TransactionStore.h"
#include "network/NetworkRegistry.h"
#include "network/NetworkStore.h"
#include "network/TreeNodeTag.h"
#include "operations/MachineLock.h"
#include "operations/PunchCsv.h"
#include "operations/PunchPoll.h"
#include "terminal/MachineSession.h"
#include "terminal/RsiLibrary.h"
#include "terminal/TDM_HandPunch.h"

#include "Installation.h"
#include "MachineChoice.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QSet>

namespace tv::admin {

const char* const punchesUsageText =
    "  punches poll (--machine ID|NAME ... | --group GROUP ... | --all)\n"
    "              bring every new punch of the terminals into table Transactions, once\n"
    "  punches export FILE.csv [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--flagged] [--machine ...] [--group ...]\n"
    "              the stored punches with the employees' names, one line each, and the losses the\n"
    "              terminals reported; --flagged adds the flagged punches polled on those days\n";

namespace {

int pollPunches(const AppContext& context, const QList<NetworkEntry>& machines)
{
    RsiLibrary library;
    QString error;
    if (!BindRsiLibraryAtStartup(context.ProgramFolder, library, &error)) {
        printError(error);
        return 1;
    }
    TDM_HandPunch session(library);
    int failed = 0;
    for (const NetworkEntry& machine : machines) {
        QString text;
        PunchPollResult result;
        const MachineLock lock(context.SystemConnectionString, machine.id);
        if (!lock.held()) {
            text = lock.failureText();
        } else {
            if (OpenMachineSession(session, context.SystemConnectionString, machine.id, text)) {
                result = PollPunches(session, context.SystemConnectionString, machine.id, QDateTime::currentDateTime());
                text = result.text;
            }
            CloseMachineSession(session);
        }
        failed += result.ok ? 0 : 1;
        printLine(QStringLiteral("%1\t%2\t%3").arg(machine.id).arg(escapedField(machine.name), escapedField(text)));
    }
    printLine(QStringLiteral("Done, Total: %1 , Errors: %2").arg(machines.size()).arg(failed));
    return failed == 0 ? 0 : 1;
}

std::optional<QDate> dateOption(const QCommandLineParser& parser, const QString& name, bool* bad)
{
    if (!parser.isSet(name))
        return std::nullopt;
    const QDate date = QDate::fromString(parser.value(name), Qt::ISODate);
    if (!date.isValid()) {
        printError(QStringLiteral("--%1 needs a date as YYYY-MM-DD.").arg(name));
        *bad = true;
    }
    return date;
}

int exportPunches(const QCommandLineParser& parser, const AppContext& context, const QList<NetworkEntry>& machines)
{
    const QStringList files = parser.positionalArguments().mid(2);
    if (files.size() != 1) {
        printError(QStringLiteral("punches export needs one FILE.csv."));
        return 2;
    }
    bool bad = false;
    PunchQuery query;
    query.from = dateOption(parser, QStringLiteral("from"), &bad);
    query.to = dateOption(parser, QStringLiteral("to"), &bad);
    if (bad)
        return 2;
    if (parser.isSet(QStringLiteral("machine")) || parser.isSet(QStringLiteral("group")))
        for (const NetworkEntry& m : machines)
            query.machineIds.append(m.id);
    query.flaggedByPollDay = parser.isSet(QStringLiteral("flagged"));
    QList<PunchRow> rows;
    QList<PunchLossRow> losses;
    QString error;
    if (!ReadPunches(context.SystemConnectionString, query, &rows, &error)
        || !ReadPunchLosses(context.SystemConnectionString, query, &losses, &error)) {
        printError(QStringLiteral("Cannot read the punches: ") + error);
        return 1;
    }
    if (!WritePunchCsv(files.first(), rows, losses, &error)) {
        printError(QStringLiteral("Cannot write %1: %2").arg(files.first(), error));
        return 1;
    }
    printLine(QStringLiteral("Exported %1 punches to %2").arg(rows.size()).arg(files.first()));
    return 0;
}

} // namespace

int RunPunchesCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("machine"), QString(), QStringLiteral("machine")},
                       {QStringLiteral("group"), QString(), QStringLiteral("group")},
                       QCommandLineOption(QStringLiteral("all")),
                       QCommandLineOption(QStringLiteral("flagged")),
                       {QStringLiteral("from"), QString(), QStringLiteral("date")},
                       {QStringLiteral("to"), QString(), QStringLiteral("date")}});
    parser.addOptions(connectionOptions());
    QStringList withProgram = arguments;
    withProgram.prepend(QStringLiteral("vaneadmin"));
    if (!parser.parse(withProgram)) {
        printError(parser.errorText());
        return 2;
    }
    const QString verb = parser.positionalArguments().value(1);
    if (verb != QLatin1String("poll") && verb != QLatin1String("export")) {
        printError(QStringLiteral("punches: expected poll or export."));
        return 2;
    }
    if (verb == QLatin1String("poll") && !parser.isSet(QStringLiteral("all"))
        && !parser.isSet(QStringLiteral("machine")) && !parser.isSet(QStringLiteral("group"))) {
        printError(QStringLiteral("punches poll needs --machine, --group or --all."));
        return 2;
    }
    const std::optional<AppContext> found = installationContext(parser);
    if (!found)
        return 1;
    const AppContext& context = *found;
    QList<NetworkEntry> entries;
    QString error;
    if (!ReadNetworkEntries(context, &entries, &error)) {
        printError(QStringLiteral("Cannot read the network: ") + error);
        return 1;
    }
    QList<NetworkEntry> machines;
    if (!ChooseMachines(parser, context, entries, verb == QLatin1String("export"), &machines))
        return 1;
    return verb == QLatin1String("poll") ? pollPunches(context, machines) : exportPunches(parser, context, machines);
}

} // namespace tv::admin
