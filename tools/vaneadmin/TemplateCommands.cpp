/*
 * Moves hand templates between the system database and a text file. RunTemplatesCommand settles
 * the verb, help and the number of arguments before it opens the installation, then hands over to
 * exportTemplates or importTemplates, which check the machine options themselves. Both resolve
 * --machine through machineOption and pass machine number 0 when the whole backup is meant. Their
 * return values are the command's exit status: 2 for wrong usage, 1 for a failure.
 */
#include "TemplateCommands.h"

#include "network/NetworkRegistry.h"
#include "templates/TemplateFileExport.h"
#include "templates/TemplateFileImport.h"

#include "Installation.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace tv::admin {

const char* const templatesUsageText =
    "  templates export (--machine ID|NAME | --all) FILE\n"
    "              a machine's templates, or one line per template version of the whole backup\n"
    "  templates import FILE [--machine ID|NAME]\n"
    "              read a template file into the machine, or into the whole backup (every\n"
    "              existing employee's templates on all machines are replaced)\n";

namespace {

const char* const exportHelp = "Usage: vaneadmin templates export (--machine ID|NAME | --all) FILE\n"
                               "       [--connection CS | --connection-file FILE]\n"
                               "Writes the templates as lines \"UserID,Template,Authority,Reject,TimeZone\" (CR LF).\n";
const char* const importHelp = "Usage: vaneadmin templates import FILE [--machine ID|NAME]\n"
                               "       [--connection CS | --connection-file FILE]\n"
                               "Reads a template file into the machine, or into the whole backup without --machine.\n"
                               "Lines that cannot be read or stored are named on standard error and counted.\n"
                               "Exit status: 0 every line stored, 1 a failure or lines counted as errors.\n";

// The machine named by --machine; nullopt after reporting what went wrong.
std::optional<int> machineOption(const QCommandLineParser& parser, const AppContext& context)
{
    // Reads the network afresh to resolve the ID or name. Both failures are printed here, so
    // callers just return 1 on nullopt and must not report again.
    QList<NetworkEntry> entries;
    QString error;
    if (!ReadNetworkEntries(context, &entries, &error)) {
        printError(QStringLiteral("Cannot read the network: ") + error);
        return std::nullopt;
    }
    const std::optional<int> id = FindMachine(entries, parser.value(QStringLiteral("machine")), &error);
    if (!id)
        printError(error);
    return id;
}

int exportTemplates(const QCommandLineParser& parser, const AppContext& context, const QString& file)
{
    const bool all = parser.isSet(QStringLiteral("all"));
    // The two flags are equal when both or neither are given, so this one comparison refuses both
    // cases and leaves exactly one option set.
    if (all == parser.isSet(QStringLiteral("machine"))) {
        printError(QStringLiteral("templates export needs either --machine or --all."));
        return 2;
    }
    // Stays 0 for --all, which the export takes as the whole backup; a chosen machine replaces it.
    int machine = 0;
    if (!all) {
        const std::optional<int> id = machineOption(parser, context);
        if (!id)
            return 1;
        machine = *id;
    }
    const TemplateExportResult result = ExportBackupToFile(context.SystemConnectionString, machine, file);
    if (!result.ok) {
        // The count tells how far the export got, as templates may already have been written when
        // it stopped.
        printError(QStringLiteral("Export stopped after %1 templates: %2").arg(result.written).arg(result.error));
        return 1;
    }
    printLine(QStringLiteral("OK, (%1) Templates Exported to file: \"%2\"").arg(result.written).arg(file));
    return 0;
}

int importTemplates(const QCommandLineParser& parser, const AppContext& context, const QString& file)
{
    // Leaving out --machine already means the whole backup here, so --all is refused rather than
    // ignored.
    if (parser.isSet(QStringLiteral("all"))) {
        printError(QStringLiteral("templates import takes --machine or nothing (the whole backup), not --all."));
        return 2;
    }
    // Checked before the machine is looked up, so that a mistyped path ends the command without
    // reading the network. It counts as a failure, not as wrong usage.
    if (!QFileInfo::exists(file)) {
        printError(QStringLiteral("File not found: \"") + file + QStringLiteral("\" !"));
        return 1;
    }
    int machine = 0;
    if (parser.isSet(QStringLiteral("machine"))) {
        const std::optional<int> id = machineOption(parser, context);
        if (!id)
            return 1;
        machine = *id;
    }
    // Machine 0, left from above when --machine is not given, selects the whole backup, where
    // existing templates are replaced. A failed lookup must therefore return before this point and
    // never fall through with 0.
    TemplateFileImport import(context.SystemConnectionString, machine);
    // A failed read does not end the function: lines handled before it may have failed or been
    // stored, so the failure lines and the summary still follow.
    const bool read = import.runFile(file);
    if (!read)
        printError(import.errorText());
    for (const QString& failed : import.failureLines())
        printError(failed);
    // The counter can be higher than the number of failures kept. With 120 errors and 100 kept,
    // for example, the kept ones are named and the line reads "... and 20 more failed lines."
    if (import.counters().errors > int(import.failures().size()))
        printError(QStringLiteral("... and %1 more failed lines.")
                       .arg(import.counters().errors - int(import.failures().size())));
    printLine(TemplateFileImport::summaryText(import.counters()));
    // Status 0 needs both a file read to its end without failure and no line counted as an error;
    // a single bad line gives 1 although the others may have been stored.
    return read && import.counters().errors == 0 ? 0 : 1;
}

} // namespace

int RunTemplatesCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("machine"), QString(), QStringLiteral("machine")},
                       QCommandLineOption(QStringLiteral("all")),
                       QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")})});
    if (!parseCommandLine(parser, arguments))
        return 2;
    const QStringList positional = parser.positionalArguments();
    // The command word is at index 0 and the verb at 1. value() gives an empty string when the
    // verb is missing, where at() would be out of range, and the test below then treats it as an
    // unknown verb.
    const QString verb = positional.value(1);
    const bool isExport = verb == QLatin1String("export");
    if (!isExport && verb != QLatin1String("import")) {
        if (parser.isSet(QStringLiteral("help"))) {
            std::fputs(templatesUsageText, stdout);
            return 0;
        }
        printError(QStringLiteral("templates: expected export or import."));
        std::fputs(templatesUsageText, stderr);
        return 2;
    }
    // Comes before the argument count, so that "templates export --help" works without a FILE.
    // Help asked for goes to standard output with status 0; the same text after a mistake goes to
    // standard error with status 2.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(isExport ? exportHelp : importHelp, stdout);
        return 0;
    }
    // Three words are wanted: templates, the verb and FILE. A missing file and a surplus word are
    // both refused.
    if (positional.size() != 3) {
        printError(QStringLiteral("templates %1 needs one FILE.").arg(verb));
        std::fputs(isExport ? exportHelp : importHelp, stderr);
        return 2;
    }
    const std::optional<AppContext> found = installationContext(parser);
    if (!found)
        return 1;
    const AppContext& context = *found;
    return isExport ? exportTemplates(parser, context, positional.at(2))
                    : importTemplates(parser, context, positional.at(2));
}

} // namespace tv::admin
