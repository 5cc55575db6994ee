/*
 * Works one network operation on a chosen set of terminals and turns the outcome into output lines
 * and an exit status. RunOperationCommand makes the checks that return 2 before the database is
 * opened; then it reads the network, chooses the machines, prepares the request and binds the
 * terminal library, where a failure returns 1. The batch run reports finished machines through a
 * callback, which prints the result and keeps the counts behind the progress bar. The run polls
 * for stop signals through a second hook, and a signal overrides the normal exit status.
 */
#include "RunCommand.h"

#include "base/AppContext.h"
#include "network/NetworkRegistry.h"
#include "operations/BatchRun.h"
#include "operations/FkeyFilePreparation.h"
#include "operations/ParallelBatchRun.h"
#include "terminal/RsiLibrary.h"

#include "Installation.h"
#include "MachineChoice.h"
#include "StopSignals.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

namespace tv::admin {

const char* const runUsageText =
    "  run OPERATION (--machine ID|NAME ... | --group GROUP ... | --all) [--parallel N] [--json] [--yes]\n"
    "              work the operation on the machines, N terminals at a time (default 1). OPERATION:\n"
    "              sync-time, test, test-beep, backup, info, poll, calibrate, send-fkey FILE,\n"
    "              clear-messages, delete-templates, clear-fkey (these three need --yes).\n"
    "              Exit status: 0 all succeeded, 1 any failed, 2 usage error, 130 interrupted.\n"
    "              run --help tells more.\n";

namespace {

const char* const runHelpText =
    "Usage: vaneadmin run OPERATION [FILE] (--machine ID|NAME ... | --group GROUP ... | --all)\n"
    "                     [--parallel N] [--json] [--yes] [--connection-file FILE]\n"
    "\n"
    "Works a network operation on the chosen machines as the desk's batch window does, with\n"
    "up to N terminals at the same time, each through its own session.\n"
    "\n"
    "Operations:\n"
    "  sync-time         set the terminals' clocks to this computer's time\n"
    "  test              test the connection\n"
    "  test-beep         test the connection and beep\n"
    "  backup            back up all templates into the system database\n"
    "  info              read the machine information into the system database\n"
    "  poll              bring new punches into the system database\n"
    "  calibrate         calibrate the hand readers\n"
    "  send-fkey FILE    send a function-key menu (.bin as it is, a text menu converted first)\n"
    "  clear-messages    clear all user messages (HP4K)          needs --yes\n"
    "  delete-templates  delete all user templates               needs --yes\n"
    "  clear-fkey        clear the function-key menus            needs --yes\n"
    "\n"
    "Options:\n"
    "  --machine ID|NAME  a machine (repeatable)\n"
    "  --group ID|NAME    the machines of a group and its subgroups (repeatable)\n"
    "  --all              every machine\n"
    "  --parallel N       terminals worked at the same time, 1 to 64 (default 1)\n"
    "  --json             one JSON object per machine on standard output\n"
    "  --yes              confirm an operation that deletes data on the terminals\n"
    "  --connection-file FILE  another system database than the desk's: the connection\n"
    "                     string on the file's first line (or $TV_CONNECTION); --connection STR\n"
    "                     names it on the command line, where other users can read it\n"
    "\n"
    "A line per machine as it finishes: ID, name, ok or failed, the result text; then\n"
    "\"Done, Total: N , Errors: E\". A machine that another run is working on is reported as\n"
    "failed (\"Machine is busy: ...\"). Exit status: 0 every machine succeeded, 1 any failed,\n"
    "2 usage error, 130 (SIGINT) or 143 (SIGTERM) interrupted.\n";

// The upper bound for --parallel; runHelpText spells the number out, so change both together.
constexpr int kMaxParallel = 64;

// One operation word of the command line, the kind of operation it starts and whether it is
// refused without --yes. An operation that removes data from the terminals needs destructive set
// here, since the check for --yes looks at nothing else.
struct OperationName {
    const char* name;
    OperationKind operation;
    bool destructive;
};

// Each name must be unique, as the first match wins. A new entry also needs its line in the two
// help texts, which are not built from this table, and one that takes a FILE needs a change to
// filesWanted, which tests for send-fkey alone.
constexpr OperationName kOperations[] = {
    {"sync-time", opSyncDateTime, false},
    {"test", opTestConnection, false},
    {"test-beep", opTestConnectionBeep, false},
    {"backup", opBackupAllTemplates, false},
    {"info", opGetMachineInformation, false},
    {"poll", opPollRawData, false},
    {"clear-messages", opClearAllUserMessages, true},
    {"delete-templates", opDeleteAllUserTemplates, true},
    {"clear-fkey", opClearFkeyMenu, true},
    {"send-fkey", opSendFkeyMenuFile, false},
    {"calibrate", opCalibrateMachines, false},
};

// Returns a pointer into the constant table, valid as long as the program runs, or null for an
// unknown word. The comparison is case-sensitive: "Poll" is not found.
const OperationName* findOperation(const QString& name)
{
    for (const OperationName& entry : kOperations)
        if (name == QLatin1String(entry.name))
            return &entry;
    return nullptr;
}

// The progress bar on standard error, drawn only when that is a terminal.
class ProgressBar {
public:
    // With no machines the bar stays hidden, which also keeps draw() from dividing by zero.
    explicit ProgressBar(int total) : m_total(total), m_shown(::isatty(STDERR_FILENO) == 1 && total > 0) {}

    void clear()
    {
        // The carriage return goes back to the first column and the escape sequence erases to the
        // end of the line, so that a result line printed next does not land behind the bar.
        if (m_shown)
            std::fputs("\r\033[K", stderr);
    }
    void draw(int done, int errors)
    {
        if (!m_shown)
            return;
        constexpr int width = 30;
        // Integer division rounds down: 3 of 8 machines give 3 * 30 / 8 = 11 marks and 19 dots,
        // and the bar is full only with the last machine. done must not exceed m_total, or the two
        // parts no longer add up to the width.
        const int filled = done * width / m_total;
        std::fprintf(stderr, "\r[%s%s] %d/%d, errors %d", QByteArray(filled, '#').constData(),
                     QByteArray(width - filled, '.').constData(), done, m_total, errors);
        std::fflush(stderr);
    }

private:
    int m_total;
    bool m_shown;
};

// The file to send for "send-fkey": a .bin as it is, a text menu converted.
bool prepareFkeyFile(const AppContext& context, const QString& file, QString* binFile)
{
    // isFile() is false for a directory as well as for a missing path, so both stop here, before
    // any terminal is worked.
    if (!QFileInfo(file).isFile()) {
        printError(QStringLiteral("Cannot read the function-key file %1.").arg(file));
        return false;
    }
    // The ending alone decides, in any letter case: MENU.BIN is passed on by its absolute path and
    // not converted.
    if (file.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive)) {
        *binFile = QFileInfo(file).absoluteFilePath();
        return true;
    }
    QString error;
    if (!ConvertFkeyText(context.ProgramFolder, QFileInfo(file).absoluteFilePath(), *binFile, error)) {
        printError(error);
        return false;
    }
    return true;
}

// Returns 2 so that a caller can report and leave in one statement. Failures after the command
// line has been accepted return 1 instead.
int usageError(const QString& text)
{
    printError(text);
    printError(QStringLiteral("See vaneadmin run --help."));
    return 2;
}

} // namespace

int RunOperationCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Reads -machine like --machine; by default Qt would take the single dash as a row of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({{QStringLiteral("machine"), QString(), QStringLiteral("machine")},
                       {QStringLiteral("group"), QString(), QStringLiteral("group")},
                       QCommandLineOption(QStringLiteral("all")),
                       {QStringLiteral("parallel"), QString(), QStringLiteral("n")},
                       QCommandLineOption(QStringLiteral("json")),
                       QCommandLineOption(QStringLiteral("yes")),
                       QCommandLineOption(QStringList{QStringLiteral("help"), QStringLiteral("h")})});
    parser.addOptions(connectionOptions());
    QStringList withProgram = arguments;
    // parse() skips the first entry as the program name. Putting one in place of the command word
    // keeps "run" out of the positional arguments, so that words starts with the operation. The
    // list must hold at least that one entry.
    withProgram.replace(0, QStringLiteral("vaneadmin"));
    if (!parser.parse(withProgram))
        return usageError(parser.errorText());
    // Answered before the operation is looked at, so that run --help works without one.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(runHelpText, stdout);
        return 0;
    }
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usageError(QStringLiteral("run needs an operation."));
    const OperationName* operation = findOperation(words.first());
    if (!operation)
        return usageError(QStringLiteral("Unknown operation: ") + words.first());
    // The number of words expected after the operation: "send-fkey menu.txt" has 2 words and 2 - 1
    // = 1 is right, while "poll menu.txt" is refused because poll wants 0.
    const int filesWanted = operation->operation == opSendFkeyMenuFile ? 1 : 0;
    if (words.size() - 1 != filesWanted)
        return usageError(filesWanted ? QStringLiteral("send-fkey needs one FILE.")
                                      : QStringLiteral("Unexpected argument: ") + words.mid(1).join(QLatin1Char(' ')));
    // There is no default choice: a forgotten option is a usage error and does not mean the whole
    // network.
    if (!parser.isSet(QStringLiteral("all")) && !parser.isSet(QStringLiteral("machine"))
        && !parser.isSet(QStringLiteral("group")))
        return usageError(QStringLiteral("run needs --machine, --group or --all."));
    int parallel = 1;
    if (parser.isSet(QStringLiteral("parallel"))) {
        bool ok = false;
        // toInt() clears ok for text that is no number or does not fit an int; the range test then
        // refuses numbers such as 0 and 65.
        parallel = parser.value(QStringLiteral("parallel")).toInt(&ok);
        if (!ok || parallel < 1 || parallel > kMaxParallel)
            return usageError(QStringLiteral("--parallel takes a number from 1 to %1.").arg(kMaxParallel));
    }
    if (operation->destructive && !parser.isSet(QStringLiteral("yes")))
        return usageError(QStringLiteral("%1 deletes data on the terminals; add --yes to go ahead.")
                              .arg(QLatin1String(operation->name)));

    const std::optional<AppContext> found = installationContext(parser);
    if (!found)
        return 1;
    // A reference into found, which therefore has to live as long as the run that is given the
    // context.
    const AppContext& context = *found;
    QList<NetworkEntry> entries;
    QString error;
    if (!ReadNetworkEntries(context, &entries, &error)) {
        printError(QStringLiteral("Cannot read the network: ") + error);
        return 1;
    }
    QList<NetworkEntry> machines;
    if (!ChooseMachines(parser, context, entries, false, &machines))
        return 1;

    BatchRequest request;
    request.operation = operation->operation;
    request.pauseMs = 0; // no window to keep alive
    // dataText carries the path of the file to send. For the other operations filesWanted is 0, so
    // words.at(1), which would be out of range, is not evaluated.
    if (filesWanted && !prepareFkeyFile(context, words.at(1), &request.dataText))
        return 1;
    for (const NetworkEntry& machine : std::as_const(machines))
        request.machines << QString::number(machine.id);

    // Declared before the run that uses it, because locals are destroyed in reverse order and the
    // library has to outlive the run.
    RsiLibrary library;
    if (!BindRsiLibraryAtStartup(context.ProgramFolder, library, &error)) {
        printError(error);
        return 1;
    }

    const bool json = parser.isSet(QStringLiteral("json"));
    ProgressBar bar(int(machines.size()));
    int done = 0, failed = 0;
    // Needs a name: an unnamed temporary would put the old handlers back at the end of this
    // statement.
    const StopSignals stopSignals;
    ParallelBatchRun run(context, library, request, parallel);
    run.endWanted = [] { return StopSignals::received() != 0; };
    QHash<int, QString> names;
    for (const NetworkEntry& machine : std::as_const(machines))
        names.insert(machine.id, machine.name);
    // Captures locals by reference and counts without a lock, so calls must come one at a time and
    // before this function returns.
    run.machineFinished = [&](const MachineOutcome& finished) {
        MachineOutcome outcome = finished;
        if (outcome.name.isEmpty()) // its row could not be read: the name it was chosen by
            outcome.name = names.value(outcome.machineId);
        ++done;
        failed += outcome.failed ? 1 : 0;
        // The order matters where output and bar share a terminal: erase the bar, print the line,
        // flush it, then draw again. The flush also hands each line to a pipe at once instead of
        // when the buffer fills.
        bar.clear();
        // In the text form the last arg() takes three texts in one call, so that a "%3" inside a
        // machine's name stays as it is; chained calls would substitute it.
        if (json)
            printLine(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("ID"), outcome.machineId},
                                                                  {QStringLiteral("Name"), outcome.name},
                                                                  {QStringLiteral("Result"), outcome.resultText},
                                                                  {QStringLiteral("Success"), !outcome.failed},
                                                                  {QStringLiteral("DurationMs"), outcome.durationMs}})
                                            .toJson(QJsonDocument::Compact)));
        else
            printLine(QStringLiteral("%1\t%2\t%3\t%4")
                          .arg(outcome.machineId)
                          .arg(escapedField(outcome.name),
                               outcome.failed ? QStringLiteral("failed") : QStringLiteral("ok"),
                               escapedField(outcome.resultText)));
        std::fflush(stdout);
        bar.draw(done, failed);
    };
    run.run();
    bar.clear();
    const QString summary = run.summary();
    // With --json standard output holds only the machines' objects.
    if (json)
        printError(summary);
    else
        printLine(summary);
    // A signal decides the status even if the machines had finished by then: SIGINT is 2, giving
    // 130, and SIGTERM is 15, giving 143.
    if (StopSignals::received())
        return StopSignals::exitStatus();
    // The conditional binds last: 0 needs both no errors and a completed run.
    return run.errors() == 0 && run.completed() ? 0 : 1;
}

} // namespace tv::admin
