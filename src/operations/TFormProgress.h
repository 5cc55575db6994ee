#pragma once
// The batch window: runs one network operation over a list of machines, one
// terminal session after the other, with the result of each machine in its
// row, stop questions between machines and users, and a summary.

#include "operations/OperationKind.h"
#include "operations/TDM_Functions.h"
#include "operations/TNodeLog.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QTreeWidget;

namespace tv {

class TFormProgress : public QDialog {
    Q_OBJECT
public:
    enum Column { ColMachine, ColState, ColResult, ColumnCount };

    explicit TFormProgress(TDM_Functions& functions, QWidget* parent = nullptr);

    // Set before the window is shown.
    OperationKind Operation = opSyncDateTime;
    QStringList MachineList; // machine IDs as decimal texts, in the order to process
    QStringList UserList;    // UserSelectionLines of operations 13-17
    QString DataText;        // function-key file (9) or message text (16)
    int PauseMs = 1000;      // before each machine's work
    bool CloseWhenStopped = true;

    int Total = 0;
    int Errors = 0;
    QString Summary;
    int CurrentRow = -1;
    QList<TNodeLog> Rows;

    bool StopRequested() const { return m_stopRequested; }
    bool Running() const { return m_running; }
    bool Finished() const { return m_finished; }

    // Handlers, public so that tests can drive the window.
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
    void DownloadProgress(int bank, int usersRead, int kilobytesRead, int recordsPerBank, bool& stop);
    void UserProgress(int phase, int sourceMachineId, int userId, const QString& employeeName, int index, int count,
                      bool& stop);

    QGroupBox* bsSkinGroupBoxMain = nullptr;
    QTreeWidget* VSTMachines = nullptr;
    QPushButton* bsSkinButtonClose = nullptr;
    QStatusBar* bsSkinStatusBar1 = nullptr;
    QLabel* bsSkinStatusPanel1 = nullptr;
    QProgressBar* bsSkinGauge1 = nullptr;
    QTimer* TimerStart = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool RunMachineLoop(QString& loopText);
    void RunMachineWork(TNodeLog& row, int machineId, QString& resultText);
    void SetSucceeded(TNodeLog& row, bool ok);
    void RecordUploadedCopy(int userId, int sourceMachineId, int machineId);
    void RefreshRow(int row);
    void RefreshList();
    bool AskStop(const QString& question);
    void CloseWindow();

    TDM_Functions& m_functions;
    bool m_shown = false;
    bool m_running = false;
    bool m_finished = false;
    bool m_stopRequested = false;
    bool m_closing = false;
};

// Shows the batch window modally for `operation` over `machines` and frees
// it when it closes. `startMs` is the delay between showing and starting
// (500 in the program). Always false.
bool RunBatchOperation(TDM_Functions& functions, OperationKind operation, const QStringList& machines,
                       const QStringList& users, const QString& dataText, bool closeWhenStopped, int pauseMs,
                       int startMs);

} // namespace tv
