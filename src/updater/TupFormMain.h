#pragma once
// The updater's window "Online Update": checks the server, downloads the
// update archive with progress, waits until the main program has ended,
// verifies the archive and unpacks it over the main program's folder.

#include "update/FtpClient.h"
#include "updater/UpdaterCommandLine.h"
#include "updater/UpdaterSettings.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace tv {

// Waits fixed by the run; tests shorten them.
struct TupTimings {
    int autoRunMs = 1000;
    int checkStartWaitMs = 2000;
    FtpTimeouts ftp;
};

class TupFormMain : public QWidget {
    Q_OBJECT
public:
    // arguments: the command line without the program name; updaterPath: the
    // updater's own file; skinFilePath: from the updater's own settings file.
    TupFormMain(const QStringList& arguments, const QString& updaterPath, const QString& skinFilePath,
                const TupTimings& timings = {}, QWidget* parent = nullptr);
    ~TupFormMain() override;

    // Whether the main program still runs; by default its process and visible windows.
    std::function<bool(const QString& programPath)> isProgramRunning;

    QLabel* bsSkinStdLabelCurrent = nullptr;
    QLabel* bsSkinStatus = nullptr;
    QLabel* bsSkinLinkLabelWebLink = nullptr;
    QProgressBar* bsSkinGauge1 = nullptr;
    QPushButton* ButtonUpdate = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* bsSkinStatusPanelStatus = nullptr;

    const UpdaterCommandLine& commandLine() const { return m_args; }
    QString settingsFilePath() const { return m_settingsFile; }
    QString localArchivePath() const;
    QString linkAddress() const { return m_linkAddress; }
    QString linkCaption() const { return m_linkCaption; }
    bool isBusy() const { return m_busy; }
    bool runFinished() const { return m_finished; }

signals:
    void finished();
    // The progress label's new text.
    void progressTextChanged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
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
    void applySkin(const QString& path);
    void setGauge(qint64 bytes);
    void setProgressText(const QString& text);

    QStringList m_arguments;
    UpdaterCommandLine m_args;
    QString m_updaterPath;
    QString m_updaterFolder;
    QString m_skinFilePath;
    QString m_settingsFile;
    TupTimings m_timings;
    UpdaterSettings m_settings;
    QString m_key;
    QString m_dirUpdates;
    FtpClient m_ftp;
    QTimer TimerAutoRun;

    bool m_shown = false;
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_finished = false;
    bool m_errorFlag = false;
    bool m_countProgress = false;
    QString m_serverVersion;
    qint64 m_size = 0;
    QString m_manualAddress;
    QString m_linkAddress;
    QString m_linkCaption;
};

} // namespace tv
