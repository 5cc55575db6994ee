/*
 * Carries out an online update as one sequence in RunUpdate, started by a timer: check the
 * version, download archive and signature, verify, ask the operator, verify again and unpack. The
 * sequence handles events itself, in PauseWhileBusy and FTPClientWork, so requestClose can run in
 * the middle of it. The two share m_busy and m_cancelled: requestClose changes them, and the
 * sequence tests them after its waits. The end is finishRun, which publishes the outcome; the
 * window learns of everything through signals.
 */
#include "updater/UpdateRun.h"

#include "base/DialogSeam.h"
#include "base/FileHelpers.h"
#include "base/ProgramFolder.h"
#include "base/WaitProcessingMessages.h"
#include "crypto/StoredTextCipher.h"
#include "update/UpdateCheck.h"
#include "update/UpdateSettings.h"
#include "update/UpdateSignature.h"
#include "updater/ProcessMan.h"
#include "updater/ServerVersionDecision.h"
#include "updater/UpdateArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <climits>
#include <exception>

namespace tv {

namespace {

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

// The order matters: the settings path depends on the parsed arguments, and loading needs that
// path and m_key. MessageDelay gets its 1000 before the load, so the load has the last word.
UpdateRun::UpdateRun(const QStringList& arguments, const QString& updaterPath, const UpdateRunOptions& options,
                     QObject* parent)
    : QObject(parent), m_updaterPath(updaterPath), m_updaterFolder(ProgramFolderOf(updaterPath)), m_options(options)
{
    TimerAutoRun.setSingleShot(true);
    TimerAutoRun.setInterval(m_options.autoRunMs);
    connect(&TimerAutoRun, &QTimer::timeout, this, &UpdateRun::TimerAutoRunTimer);
    connect(&m_ftp, &FtpClient::work, this, &UpdateRun::FTPClientWork);
    isProgramRunning = [](const QString& path) { return FindProgramWindows(path).found; };

    m_key = BuildStoredTextKey(m_updaterFolder);
    m_settings.MessageDelay = 1000;
    m_args = ParseUpdaterCommandLine(arguments);
    m_settingsFile = UpdaterSettingsFilePath(m_args.ProgramPath, m_updaterPath);
    LoadUpdaterSettings(m_settingsFile, m_key, m_settings);
}

UpdateRun::~UpdateRun() = default;

QString UpdateRun::localArchivePath() const
{
    return m_updaterFolder + QStringLiteral("Updates/updates.zip");
}

QString UpdateRun::localSignaturePath() const
{
    return localArchivePath() + QStringLiteral(".sig");
}

// Only starts the timer, so the window's show handler returns at once and RunUpdate begins later
// from the event loop. Both switches are required; with just one, the error text appears and no
// run follows.
bool UpdateRun::start()
{
    if (m_args.AutoRun && m_args.AutoClose) {
        emit cancelEnabledChanged(false);
        TimerAutoRun.start();
        return true;
    }
    setVersionText(QStringLiteral("Error: Please check the online updates from the application it self."));
    return false;
}

void UpdateRun::TimerAutoRunTimer()
{
    TimerAutoRun.stop();
    RunUpdate();
}

void UpdateRun::setVersionText(const QString& text)
{
    emit versionTextChanged(text);
}

void UpdateRun::setStatusText(const QString& text)
{
    emit statusTextChanged(text);
}

void UpdateRun::setProgressText(const QString& text)
{
    emit progressTextChanged(text);
}

void UpdateRun::setGaugeVisible(bool visible)
{
    emit gaugeVisibleChanged(visible);
}

// Shows the text and holds the run for MessageDelay, one second at a value of 1000. Code after a
// call has to allow for a cancel that arrived during the pause.
void UpdateRun::ShowStatus(const QString& text)
{
    setStatusText(text);
    PauseWhileBusy(m_settings.MessageDelay);
}

// Waits without freezing the window. A requestClose among the handled events clears m_busy, which
// ends the wait early; outside a run the call returns at once.
void UpdateRun::PauseWhileBusy(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (m_busy && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// An open connection is reused without reading the settings again. message is filled only when the
// result is false.
bool UpdateRun::ConnectToServer(QString& message)
{
    if (m_ftp.isConnected())
        return true;
    m_key = BuildStoredTextKey(m_updaterFolder);
    // A settings file that cannot be deciphered raises; the run's error handler shows it.
    const UpdateSettingsResult settings = ReadUpdateSettings(m_updaterFolder, m_key);
    if (!settings.ok) {
        // Just these two messages get the prefix here; other texts are passed on unchanged.
        const bool own = settings.message.startsWith(QStringLiteral("Settings File not found!"))
                         || settings.message.startsWith(QStringLiteral("Invalid Settings file!"));
        message = own ? QStringLiteral("Error: ") + settings.message : settings.message;
        return false;
    }
    // Later joined to file names by plain concatenation, so it has to end with a slash.
    m_dirUpdates = settings.settings.DIR_UPDATES;
    WaitProcessingMessages(10);
    m_ftp.setProxy(ToFtpProxy(m_settings.Proxy));
    WaitProcessingMessages(10);
    m_ftp.setTimeouts(m_options.ftp);
    m_ftp.setHost(settings.settings.FTP_HOST);
    m_ftp.setUserName(settings.settings.FTP_USER);
    m_ftp.setPassword(settings.settings.FTP_PASS);
    m_ftp.setPassive(true);
    m_ftp.connectToHost();
    WaitProcessingMessages(10);
    if (m_ftp.isConnected())
        return true;
    if (m_ftp.errorString().isEmpty())
        message = QStringLiteral("Error: Unable to Connect to the Internet!\r\nPlease check your connection.");
    else
        message = QStringLiteral("Error: Unable to Connect to the Internet!.\r\nError Msg: ") + m_ftp.errorString();
    return false;
}

void UpdateRun::RunUpdate()
{
    QString outcome;
    setStatusText(QStringLiteral("Checking for updates ..."));
    setVersionText(QStringLiteral("Checking for updates ..."));
    setProgressText(QString());
    setGaugeVisible(false);
    // Set before the first wait, because requestClose asks and cancels only while m_busy is true.
    m_busy = true;
    WaitProcessingMessages(m_options.checkStartWaitMs);
    const QString aborted = QStringLiteral("Error: Online Update Aborted!");
    try {
        // A cancel does not interrupt this function; it sets flags and aborts the transfer. The
        // flag is therefore tested here and again after later waits.
        if (m_cancelled) {
            finishRun(aborted);
            return;
        }
        // False means a failure or no new version; outcome holds the text for either.
        if (!CheckServerVersion(outcome)) {
            finishRun(outcome);
            return;
        }
        setVersionText(versionText(m_serverVersion, m_size));
        setStatusText(QString());
        ShowStatus(outcome);
        ShowStatus(QStringLiteral("Downloading updates, Please wait ..."));
        if (m_cancelled) {
            finishRun(aborted);
            return;
        }
        emit gaugeValueChanged(0);
        setGaugeVisible(true);
        if (!DownloadUpdate(outcome)) {
            // With the flag set, finishRun offers the manual download link, provided the version
            // check delivered an address.
            m_errorFlag = true;
            finishRun(outcome);
            return;
        }
        if (m_cancelled) {
            finishRun(aborted);
            return;
        }
        // The operator is not asked to end the main program for an archive
        // that would be refused.
        const SignatureCheck signedAs = verifyDownload();
        if (!signedAs.ok) {
            finishRun(QStringLiteral("Error: ") + signedAs.reason);
            return;
        }
        setVersionText(versionText(signedAs.manifest.version, signedAs.manifest.size)
                       + QStringLiteral("(signed: %1)").arg(signedAs.manifest.version));
        emit gaugeValueChanged(m_gaugeMaximum);
        setProgressText(QStringLiteral("Completed %1 / %1 KB , 100").arg(m_size / 1024) + QStringLiteral(" %"));
        emit attentionNeeded();
        const QString question =
            QStringLiteral("Downloading the new updates completed!\r\n\r\nWould you like to Apply the Updates Now?"
                           "\r\n\r\nBefore answer to Yes, please make sure to close ")
            + quoted(m_args.ProgramTitle) + QLatin1Char('.');
        // A Yes alone is not enough: a run cancelled by the time the dialog returns counts as
        // aborted.
        if (Dialogs().message(MsgIcon::Confirmation, MsgButtons::YesNo, question) == MsgResult::Yes && !m_cancelled) {
            ShowStatus(QStringLiteral("Applying the new updates, Please wait ..."));
            ApplyUpdate(outcome);
        } else {
            outcome = aborted;
            m_errorFlag = true;
        }
    } catch (const CipherError& e) {
        // Both handlers fall through to finishRun, so an exception does not leave the window in
        // its busy state.
        outcome = QStringLiteral("Error: ") + e.message();
        Dialogs().message(MsgIcon::Error, MsgButtons::Ok, e.message());
    } catch (const std::exception& e) {
        outcome = QStringLiteral("Error: ") + QString::fromLocal8Bit(e.what());
        Dialogs().message(MsgIcon::Error, MsgButtons::Ok, QString::fromLocal8Bit(e.what()));
    }
    finishRun(outcome);
}

// Brings the window to its final state. The link fields have to be filled before finished is
// emitted, since the window reads them in that handler. With m_busy cleared, the next requestClose
// goes through without a question.
void UpdateRun::finishRun(const QString& outcome)
{
    m_ftp.disconnectFromHost();
    setGaugeVisible(false);
    m_outcome = outcome;
    setVersionText(outcome);
    setStatusText(QString());
    setProgressText(QString());
    m_busy = false;
    emit cancelEnabledChanged(true);
    if (m_errorFlag && !m_manualAddress.trimmed().isEmpty()) {
        m_linkAddress = m_manualAddress.trimmed();
        m_linkCaption = QStringLiteral("Manually download ") + quoted(m_args.ProgramTitle);
    }
    m_finished = true;
    emit finished();
}

// Resets the results of an earlier check, then takes version, size, address and error flag from
// latest.txt. When it returns true the connection stays open, because DownloadUpdate does not
// connect by itself.
bool UpdateRun::CheckServerVersion(QString& message)
{
    m_serverVersion.clear();
    m_manualAddress.clear();
    m_errorFlag = false;
    m_size = 0;
    ShowStatus(QStringLiteral("Check Server for program updates, please wait ..."));
    if (!ConnectToServer(message))
        return false;
    ShowStatus(QStringLiteral("Connected with the server ..."));
    const QString temp = MakeTempFileName(QStringLiteral("ftp"), QStringLiteral("tmp"));
    // Removed first, so that a file found afterwards means the download made it.
    QFile::remove(temp);
    bool newVersion = false;
    m_countProgress = false;
    const bool fetched = m_ftp.changeDirectory(m_dirUpdates)
                         && m_ftp.download(m_dirUpdates + QStringLiteral("latest.txt"), temp, MaxVersionFileBytes);
    // A file missing on the server is not treated as a transfer error: DecideServerVersion still
    // gets to choose the message.
    if (!fetched && !m_ftp.remoteFileMissing()) {
        message = QStringLiteral("Error: ") + m_ftp.errorString();
    } else {
        QByteArray content;
        QFile file(temp);
        const bool exists = file.open(QIODevice::ReadOnly);
        if (exists)
            content = file.readAll();
        const ServerVersionDecision d = DecideServerVersion(exists, content, m_args.CurrentVersion);
        m_errorFlag = d.errorFlag;
        m_serverVersion = d.serverVersion;
        m_size = d.size;
        m_manualAddress = d.manualAddress;
        message = d.message;
        newVersion = d.newVersion;
    }
    QFile::remove(temp);
    if (!newVersion)
        m_ftp.disconnectFromHost();
    return newVersion;
}

bool UpdateRun::DownloadUpdate(QString& message)
{
    // Closes the connection on every return below. The destructor runs after the return statement,
    // so the messages can still read errorString first.
    struct Disconnect {
        FtpClient& ftp;
        ~Disconnect() { ftp.disconnectFromHost(); }
    } disconnect{m_ftp};
    if (!m_ftp.isConnected())
        return false;
    const qint64 ceiling = m_options.maxArchiveBytes;
    if (m_size > ceiling) {
        message = QStringLiteral("Error: The server announces an update archive of %1 bytes, more than the %2 bytes "
                                 "an update may have.")
                      .arg(m_size)
                      .arg(ceiling);
        return false;
    }
    // The margin lets the file be somewhat larger than announced, but not beyond the ceiling. An
    // announced size of zero or less counts as 0, which leaves the margin as the limit unless the
    // ceiling is lower.
    const qint64 limit = qMin(qMax<qint64>(m_size, 0) + ArchiveSizeMargin, ceiling);
    if (!m_ftp.changeDirectory(m_dirUpdates)) {
        message = QStringLiteral("Error: ") + m_ftp.errorString();
        return false;
    }
    // The gauge counts in KB: 5242880 bytes give 5120. A size under 1024 gives 0, and a
    // QProgressBar with the range 0 to 0 shows a busy animation instead of a share.
    m_gaugeMaximum = int(qMin<qint64>(qMax<qint64>(m_size, 0) / 1024, INT_MAX));
    emit gaugeRangeChanged(m_gaugeMaximum);
    setGaugeVisible(true);
    const QString folder = m_updaterFolder + QStringLiteral("Updates/");
    QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir()) {
        message = QStringLiteral("Error: Unable to access path: ") + folder;
        return false;
    }
    const QString archive = localArchivePath();
    const QString signature = localSignaturePath();
    // Old files must not survive: a failed signature download would otherwise leave an earlier
    // signature beside the new archive.
    QFile::remove(archive);
    QFile::remove(signature);
    emit cancelEnabledChanged(true);
    // On for the archive only, so the signature's bytes do not set the gauge back.
    m_countProgress = true;
    const bool ok = m_ftp.download(m_dirUpdates + QStringLiteral("updates.zip"), archive, limit);
    m_countProgress = false;
    // The two size messages tell which bound was hit: the ceiling, or the announced size plus the
    // margin.
    if (!ok) {
        // FtpClient's text for a transfer it cut off at the given size.
        if (!m_cancelled && m_ftp.errorString() == QStringLiteral("The file on the server is larger than expected."))
            message = (limit == ceiling
                           ? QStringLiteral("Error: The update archive is larger than the %1 bytes an update may have; "
                                            "the download was stopped.")
                                 .arg(ceiling)
                           : QStringLiteral("Error: The update archive is larger than the %1 bytes the server "
                                            "announced; the download was stopped.")
                                 .arg(m_size));
        else
            message = QStringLiteral("Error: ") + m_ftp.errorString();
        return false;
    }
    // A missing signature is reported when the archive is verified.
    if (!m_ftp.download(m_dirUpdates + QStringLiteral("updates.zip.sig"), signature, MaxSignatureFileBytes)
        && m_cancelled) {
        message = QStringLiteral("Error: ") + m_ftp.errorString();
        return false;
    }
    if (!QFileInfo(archive).isFile()) {
        message = QStringLiteral("Error: Unable to access file: ") + archive;
        return false;
    }
    return true;
}

QString UpdateRun::versionText(const QString& newVersion, qint64 size) const
{
    return QStringLiteral("Current Version: %1, New version: %2, Size: %3 KB ")
        .arg(m_args.CurrentVersion, newVersion)
        .arg(size / 1024);
}

// Used twice, before the operator is asked and again in ApplyUpdate, since the files lie on disk
// while the dialogs are open. The expected version and size are those from latest.txt.
SignatureCheck UpdateRun::verifyDownload() const
{
    return VerifyUpdateSignature(localArchivePath(), localSignaturePath(), UpdatePublicKeyPath(m_updaterFolder),
                                 m_serverVersion, m_size);
}

// Treats bytes as the running total. Events are handled even when the size is unknown, so that
// requestClose can abort the transfer. With m_size 5242880 and bytes 2621440, the gauge goes to
// 2560 and the text reads 2560 / 5120 KB , 50.0 %. Values are capped because the download limit
// admits more than m_size.
void UpdateRun::FTPClientWork(qint64 bytes)
{
    if (!m_countProgress)
        return;
    QCoreApplication::processEvents();
    if (m_size <= 0)
        return;
    emit gaugeValueChanged(int(qMin<qint64>(bytes / 1024, m_gaugeMaximum)));
    const double percent = qMin(100.0, double(bytes) / double(m_size) * 100.0);
    setProgressText(QStringLiteral("Downloading Updates %1 / %2 KB , %3")
                        .arg(bytes / 1024)
                        .arg(m_size / 1024)
                        .arg(percent, 0, 'f', 1)
                    + QStringLiteral(" %"));
    QCoreApplication::processEvents();
}

// Unpacks into the folder of the main program, taken from ProgramPath, while the archive itself
// lies below the updater's folder.
bool UpdateRun::ApplyUpdate(QString& message)
{
    message.clear();
    const QString archive = localArchivePath();
    const QString base = ProgramFolderOf(m_args.ProgramPath);
    // Clicking OK does not prove that the program has ended, so it is looked up again after each
    // answer. The loop ends when it is no longer found or the operator cancels.
    while (isProgramRunning(m_args.ProgramPath)) {
        emit attentionNeeded();
        const QString text =
            QStringLiteral("The Program ") + quoted(QFileInfo(m_args.ProgramPath).fileName())
            + QStringLiteral(" is running!\r\n\r\nTo Apply the new Updates, you should shutdown ") + m_args.ProgramTitle
            + QStringLiteral(
                ".\r\n\r\nPlease shutdown the program and click OK, else click Cancel to abort the update.");
        if (Dialogs().message(MsgIcon::Error, MsgButtons::OkCancel, text) != MsgResult::Ok) {
            message = QStringLiteral("Error: Update Aborted!");
            return false;
        }
    }
    // Comes after the loop, so the check covers the files as they are just before unpacking,
    // however long the dialogs stayed open.
    const SignatureCheck check = verifyDownload();
    if (!check.ok) {
        message = QStringLiteral("Error: ") + check.reason;
        return false;
    }
    const ExtractResult extracted = ExtractUpdateArchive(archive, base);
    message = extracted.message;
    return extracted.ok;
}

// Decides whether the window may close. It can be called from within RunUpdate's own event
// handling, so after a confirmed cancel RunUpdate is still on the stack and ends through
// finishRun.
bool UpdateRun::requestClose()
{
    if (m_busy) {
        emit attentionNeeded();
        if (Dialogs().message(MsgIcon::Warning, MsgButtons::YesNo,
                              QStringLiteral("Are you sure you want to Cancel Program Update?"))
            != MsgResult::Yes)
            return false;
        emit cancelEnabledChanged(false);
        // Both flags change before abort, so code that resumes when the transfer breaks off
        // already sees the cancel.
        m_cancelled = true;
        m_busy = false;
        m_ftp.abort();
    }
    // Reached only when the close is granted; a refused close saves nothing.
    SaveUpdaterSettings(m_settingsFile, m_key, m_settings);
    return true;
}

} // namespace tv
