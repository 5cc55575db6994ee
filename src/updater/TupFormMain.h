#pragma once
// The updater's window "Online Update": shows what an UpdateRun does (the
// versions and the outcome, the download progress, the status messages) and
// forwards the operator's choices (closing, which cancels a run).

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace tv {

class UpdateRun;

class TupFormMain : public QWidget {
    Q_OBJECT
public:
    // skinFilePath: from the updater's own settings file; the main program's
    // skin named on the command line replaces it.
    TupFormMain(UpdateRun& run, const QString& skinFilePath, QWidget* parent = nullptr);
    ~TupFormMain() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const QString& skinFilePath);
    void FormShow();
    void showStatus(const QString& text);
    void bringToFront();
    void runFinished();

    UpdateRun& m_run;
    QLabel* m_versionLabel = nullptr;  // bsSkinStdLabelCurrent
    QLabel* m_progressLabel = nullptr; // bsSkinStatus
    QLabel* m_linkLabel = nullptr;     // bsSkinLinkLabelWebLink
    QProgressBar* m_gauge = nullptr;   // bsSkinGauge1
    QPushButton* m_button = nullptr;   // ButtonUpdate
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_statusPanel = nullptr; // bsSkinStatusPanelStatus
    bool m_shown = false;
};

} // namespace tv
