#include "updater/TupFormMain.h"

#include "base/DialogSeam.h"
#include "base/FileHelpers.h"
#include "base/ProgramFolder.h"
#include "base/WaitProcessingMessages.h"
#include "crypto/StoredTextCipher.h"
#include "ui/Skin.h"
#include "update/UpdateCheck.h"
#include "update/UpdateSettings.h"
#include "update/UpdateSignature.h"
#include "updater/ProcessMan.h"
#include "updater/ServerVersionDecision.h"
#include "updater/UpdateArchive.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace tv {

namespace {

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

TupFormMain::TupFormMain(const QStringList& arguments, const QString& updaterPath, const QString& skinFilePath,
                         const TupTimings& timings, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      m_arguments(arguments), m_updaterPath(updaterPath), m_updaterFolder(ProgramFolderOf(updaterPath)),
      m_skinFilePath(skinFilePath), m_timings(timings)
{
    setWindowTitle(QStringLiteral("Online Update"));
    bsSkinStdLabelCurrent = new QLabel(this);
    bsSkinStatus = new QLabel(this);
    bsSkinLinkLabelWebLink = new QLabel(this);
    bsSkinLinkLabelWebLink->setTextFormat(Qt::RichText);
    connect(bsSkinLinkLabelWebLink, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    bsSkinGauge1 = new QProgressBar(this);
    bsSkinGauge1->setTextVisible(false);
    ButtonUpdate = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonUpdate->setEnabled(false);
    connect(ButtonUpdate, &QPushButton::clicked, this, &QWidget::close);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    bsSkinStatusPanelStatus = new QLabel(StatusBar);
    StatusBar->addWidget(bsSkinStatusPanelStatus, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bsSkinStdLabelCurrent);
    layout->addWidget(bsSkinStatus);
    layout->addWidget(bsSkinGauge1);
    auto* row = new QHBoxLayout;
    row->addWidget(bsSkinLinkLabelWebLink, 1);
    row->addWidget(ButtonUpdate);
    layout->addLayout(row);
    layout->addWidget(StatusBar);
    setFixedSize(460, 170);

    TimerAutoRun.setSingleShot(true);
    TimerAutoRun.setInterval(m_timings.autoRunMs);
    connect(&TimerAutoRun, &QTimer::timeout, this, &TupFormMain::TimerAutoRunTimer);
    connect(&m_ftp, &FtpClient::work, this, &TupFormMain::FTPClientWork);
    isProgramRunning = [](const QString& path) { return FindProgramWindows(path).found; };

    FormCreate();
}

TupFormMain::~TupFormMain() = default;

void TupFormMain::applySkin(const QString& path)
{
    ApplySkin(this, path);
}

QString TupFormMain::localArchivePath() const
{
    return m_updaterFolder + QStringLiteral("Updates/updates.zip");
}

void TupFormMain::FormCreate()
{
    applySkin(m_skinFilePath);
    bsSkinLinkLabelWebLink->hide();
    bsSkinGauge1->setValue(0);
    m_key = BuildStoredTextKey(m_updaterFolder);
    m_settings.MessageDelay = 1000;
    m_args = ParseUpdaterCommandLine(m_arguments);
    if (m_args.sixArguments)
        m_skinFilePath = m_args.SkinFilePath;
    applySkin(m_skinFilePath);
    m_settingsFile = UpdaterSettingsFilePath(m_args.ProgramPath, m_updaterPath);
    LoadUpdaterSettings(m_settingsFile, m_key, m_settings);
    bsSkinStatusPanelStatus->clear();
    bsSkinStdLabelCurrent->clear();
    bsSkinStatus->clear();
}

void TupFormMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        FormShow();
    }
}

void TupFormMain::FormShow()
{
    if (m_args.AutoRun && m_args.AutoClose) {
        ButtonUpdate->setEnabled(false);
        ButtonUpdate->setText(QStringLiteral("Cancel"));
        TimerAutoRun.start();
    } else {
        bsSkinGauge1->hide();
        ButtonUpdate->hide();
        bsSkinStdLabelCurrent->setText(
            QStringLiteral("Error: Please check the online updates from the application it self."));
    }
}

void TupFormMain::TimerAutoRunTimer()
{
    TimerAutoRun.stop();
    RunUpdate();
}

void TupFormMain::ShowStatus(const QString& text)
{
    bsSkinStatusPanelStatus->setText(text);
    repaint();
    PauseWhileBusy(m_settings.MessageDelay);
}

void TupFormMain::PauseWhileBusy(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (m_busy && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

bool TupFormMain::ConnectToServer(QString& message)
{
    if (m_ftp.isConnected())
        return true;
    m_key = BuildStoredTextKey(m_updaterFolder);
    // A settings file that cannot be deciphered raises; the run's error handler shows it.
    const UpdateSettingsResult settings = ReadUpdateSettings(m_updaterFolder, m_key);
    if (!settings.ok) {
        const bool own = settings.message == QStringLiteral("Settings File not found!")
                         || settings.message.startsWith(QStringLiteral("Invalid Settings file!"));
        message = own ? QStringLiteral("Error: ") + settings.message : settings.message;
        return false;
    }
    m_dirUpdates = settings.settings.DIR_UPDATES;
    WaitProcessingMessages(10);
    m_ftp.setProxy(ToFtpProxy(m_settings.Proxy));
    WaitProcessingMessages(10);
    m_ftp.setTimeouts(m_timings.ftp);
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

void TupFormMain::RunUpdate()
{
    QString outcome;
    bsSkinStatusPanelStatus->setText(QStringLiteral("Checking for updates ..."));
    bsSkinStdLabelCurrent->setText(QStringLiteral("Checking for updates ..."));
    bsSkinStatus->clear();
    m_busy = true;
    WaitProcessingMessages(m_timings.checkStartWaitMs);
    const QString aborted = QStringLiteral("Error: Online Update Aborted!");
    try {
        if (m_cancelled) {
            finishRun(aborted);
            return;
        }
        if (!CheckServerVersion(outcome)) {
            finishRun(outcome);
            return;
        }
        bsSkinStdLabelCurrent->setText(QStringLiteral("Current Version: %1, New version: %2, Size: %3 KB ")
                                           .arg(m_args.CurrentVersion, m_serverVersion)
                                           .arg(m_size / 1024));
        bsSkinStatusPanelStatus->clear();
        ShowStatus(outcome);
        ShowStatus(QStringLiteral("Downloading updates, Please wait ..."));
        if (m_cancelled) {
            finishRun(aborted);
            return;
        }
        bsSkinGauge1->setValue(0);
        bsSkinGauge1->show();
        if (!DownloadUpdate(outcome)) {
            m_errorFlag = true;
            finishRun(outcome);
            return;
        }
        if (m_cancelled) {
            finishRun(aborted);
            return;
        }
        bsSkinGauge1->setValue(bsSkinGauge1->maximum());
        setProgressText(QStringLiteral("Completed %1 / %1 KB , 100").arg(m_size / 1024) + QStringLiteral(" %"));
        raise();
        activateWindow();
        const QString question =
            QStringLiteral("Downloading the new updates completed!\r\n\r\nWould you like to Apply the Updates Now?"
                           "\r\n\r\nBefore answer to Yes, please make sure to close ")
            + quoted(m_args.ProgramTitle) + QLatin1Char('.');
        if (Dialogs().message(MsgIcon::Confirmation, MsgButtons::YesNo, question) == MsgResult::Yes && !m_cancelled) {
            ShowStatus(QStringLiteral("Applying the new updates, Please wait ..."));
            ApplyUpdate(outcome);
        } else {
            outcome = aborted;
            m_errorFlag = true;
        }
    } catch (const CipherError& e) {
        outcome = QStringLiteral("Error: ") + e.message();
        Dialogs().message(MsgIcon::Error, MsgButtons::Ok, e.message());
    } catch (const std::exception& e) {
        outcome = QStringLiteral("Error: ") + QString::fromLocal8Bit(e.what());
        Dialogs().message(MsgIcon::Error, MsgButtons::Ok, QString::fromLocal8Bit(e.what()));
    }
    finishRun(outcome);
}

void TupFormMain::finishRun(const QString& outcome)
{
    m_ftp.disconnectFromHost();
    bsSkinGauge1->hide();
    bsSkinStdLabelCurrent->setText(outcome);
    bsSkinStatusPanelStatus->clear();
    bsSkinStatus->clear();
    m_busy = false;
    ButtonUpdate->setEnabled(true);
    ButtonUpdate->setText(QStringLiteral("&Close"));
    if (m_errorFlag && !m_manualAddress.trimmed().isEmpty()) {
        m_linkAddress = m_manualAddress.trimmed();
        m_linkCaption = QStringLiteral("Manually download ") + quoted(m_args.ProgramTitle);
        bsSkinLinkLabelWebLink->setText(
            QStringLiteral("<a href=\"%1\">%2</a>").arg(m_linkAddress.toHtmlEscaped(), m_linkCaption.toHtmlEscaped()));
        bsSkinLinkLabelWebLink->show();
    }
    m_finished = true;
    emit finished();
}

bool TupFormMain::CheckServerVersion(QString& message)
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
    QFile::remove(temp);
    bool newVersion = false;
    m_countProgress = false;
    const bool fetched = m_ftp.changeDirectory(m_dirUpdates)
                         && m_ftp.download(m_dirUpdates + QStringLiteral("latest.txt"), temp, MaxVersionFileBytes);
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

bool TupFormMain::DownloadUpdate(QString& message)
{
    struct Disconnect {
        FtpClient& ftp;
        ~Disconnect() { ftp.disconnectFromHost(); }
    } disconnect{m_ftp};
    if (!m_ftp.isConnected())
        return false;
    if (!m_ftp.changeDirectory(m_dirUpdates)) {
        message = QStringLiteral("Error: ") + m_ftp.errorString();
        return false;
    }
    bsSkinGauge1->setRange(0, int(qMin<qint64>(qMax<qint64>(m_size, 0) / 1024, INT_MAX)));
    bsSkinGauge1->show();
    const QString folder = m_updaterFolder + QStringLiteral("Updates/");
    QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir()) {
        message = QStringLiteral("Error: Unable to access path: ") + folder;
        return false;
    }
    const QString archive = localArchivePath();
    const QString signature = archive + QStringLiteral(".sig");
    QFile::remove(archive);
    QFile::remove(signature);
    ButtonUpdate->setEnabled(true);
    m_countProgress = true;
    const bool ok = m_ftp.download(m_dirUpdates + QStringLiteral("updates.zip"), archive);
    m_countProgress = false;
    if (!ok) {
        message = QStringLiteral("Error: ") + m_ftp.errorString();
        return false;
    }
    // A missing signature is reported when the archive is to be applied.
    if (!m_ftp.download(m_dirUpdates + QStringLiteral("updates.zip.sig"), signature, 4096) && m_cancelled) {
        message = QStringLiteral("Error: ") + m_ftp.errorString();
        return false;
    }
    if (!QFileInfo(archive).isFile()) {
        message = QStringLiteral("Error: Unable to access file: ") + archive;
        return false;
    }
    return true;
}

void TupFormMain::setGauge(qint64 bytes)
{
    bsSkinGauge1->setValue(int(qMin<qint64>(bytes / 1024, bsSkinGauge1->maximum())));
}

void TupFormMain::setProgressText(const QString& text)
{
    bsSkinStatus->setText(text);
    emit progressTextChanged(text);
}

void TupFormMain::FTPClientWork(qint64 bytes)
{
    if (!m_countProgress)
        return;
    QCoreApplication::processEvents();
    if (m_size <= 0)
        return;
    setGauge(bytes);
    const double percent = qMin(100.0, double(bytes) / double(m_size) * 100.0);
    setProgressText(QStringLiteral("Downloading Updates %1 / %2 KB , %3")
                        .arg(bytes / 1024)
                        .arg(m_size / 1024)
                        .arg(percent, 0, 'f', 1)
                    + QStringLiteral(" %"));
    QCoreApplication::processEvents();
}

bool TupFormMain::ApplyUpdate(QString& message)
{
    message.clear();
    const QString archive = localArchivePath();
    const QString base = ProgramFolderOf(m_args.ProgramPath);
    while (isProgramRunning(m_args.ProgramPath)) {
        raise();
        activateWindow();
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
    const SignatureCheck check =
        VerifyUpdateSignature(archive, archive + QStringLiteral(".sig"), UpdatePublicKeyPath(m_updaterFolder));
    if (!check.ok) {
        message = QStringLiteral("Error: ") + check.reason;
        return false;
    }
    const ExtractResult extracted = ExtractUpdateArchive(archive, base);
    message = extracted.message;
    return extracted.ok;
}

void TupFormMain::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        raise();
        activateWindow();
        if (Dialogs().message(MsgIcon::Warning, MsgButtons::YesNo,
                              QStringLiteral("Are you sure you want to Cancel Program Update?"))
            != MsgResult::Yes) {
            event->ignore();
            return;
        }
        ButtonUpdate->setEnabled(false);
        m_cancelled = true;
        m_busy = false;
        m_ftp.abort();
    }
    SaveUpdaterSettings(m_settingsFile, m_key, m_settings);
    event->accept();
}

} // namespace tv
