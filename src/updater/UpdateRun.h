#pragma once
// One run of the updater: check the server for a new version, download the
// update archive with progress, wait until the main program has ended, verify
// the archive and unpack it over the main program's folder. The run reports
// what it does through signals; questions to the operator go through the
// dialog seam. The window TupFormMain shows the run and forwards the
// operator's choices.

#include "update/FtpClient.h"
#include "update/UpdateSignature.h"
#include "updater/UpdaterCommandLine.h"
#include "updater/UpdaterSettings.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace tv {

// An archive download stops this far beyond the size the version file announces.
constexpr qint64 ArchiveSizeMargin = 64 * 1024;
// No update archive is downloaded beyond this size, whatever is announced.
constexpr qint64 DefaultMaxArchiveBytes = qint64(256) << 20;

// Waits and limits fixed by the run; tests shorten them.
struct UpdateRunOptions {
    int autoRunMs = 1000;
    int checkStartWaitMs = 2000;
    FtpTimeouts ftp;
    qint64 maxArchiveBytes = DefaultMaxArchiveBytes;
};

class UpdateRun : public QObject {
    Q_OBJECT
public:
    // arguments: the command line without the program name; updaterPath: the
    // updater's own file.
    UpdateRun(const QStringList& arguments, const QString& updaterPath, const UpdateRunOptions& options = {},
              QObject* parent = nullptr);
    ~UpdateRun() override;

    // Whether the main program still runs; by default its process and visible windows.
    std::function<bool(const QString& programPath)> isProgramRunning;

    const UpdaterCommandLine& commandLine() const { return m_args; }
    QString settingsFilePath() const { return m_settingsFile; }
    QString localArchivePath() const;
    QString localSignaturePath() const;
    bool isBusy() const { return m_busy; }
    bool isFinished() const { return m_finished; }
    // The outcome message of a finished run.
    QString outcome() const { return m_outcome; }
    // The manual-download link a finished run offers; empty when none.
    QString linkAddress() const { return m_linkAddress; }
    QString linkCaption() const { return m_linkCaption; }

    // When the window is shown (FormShow): with both words on the command line
    // the run starts after the auto-run wait and true is returned; otherwise
    // the version text tells the operator to update from the main program.
    bool start();
    // When the window is asked to close (FormCloseQuery): during a run the
    // operator confirms first, and a confirmed cancel aborts the transfer.
    // False keeps the window open. The settings are saved when it closes.
    bool requestClose();

signals:
    void statusTextChanged(const QString& text);   // the status panel
    void versionTextChanged(const QString& text);  // the version label
    void progressTextChanged(const QString& text); // the progress label
    void gaugeVisibleChanged(bool visible);
    void gaugeRangeChanged(int maximum); // in KB
    void gaugeValueChanged(int value);   // in KB
    void cancelEnabledChanged(bool enabled);
    // The window comes to the front before the operator is asked something.
    void attentionNeeded();
    void finished();

private:
    void TimerAutoRunTimer();
    void RunUpdate();
    bool CheckServerVersion(QString& message);
    bool DownloadUpdate(QString& message);
    bool ApplyUpdate(QString& message);
    void FTPClientWork(qint64 bytes);
    bool ConnectToServer(QString& message);
    void ShowStatus(const QString& text);
    void PauseWhileBusy(int milliseconds);
    void finishRun(const QString& outcome);
    void setVersionText(const QString& text);
    void setStatusText(const QString& text);
    void setProgressText(const QString& text);
    void setGaugeVisible(bool visible);
    QString versionText(const QString& newVersion, qint64 size) const;
    // The downloaded archive against its signature and what latest.txt offered.
    SignatureCheck verifyDownload() const;

    UpdaterCommandLine m_args;
    QString m_updaterPath;
    QString m_updaterFolder;
    QString m_settingsFile;
    UpdateRunOptions m_options;
    UpdaterSettings m_settings;
    QString m_key;
    QString m_dirUpdates;
    FtpClient m_ftp;
    QTimer TimerAutoRun;

    bool m_busy = false;
    bool m_cancelled = false;
    bool m_finished = false;
    bool m_errorFlag = false;
    bool m_countProgress = false;
    int m_gaugeMaximum = 0;
    QString m_serverVersion;
    qint64 m_size = 0;
    QString m_manualAddress;
    QString m_outcome;
    QString m_linkAddress;
    QString m_linkCaption;
};

} // namespace tv
