// sheetread: prints one sheet of a workbook (.xls, .xlsx, .csv) as CSV. The
// desk starts it for every workbook it reads, with limits on time and memory,
// so a damaged or hostile file can only end this process.
#include "WorkbookReading.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>

namespace {

// Exit codes the starting process can rely on; they must agree with the last line of the usage
// text.
constexpr int ReadFailure = 1;
constexpr int UsageError = 2;

// Goes to standard error even when help was asked for, so standard output carries nothing but CSV.
void usage()
{
    std::fputs("usage: sheetread [--sheets] [--] FILE [SHEET]\n"
               "Prints the sheet SHEET (the first sheet when none is named) of the workbook FILE (.xls, .xlsx or\n"
               ".csv) as CSV on standard output: UTF-8, one line per row that holds a value, ended by LF; fields\n"
               "separated by ','; a field holding ',', '\"', CR or LF in double quotes with '\"' doubled.\n"
               "  --sheets  print the names of the workbook's sheets instead, one per line, quoted the same way\n"
               "Exit status: 0 done, 1 the workbook cannot be read (the reason on standard error), 2 usage.\n",
               stderr);
}

void complain(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

// What the command line asks for. An empty sheet name means that none was given.
struct Arguments {
    bool sheets = false;
    QString file;
    QString sheet;
};

// nullopt after printing the usage; `help` when it was asked for.
std::optional<Arguments> parseArguments(int argc, char** argv, bool* help)
{
    Arguments arguments;
    QStringList positional;
    // Becomes false at "--", after which everything is positional: "-- --sheets" reads a file
    // named "--sheets". Until then options may also follow the file name.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && arg == QLatin1String("--sheets")) {
            arguments.sheets = true;
        } else if (options && (arg == QLatin1String("-h") || arg == QLatin1String("--help"))) {
            *help = true;
            return std::nullopt;
        } else if (options && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            complain(QStringLiteral("sheetread: unknown option \"%1\"").arg(arg));
            return std::nullopt;
        } else {
            positional << arg;
        }
    }
    // One or two positionals are accepted, but only the file with --sheets, as a sheet name would
    // have no meaning there.
    if (positional.isEmpty() || positional.size() > 2 || (arguments.sheets && positional.size() > 1))
        return std::nullopt;
    arguments.file = positional.at(0);
    // value() gives an empty string when there is no second positional, where at() would be out of
    // range.
    arguments.sheet = positional.value(1);
    return arguments;
}

// Does the work and returns the exit status. Exceptions are left to main(), which knows the file
// name and turns them into messages.
int run(const Arguments& arguments, QFile& out)
{
    QString error;
    if (arguments.sheets) {
        QStringList names;
        if (!tv::ReadWorkbookSheetNames(arguments.file, &names, &error)) {
            complain(error);
            return ReadFailure;
        }
        // Names are quoted like CSV fields, so one that contains a line break can still be told
        // from two names.
        for (const QString& name : names)
            out.write((tv::CsvField(name) + QLatin1Char('\n')).toUtf8());
        return 0;
    }
    tv::SheetCsvWriter writer(&out);
    if (!tv::ReadWorkbookSheet(arguments.file, arguments.sheet, writer, &error)) {
        complain(error);
        return ReadFailure;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool help = false;
    const std::optional<Arguments> arguments = parseArguments(argc, argv, &help);
    if (!arguments) {
        usage();
        // A request for help and a usage error both print the usage and differ only in the status.
        return help ? 0 : UsageError;
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) {
        complain(QStringLiteral("sheetread: standard output cannot be written."));
        return ReadFailure;
    }
    // Starts as failure, so every handler below only has to print its message.
    int status = ReadFailure;
    try {
        status = run(*arguments, out);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise take it and lose
        // the specific text.
        complain(tv::NoMemoryText(arguments->file));
    } catch (const std::exception& e) {
        complain(QStringLiteral("The workbook \"%1\" could not be read: %2")
                     .arg(arguments->file, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        complain(QStringLiteral("The workbook \"%1\" could not be read.").arg(arguments->file));
    }
    // QFile buffers its writes, so a full disk or closed pipe may show only here and must turn
    // success into failure. After an earlier failure the first message stands alone.
    if (!out.flush() && status == 0) {
        complain(QStringLiteral("sheetread: standard output cannot be written."));
        status = ReadFailure;
    }
    return status;
}
