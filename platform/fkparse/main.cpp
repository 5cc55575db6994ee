// fkparse: converts a plain-text function-key menu into the terminal's .BIN block beside it.
#include "FkeyConverter.h"

#include <QString>

#include <cstdio>
#include <exception>

namespace {

// Shares the exit status with the values of FkeyConverter::Outcome, which use 0, 1 and 3, so it
// must stay different from them.
constexpr int UsageError = 2;

void usage()
{
    std::fputs("usage: fkparse [-v] MENUFILE\n"
               "Writes MENUFILE's function-key menu as a 4096-byte block to MENUFILE with the extension .BIN.\n"
               "  -v  list the keys and items converted\n",
               stderr);
}

// Expects a converted result. Its titles and texts have passed the printable ASCII check, so
// toLatin1 loses nothing.
void printMenu(const tv::FkeyConverter::Result& r)
{
    for (const tv::FkeyKey& key : r.menu.keys) {
        std::printf("F%d %s: %d item(s)\n", key.number, key.title.toLatin1().constData(), int(key.items.size()));
        for (const tv::FkeyItem& item : key.items)
            std::printf("  %u %s\n", item.code, item.text.toLatin1().constData());
    }
    std::printf("Wrote %s\n", r.binPath.toLocal8Bit().constData());
}

// Options may stand before or after the file name. The arguments are read to the end before any
// conversion, so a bad one leaves the files untouched.
int run(int argc, char** argv)
{
    bool verbose = false;
    QString file;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("-v") || arg == QLatin1String("-V")) {
            verbose = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            usage();
            // Asking for help ends the run at once with status 0, even when a file was named.
            return 0;
        } else if (arg.startsWith(QLatin1Char('-')) || !file.isEmpty()) {
            std::fprintf(stderr, "fkparse: unexpected argument \"%s\"\n", argv[i]);
            usage();
            return UsageError;
        } else {
            file = arg;
        }
    }
    // Also catches an empty argument, which the loop stores without changing anything.
    if (file.isEmpty()) {
        usage();
        return UsageError;
    }
    const tv::FkeyConverter::Result r = tv::FkeyConverter::convertFile(file);
    if (r.outcome != tv::FkeyConverter::Outcome::Converted) {
        std::fprintf(stderr, "fkparse: %s\n", r.message.toLocal8Bit().constData());
        // The outcome's number is the exit status: 1 for a malformed menu, 3 for a file error.
        return int(r.outcome);
    }
    if (verbose)
        printMenu(r);
    return 0;
}

} // namespace

// Turns an escaping exception into a message and the file error status instead of letting it
// terminate the program.
int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fkparse: %s\n", e.what());
    } catch (...) {
        std::fputs("fkparse: unexpected failure\n", stderr);
    }
    return int(tv::FkeyConverter::Outcome::FileError);
}
