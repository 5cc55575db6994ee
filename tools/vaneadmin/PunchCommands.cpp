/*
 * Runs the three punches verbs: poll fetches punches from terminals, export writes stored ones to
 * a CSV file, push delivers them to a URL. RunPunchesCommand parses the options once for all verbs
 * and builds the AppContext. Push leaves from there at once, as it needs no machine list; poll and
 * export first read the network and have ChooseMachines settle the machines. The exit status is 2
 * for wrong arguments or credentials, 1 for a failure, 0 when done, or the signal's status after a
 * stopped poll.
 */
#include "PunchCommands.h"

#include "base/ProfileFile.h"
#include "crypto/DeskSettings.h"
#include "db/TransactionStore.h"
#include "network/NetworkRegistry.h"
#include "network/NetworkStore.h"
#include "network/TreeNodeTag.h"
#include "operations/ParallelBatchRun.h"
#include "operations/PunchCsv.h"
#include "operations/PunchPush.h"
#include "terminal/RsiLibrary.h"

#include "Installation.h"
#include "MachineChoice.h"
#include "StopSignals.h"

#include <QCommandLineParser>
#include <QFile>
#include <QSet>

#include <cstdio>

namespace tv::admin {

const char* const punchesUsageText =
    "  punches poll (--machine ID|NAME ... | --group GROUP ... | --all)\n"
    "              bring every new punch of the terminals into table Transactions, once; SIGINT or\n"
    "              SIGTERM ends it at its next step with what was stored kept (exit 130 or 143)\n"
    "  punches export FILE.csv [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--flagged] [--machine ...] [--group ...]\n"
    "              the stored punches with the employees' names, one line each, and the losses the\n"
    "              terminals reported; --flagged adds the flagged punches polled on those days\n"
    "  punches push --url URL [--batch N] [--dry-run] [--ca-file FILE] [--token-file FILE | --basic-file FILE]\n"
    "              [--timeout SECONDS] [--attempts N]\n"
    "              send the punches not yet delivered to URL as JSON batches (docs/integration.md);\n"
    "              credentials from the file or TALLYVANE_PUSH_TOKEN, TALLYVANE_PUSH_USER and\n"
    "              TALLYVANE_PUSH_PASSWORD, never on the command line\n";

namespace {

// The same engine as "run poll" and the desk's Poll Raw Data, one machine
// at a time, with this command's lines: ID, name, result.
int pollPunches(const AppContext& context, const QList<NetworkEntry>& machines)
{
    RsiLibrary library;
    QString error;
    if (!BindRsiLibraryAtStartup(context.ProgramFolder, library, &error)) {
        printError(error);
        return 1;
    }
    BatchRequest request;
    request.operation = opPollRawData;
    request.pauseMs = 0; // no window to keep alive
    // Kept for outcomes that come without a name.
    QHash<int, QString> names;
    for (const NetworkEntry& machine : machines) {
        request.machines << QString::number(machine.id);
        names.insert(machine.id, machine.name);
    }
    const auto printMachine = [](int id, const QString& name, const QString& text) {
        // Both texts are escaped so that a tab or line end in them cannot break the three columns,
        // and they go into one arg() call so that a machine named "%3" is not taken for a
        // placeholder.
        printLine(QStringLiteral("%1\t%2\t%3").arg(id).arg(escapedField(name), escapedField(text)));
        // stdout to a pipe or file is buffered in blocks; the flush lets a reader see each result
        // when its machine is done.
        std::fflush(stdout);
    };
    // Stands before the run and lives past it, because endWanted and the exit status below both
    // ask for a received signal.
    const StopSignals stopSignals;
    ParallelBatchRun run(context, library, request, 1);
    run.endWanted = [] { return StopSignals::received() != 0; };
    run.machineFinished = [&](const MachineOutcome& outcome) {
        printMachine(outcome.machineId, outcome.name.isEmpty() ? names.value(outcome.machineId) : outcome.name,
                     outcome.resultText);
    };
    run.run();
    // A stopped run may have no outcome for some machines. They get a line too, so the output
    // accounts for every chosen machine.
    QSet<int> reached;
    for (const MachineOutcome& outcome : run.outcomes())
        reached.insert(outcome.machineId);
    for (const NetworkEntry& machine : machines)
        if (!reached.contains(machine.id))
            printMachine(machine.id, machine.name, QStringLiteral("Not polled: the command was stopped."));
    printLine(run.summary());
    if (StopSignals::received())
        return StopSignals::exitStatus();
    // Zero errors are not enough: a run that did not complete also gives 1.
    return run.errors() == 0 && run.completed() ? 0 : 1;
}

// Nullopt means the option was not given. A text that is no date, February 30 included, sets *bad
// and returns an invalid date, so the caller must test bad before using the result. *bad is never
// cleared here, which lets one flag serve several options.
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
    // Positions 0 and 1 hold the command word and the verb.
    const QStringList files = parser.positionalArguments().mid(2);
    if (files.size() != 1) {
        printError(QStringLiteral("punches export needs one FILE.csv."));
        return 2;
    }
    bool bad = false;
    PunchQuery query;
    query.from = dateOption(parser, QStringLiteral("from"), &bad);
    query.to = dateOption(parser, QStringLiteral("to"), &bad);
    // Tested after both options, so two wrong dates give two messages.
    if (bad)
        return 2;
    // With neither option, machineIds stays empty: the query carries no list of machines instead
    // of a list of all.
    if (parser.isSet(QStringLiteral("machine")) || parser.isSet(QStringLiteral("group")))
        for (const NetworkEntry& m : machines)
            query.machineIds.append(m.id);
    query.flaggedByPollDay = parser.isSet(QStringLiteral("flagged"));
    QString error;
    int written = 0;
    if (!WriteStoredPunchCsv(files.first(), context.SystemConnectionString, query, &written, &error)) {
        printError(QStringLiteral("Cannot export the punches to %1: %2").arg(files.first(), error));
        return 1;
    }
    printLine(QStringLiteral("Exported %1 punches to %2").arg(written).arg(files.first()));
    return 0;
}

// The first line of a credentials file; none and a message when it cannot be read.
std::optional<QString> firstLine(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
        return std::nullopt;
    }
    // trimmed() takes the line end and also blanks around the line, so credentials cannot start or
    // end with a space.
    const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
    if (line.isEmpty()) {
        printError(QStringLiteral("%1 holds no credentials on its first line.").arg(fileName));
        return std::nullopt;
    }
    return line;
}

// Uses the first source found: --token-file, --basic-file, the token variable, the user and
// password variables. A named file that fails is an error and does not fall through to the
// environment. With no source at all the credentials come back empty, which is not a failure.
std::optional<PushCredentials> pushCredentials(const QCommandLineParser& parser)
{
    PushCredentials credentials;
    if (parser.isSet(QStringLiteral("token-file"))) {
        const auto token = firstLine(parser.value(QStringLiteral("token-file")));
        if (!token)
            return std::nullopt;
        credentials.bearerToken = *token;
    } else if (parser.isSet(QStringLiteral("basic-file"))) {
        const auto pair = firstLine(parser.value(QStringLiteral("basic-file")));
        if (!pair)
            return std::nullopt;
        const qsizetype colon = pair->indexOf(QLatin1Char(':'));
        // -1 is a missing colon, 0 an empty user name. The first colon splits, so ann:x:y gives
        // user ann and password x:y.
        if (colon <= 0) {
            printError(QStringLiteral("The basic credentials file needs USER:PASSWORD on its first line."));
            return std::nullopt;
        }
        credentials.userName = pair->left(colon);
        credentials.password = pair->mid(colon + 1);
    } else if (qEnvironmentVariableIsSet("TALLYVANE_PUSH_TOKEN")) {
        credentials.bearerToken = qEnvironmentVariable("TALLYVANE_PUSH_TOKEN");
    } else if (qEnvironmentVariableIsSet("TALLYVANE_PUSH_USER")) {
        credentials.userName = qEnvironmentVariable("TALLYVANE_PUSH_USER");
        credentials.password = qEnvironmentVariable("TALLYVANE_PUSH_PASSWORD");
    }
    return credentials;
}

int pushPunches(const QCommandLineParser& parser, const AppContext& context)
{
    PushSettings settings;
    settings.url = parser.value(QStringLiteral("url"));
    if (settings.url.isEmpty()) {
        printError(QStringLiteral("punches push needs --url URL."));
        return 2;
    }
    bool ok = true;
    const auto number = [&](const QString& name, int low, int high, int* value) {
        if (!parser.isSet(name))
            return;
        const int n = parser.value(name).toInt(&ok);
        if (!ok || n < low || n > high) {
            printError(QStringLiteral("--%1 needs a number from %2 to %3.").arg(name).arg(low).arg(high));
            // Needed for numbers out of range: --batch 0 parses, so toInt leaves ok true and only
            // this line makes the command end with 2.
            ok = false;
            return;
        }
        *value = n;
    };
    number(QStringLiteral("batch"), 1, 10000, &settings.batchSize);
    // The guards keep an earlier failure: in --batch 0 --timeout 30, parsing 30 would set ok back
    // to true and the bad batch size would go unnoticed.
    if (ok)
        number(QStringLiteral("timeout"), 1, 3600, &settings.timeoutSeconds);
    if (ok)
        number(QStringLiteral("attempts"), 1, 100, &settings.attempts);
    if (!ok)
        return 2;
    // Tests shorten the pause between attempts.
    const int pause = qEnvironmentVariableIntValue("TV_PUSH_PAUSE_MS", &ok);
    // ok now tells whether the variable held a number; when it is unset or no number, the default
    // pause stays. 0 is accepted.
    if (ok && pause >= 0)
        settings.firstPauseMs = pause;
    settings.caFile = parser.value(QStringLiteral("ca-file"));
    // A dry run returns before any credentials are read, so the URL is checked with empty ones.
    if (parser.isSet(QStringLiteral("dry-run"))) {
        if (const PushEndpoint endpoint = CheckPushEndpoint(settings.url, {}); !endpoint.ok) {
            printError(endpoint.error);
            return 2;
        }
        qint64 punches = 0;
        QString error;
        const bool read = DryRunPunches(
            context.SystemConnectionString, settings,
            [](const QByteArray& batch) {
                // Batches go to stdout with a line feed behind each, and the count below to
                // stderr, so the output can be piped on as data alone.
                std::fwrite(batch.constData(), 1, size_t(batch.size()), stdout);
                std::fputc('\n', stdout);
            },
            &punches, &error);
        if (!read) {
            printError(error);
            return 1;
        }
        std::fprintf(stderr, "Would deliver %lld punches to %s\n", static_cast<long long>(punches),
                     settings.url.toLocal8Bit().constData());
        return 0;
    }
    const auto credentials = pushCredentials(parser);
    if (!credentials)
        return 2;
    settings.credentials = *credentials;
    // Checked with the real credentials before the push starts; a refusal is status 2, a failed
    // push 1.
    const PushEndpoint endpoint = CheckPushEndpoint(settings.url, settings.credentials);
    if (!endpoint.ok) {
        printError(endpoint.error);
        return 2;
    }
    // The push takes the proxy set for the desk; nothing else of these settings is used.
    DeskSettings desk;
    ReadSettings(ProfileFile(context.SettingsFilePath), context.StoredTextKey, desk);
    settings.proxy = desk.Proxy;
    const PushReport report = PushPunches(context.SystemConnectionString, settings);
    // A push can stop partway, so what was delivered until then is still reported.
    if (!report.ok) {
        printError(report.error);
        printLine(QStringLiteral("Delivered %1 punches in %2 batches before the push stopped")
                      .arg(report.delivered)
                      .arg(report.batches));
        return 1;
    }
    printLine(QStringLiteral("Delivered %1 punches in %2 batches").arg(report.delivered).arg(report.batches));
    return 0;
}

} // namespace

int RunPunchesCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    // --connection and --connection-file are not listed here because parseCommandLine adds them.
    // Options with a value name take a value; the others are plain switches.
    parser.addOptions({{QStringLiteral("machine"), QString(), QStringLiteral("machine")},
                       {QStringLiteral("group"), QString(), QStringLiteral("group")},
                       QCommandLineOption(QStringLiteral("all")),
                       QCommandLineOption(QStringLiteral("flagged")),
                       {QStringLiteral("from"), QString(), QStringLiteral("date")},
                       {QStringLiteral("to"), QString(), QStringLiteral("date")},
                       {QStringLiteral("url"), QString(), QStringLiteral("url")},
                       {QStringLiteral("batch"), QString(), QStringLiteral("n")},
                       QCommandLineOption(QStringLiteral("dry-run")),
                       {QStringLiteral("ca-file"), QString(), QStringLiteral("file")},
                       {QStringLiteral("token-file"), QString(), QStringLiteral("file")},
                       {QStringLiteral("basic-file"), QString(), QStringLiteral("file")},
                       {QStringLiteral("timeout"), QString(), QStringLiteral("seconds")},
                       {QStringLiteral("attempts"), QString(), QStringLiteral("n")}});
    if (!parseCommandLine(parser, arguments))
        return 2;
    // The command word is at 0, so the verb is at 1. value() gives an empty string when there is
    // none, which ends in the usage message below.
    const QString verb = parser.positionalArguments().value(1);
    if (verb == QLatin1String("push")) {
        const std::optional<AppContext> pushContext = installationContext(parser);
        return pushContext ? pushPunches(parser, *pushContext) : 1;
    }
    if (verb != QLatin1String("poll") && verb != QLatin1String("export")) {
        printError(QStringLiteral("punches: expected poll, export or push."));
        return 2;
    }
    // Leaving the machines out is a usage error for poll; export takes it as all machines through
    // emptyMeansAll.
    if (verb == QLatin1String("poll") && !parser.isSet(QStringLiteral("all"))
        && !parser.isSet(QStringLiteral("machine")) && !parser.isSet(QStringLiteral("group"))) {
        printError(QStringLiteral("punches poll needs --machine, --group or --all."));
        return 2;
    }
    // Comes after the checks above, since building the context already touches the database: it
    // upgrades the schema.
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
