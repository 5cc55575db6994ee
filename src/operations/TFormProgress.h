#pragma once
// The batch window: shows a BatchRun (one row per machine with its state icon
// and the headline of its result, the selected row's whole result below the
// list, the status text and the gauge) and forwards the operator's
// clicks (stop, close) to it.

#include "operations/OperationKind.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QTreeWidget;

namespace tv {

class BatchRun;
class TDM_Functions;

class TFormProgress : public QDialog {
    Q_OBJECT
public:
    enum Column { ColMachine, ColState, ColResult, ColumnCount };

    explicit TFormProgress(BatchRun& run, QWidget* parent = nullptr);
    ~TFormProgress() override;

    // Whether the window closes by itself after a run that was stopped.
    void setCloseWhenStopped(bool close) { m_closeWhenStopped = close; }
    // As the batch runner opens it: the button "Stop" and disabled until the
    // run starts `startMs` after the window is shown, "Preparing ...", the
    // operation's title as caption.
    void prepareRun(int startMs);

    // Handlers; the tests drive the window through them and its controls.
    void FormCreate();
    void FormShow();
    void TimerStartTimer();
    void bsSkinButtonCloseClick();
    bool FormCloseQuery() const;
    QString VSTMachinesGetText(int row, int column) const;
    // Column ColMachine: 0 (machine) for machine rows; ColState: a
    // TNodeStateImage; -1 for no image.
    int VSTMachinesGetImageIndexEx(int row, int column) const;
    bool VSTMachinesEditing(int row, int column) const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rowsLoaded();
    void refreshRow(int row);
    void selectRow(int row);
    void showDetails();
    void runFinished(bool completed);
    void closeWindow();
    void endRunThenClose();

    BatchRun& m_run;
    QGroupBox* m_groupBox = nullptr; // bsSkinGroupBoxMain
    QTreeWidget* m_list = nullptr;   // VSTMachines
    QPlainTextEdit* m_details = nullptr;
    QPushButton* m_button = nullptr;   // bsSkinButtonClose
    QStatusBar* m_statusBar = nullptr; // bsSkinStatusBar1
    QLabel* m_statusPanel = nullptr;   // bsSkinStatusPanel1
    QProgressBar* m_gauge = nullptr;   // bsSkinGauge1
    QTimer* m_startTimer = nullptr;    // TimerStart
    int m_machinesDone = 0;
    bool m_closeWhenStopped = true;
    bool m_closeRequested = false; // the window closes when the run has ended
    bool m_shown = false;
};

// Shows the batch window modally for `operation` over `machines` and frees
// it when it closes. `startMs` is the delay between showing and starting
// (500 in the program). While another run is going nothing is started and the
// operator is told so. Always false.
bool RunBatchOperation(TDM_Functions& functions, OperationKind operation, const QStringList& machines,
                       const QStringList& users, const QString& dataText, bool closeWhenStopped, int pauseMs,
                       int startMs);

} // namespace tv
