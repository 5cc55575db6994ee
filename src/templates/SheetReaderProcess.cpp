#include "templates/SheetReaderProcess.h"

#include "base/ProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

// AddressSanitizer reserves terabytes of address space for its shadow memory,
// so a reader built with it cannot run under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
#define TV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_ADDRESS_SANITIZER 1
#endif
#endif

namespace tv {

namespace {

constexpr int kSliceMs = 50;
constexpr int kKillWaitMs = 5000;
constexpr qsizetype kMaxMessageBytes = 4096;

bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

QString stoppedText(const QString& fileName)
{
    return QStringLiteral("The workbook \"%1\" could not be read: the workbook reader stopped unexpectedly "
                          "(the file may be damaged).")
        .arg(fileName);
}

QString timeText(const QString& fileName)
{
    return QStringLiteral("The workbook \"%1\" could not be read within the time allowed (the file may be damaged).")
        .arg(fileName);
}

QString tooMuchText(const QString& fileName)
{
    return QStringLiteral("The workbook \"%1\" gives more than %2 MB of text and is not read.")
        .arg(fileName, QString::number(MaxSheetTextBytes / (1024 * 1024)));
}

#ifdef Q_OS_UNIX
// Runs in the child between fork and exec: only async-signal-safe calls.
void limitChild(rlim_t memoryBytes, rlim_t cpuSeconds)
{
#ifndef TV_ADDRESS_SANITIZER
    const rlimit memory{memoryBytes, memoryBytes};
    setrlimit(RLIMIT_AS, &memory);
#else
    (void)memoryBytes;
#endif
    // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
    const rlimit cpu{cpuSeconds, cpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
}
#endif

void appendCapped(QByteArray& to, const QByteArray& bytes, qsizetype cap)
{
    if (to.size() < cap)
        to += bytes.left(cap - to.size());
}

// Runs the reader and collects its standard output; false with the message
// for the operator when it did not end with success.
bool runReader(const SheetReaderOptions& options, const QStringList& arguments, const QString& fileName,
               QByteArray* output, QString* errorText)
{
    const QString program = options.program.isEmpty() ? SheetReaderProgram() : options.program;
    if (!QFileInfo(program).isFile())
        return fail(errorText,
                    QStringLiteral("The workbook reader \"%1\" is missing: install the program again.").arg(program));

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef TV_ADDRESS_SANITIZER
    // A sanitized reader behaves as a normal one does: its allocator's limits
    // stand in for the address-space limit it cannot have (see limitChild),
    // and a crash inside a workbook library is a crash, not a report.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString crashes = QStringLiteral(":handle_segv=0:handle_sigbus=0:handle_abort=0");
    const QString megabytes = QString::number(options.memoryBytes >> 20);
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + crashes
                           + QStringLiteral(":allocator_may_return_null=1:max_allocation_size_mb=") + megabytes
                           + QStringLiteral(":soft_rss_limit_mb=") + megabytes + QStringLiteral(":hard_rss_limit_mb=")
                           + QString::number(2 * (options.memoryBytes >> 20)));
    environment.insert(QStringLiteral("UBSAN_OPTIONS"), environment.value(QStringLiteral("UBSAN_OPTIONS")) + crashes);
    process.setProcessEnvironment(environment);
#endif
#ifdef Q_OS_UNIX
    const rlim_t memoryBytes = rlim_t(options.memoryBytes);
    const rlim_t cpuSeconds = rlim_t(options.cpuSeconds);
    process.setChildProcessModifier([memoryBytes, cpuSeconds] { limitChild(memoryBytes, cpuSeconds); });
#endif
    process.start();
    if (!process.waitForStarted(options.timeoutMs))
        return fail(
            errorText,
            QStringLiteral("The workbook reader \"%1\" could not be started: %2").arg(program, process.errorString()));

    QByteArray out;
    QByteArray messages;
    bool tooMuch = false;
    bool timedOut = false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Once the reader has closed its output, waiting for more returns at
        // once: wait for its end instead, so as not to spin.
        if (!process.waitForReadyRead(kSliceMs) && process.state() != QProcess::NotRunning)
            process.waitForFinished(kSliceMs);
        out += process.readAllStandardOutput();
        appendCapped(messages, process.readAllStandardError(), kMaxMessageBytes);
        if (out.size() > MaxSheetTextBytes) {
            tooMuch = true;
            break;
        }
        if (process.state() == QProcess::NotRunning)
            break;
        if (clock.elapsed() > options.timeoutMs) {
            timedOut = true;
            break;
        }
    }
    if (tooMuch || timedOut) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
        return fail(errorText, tooMuch ? tooMuchText(fileName) : timeText(fileName));
    }
    process.waitForFinished(kKillWaitMs);
    out += process.readAllStandardOutput();
    appendCapped(messages, process.readAllStandardError(), kMaxMessageBytes);
    if (out.size() > MaxSheetTextBytes)
        return fail(errorText, tooMuchText(fileName));

    if (process.exitStatus() == QProcess::CrashExit) {
        // For a process ended by a signal the exit code is the signal.
        const int signal = process.exitCode();
        return fail(errorText, signal == SIGXCPU ? timeText(fileName) : stoppedText(fileName));
    }
    if (process.exitCode() != 0) {
        const QString message = QString::fromUtf8(messages).trimmed();
        return fail(errorText, message.isEmpty() ? QStringLiteral("The workbook \"%1\" could not be read (the "
                                                                  "workbook reader ended with code %2).")
                                                       .arg(fileName, QString::number(process.exitCode()))
                                                 : message);
    }
    *output = out;
    return true;
}

} // namespace

QString SheetReaderProgram()
{
    return SystemFolderOf(ProgramFolderOf(QCoreApplication::applicationFilePath())) + QStringLiteral("sheetread");
}

bool ReadSheetThroughReader(const QString& fileName, const QString& sheet, SheetRows* rows, QString* errorText,
                            const SheetReaderOptions& options)
{
    QStringList arguments{QStringLiteral("--"), fileName};
    if (!sheet.isEmpty())
        arguments << sheet;
    QByteArray output;
    if (!runReader(options, arguments, fileName, &output, errorText))
        return false;
    auto parsed = ParseCsvText(SheetTextFromUtf8(output), QLatin1Char(','));
    if (!parsed)
        return fail(errorText, tooMuchText(fileName));
    *rows = std::move(*parsed);
    return true;
}

bool ReadSheetNamesThroughReader(const QString& fileName, QStringList* names, QString* errorText,
                                 const SheetReaderOptions& options)
{
    QByteArray output;
    if (!runReader(options, {QStringLiteral("--sheets"), QStringLiteral("--"), fileName}, fileName, &output, errorText))
        return false;
    const auto parsed = ParseCsvText(SheetTextFromUtf8(output), QLatin1Char(','));
    if (!parsed)
        return fail(errorText, tooMuchText(fileName));
    names->clear();
    for (const QStringList& row : *parsed)
        names->append(row.join(QLatin1Char(',')));
    return true;
}

} // namespace tv
