/*
 * Lets the operator choose a function-key file and returns the path of a binary one. A file chosen
 * under the binary filter is returned as it is; a text file is copied into the System folder and
 * converted there by the external fkparse program. ConvertFkeyText() runs its checks, the copy and
 * the converter in a fixed order, and the first failure ends it with errorText filled and binFile
 * empty. The copy and the converted file are not removed here afterwards.
 */
#include "operations/FkeyFilePreparation.h"

#include "base/DialogSeam.h"
#include "base/FileHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace tv {

namespace {

// A menu converts in well under a second; the limit only guards against a
// converter that never returns.
constexpr int kConverterTimeoutMs = 60000;
// The longest single wait before events are handled again, which keeps windows repainting during a
// conversion.
constexpr int kWaitSliceMs = 50;

QString ConverterFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("fkparse.exe");
#else
    return QStringLiteral("fkparse");
#endif
}

// Only the last suffix is replaced: "menu.v2.txt" becomes "menu.v2.BIN" in the same folder.
QString BinFileOf(const QString& path)
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".BIN");
}

// Fills the free name MakeUniqueFileName reserved with the text file's bytes.
bool CopyInto(const QString& source, const QString& target, QString& errorText)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly)) {
        errorText = QStringLiteral("Cannot read \"%1\": %2").arg(source, in.errorString());
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        errorText = QStringLiteral("Cannot write \"%1\": %2").arg(target, out.errorString());
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(65536);
        // An empty chunk alone does not prove a failure, so the file's error state decides.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            errorText = QStringLiteral("Cannot read \"%1\": %2").arg(source, in.errorString());
            return false;
        }
        // A short write counts as a failure; otherwise the converter would get a truncated menu.
        if (out.write(chunk) != chunk.size()) {
            errorText = QStringLiteral("Cannot write \"%1\": %2").arg(target, out.errorString());
            return false;
        }
    }
    // Writes are buffered, so a full disk may only show up here. Leaving it to the destructor
    // would lose the error.
    if (!out.flush()) {
        errorText = QStringLiteral("Cannot write \"%1\": %2").arg(target, out.errorString());
        return false;
    }
    return true;
}

QString StartFailureText(const QString& converter)
{
    const QFileInfo info(converter);
    if (!info.exists())
        return QStringLiteral("The specified file was not found.");
    return QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).");
}

// Runs the converter on `copyPath` (no shell: the paths are plain arguments)
// and waits for it while the user interface keeps running.
bool RunConverter(const QString& converter, const QString& copyPath, QString& errorText)
{
    QProcess process;
    process.setProgram(converter);
    process.setArguments({QStringLiteral("-v"), copyPath});
    // Standard output is discarded, while standard error stays readable because it supplies the
    // failure message below.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kConverterTimeoutMs)) {
        errorText = process.error() == QProcess::FailedToStart
                        ? StartFailureText(converter)
                        : QStringLiteral("FKParse Utility \"%1\" could not be started: %2")
                              .arg(converter, process.errorString());
        process.kill();
        process.waitForFinished(kWaitSliceMs);
        return false;
    }

    QElapsedTimer clock;
    clock.start();
    // waitForFinished() returns false both on a timeout and for a process that has already ended,
    // hence the state checks around it.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(kWaitSliceMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        // Clicks and key presses are held back, so the operator cannot start a second conversion
        // in the middle of this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (clock.elapsed() > kConverterTimeoutMs) {
            process.kill();
            // Waits for the killed process to go, since destroying a QProcess that is still
            // running is to be avoided.
            process.waitForFinished(kConverterTimeoutMs);
            errorText = QStringLiteral("FKParse Utility \"%1\" did not finish within %2 seconds.")
                            .arg(converter)
                            .arg(kConverterTimeoutMs / 1000);
            return false;
        }
    }

    // Read before the exit checks because both prefer the converter's own words and fall back to a
    // general text when it wrote none.
    const QString message = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() == QProcess::CrashExit) {
        errorText =
            message.isEmpty() ? QStringLiteral("FKParse Utility \"%1\" stopped unexpectedly.").arg(converter) : message;
        return false;
    }
    if (process.exitCode() != 0) {
        errorText = message.isEmpty() ? QStringLiteral("Error Code: %1").arg(process.exitCode()) : message;
        return false;
    }
    return true;
}

} // namespace

// The folder name is joined without adding a separator, so programFolder must end in a slash:
// "C:/App/" gives "C:/App/System/". binFile is set only on success.
bool ConvertFkeyText(const QString& programFolder, const QString& textFile, QString& binFile, QString& errorText)
{
    binFile.clear();
    errorText.clear();
    const QString systemFolder = programFolder + QStringLiteral("System/");
    const QString converter = systemFolder + ConverterFileName();
    QDir().mkpath(systemFolder);

    if (!QFileInfo(textFile).isFile()) {
        errorText = QStringLiteral("Text File \"%1\" does not exist!").arg(textFile);
        return false;
    }
    if (!QFileInfo(converter).isFile()) {
        errorText = QStringLiteral("FKParse Utility File \"%1\" does not exist!").arg(converter);
        return false;
    }

    QString copyPath = systemFolder + QFileInfo(textFile).fileName();
    // May change copyPath to a free name, so the .BIN name has to be derived after this call.
    if (!MakeUniqueFileName(copyPath)) {
        errorText = QStringLiteral("Cannot create a copy of \"%1\" in \"%2\".").arg(textFile, systemFolder);
        return false;
    }
    if (!CopyInto(textFile, copyPath, errorText))
        return false;

    // A .BIN left over under the copy's name must not pass for this menu's.
    const QString bin = BinFileOf(copyPath);
    if (QFileInfo::exists(bin) && !QFile::remove(bin)) {
        errorText = QStringLiteral("Cannot replace \"%1\".").arg(bin);
        return false;
    }

    if (!RunConverter(converter, copyPath, errorText))
        return false;
    // An exit code of 0 is not enough; the result must really be there before its path is handed
    // out.
    if (!QFileInfo(bin).isFile()) {
        errorText = QStringLiteral("FKParse Utility did not produce \"%1\".").arg(bin);
        return false;
    }
    binFile = bin;
    return true;
}

// An empty result means either that the operator cancelled or that the conversion failed. The
// optional flag tells the two apart, and when it is true the error has already been shown.
std::optional<QString> PrepareFkeyFile(const QString& programFolder, bool* conversionErrorShown)
{
    if (conversionErrorShown)
        *conversionErrorShown = false;

    FileDialogRequest request;
    request.title = QStringLiteral("Open file");
    request.filter = QStringLiteral("Plain Text (*.TXT)|*.txt|Binary File (*.BIN)|*.bin");
    // Filters count from 1, so the dialog starts on plain text. The request is read again after
    // the call for the filter the operator left selected.
    request.filterIndex = 1;
    const std::optional<QString> chosen = OpenDataFile(request);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;

    // The filter left selected decides, not the file's extension.
    constexpr int binaryFilter = 2;
    if (request.filterIndex == binaryFilter)
        return chosen;

    QString binFile;
    QString errorText;
    if (!ConvertFkeyText(programFolder, *chosen, binFile, errorText)) {
        ShowError(QStringLiteral("Generate BIN file from \"%1\"\r\nError: %2").arg(*chosen, errorText));
        if (conversionErrorShown)
            *conversionErrorShown = true;
        return std::nullopt;
    }
    return binFile;
}

} // namespace tv
