#pragma once
// One network operation over a list of machines: for each machine in turn the
// terminal session is opened, the operation's per-machine work runs, the
// database follow-ups are recorded, the machine's row gets its result and the
// session is closed. The operator may ask to stop between machines, users and
// banks; the stop questions go through the dialog seam. A view (the batch
// window) shows the rows and texts it signals and forwards the operator's
// clicks.

#include "operations/OperationKind.h"
#include "operations/TNodeLog.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

namespace tv {

class TDM_Functions;

struct BatchRequest {
    OperationKind operation = opSyncDateTime;
    QStringList machines; // machine IDs as decimal texts, in the order to process
    QStringList users;    // UserSelectionLines of operations 13-17
    QString dataText;     // function-key file (9) or message text (16)
    int pauseMs = 1000;   // before each machine's work
};

class BatchRun : public QObject {
    Q_OBJECT
public:
    BatchRun(TDM_Functions& functions, BatchRequest request, QObject* parent = nullptr);
    ~BatchRun() override;

    const BatchRequest& request() const { return m_request; }
    // Why a run is refused while another one holds the terminal session.
    static QString busyText();
    // The summary line of a run: "Done, ..." when it completed, otherwise
    // the text that ended the loop with the counts.
    static QString summaryText(bool completed, const QString& loopText, int total, int errors);
    // The loop's text when the operator (or a signal) ended the run.
    static QString interruptedText();

    // The machines' rows: entries that are not integers or that name no
    // machine are left out without a message; a machine whose row the
    // database could not give (connection refused, server gone) keeps its
    // row, which the run fails with notLoadedText().
    void loadRows();
    static QString notLoadedText(const QString& databaseError);

    // Takes the terminal session for this run, before it starts (the batch
    // window takes it when it opens); false while another run holds it. The
    // session is given back when the run has ended, or with the run.
    bool reserveSession();

    // The machine loop, from the first row to the last; it keeps the program
    // alive by handling pending events and returns when it has ended. While
    // another run holds the terminal session nothing is done: the run ends at
    // once, not completed, with busyText() as its summary.
    void run();

    // The operator's stop: honoured at the next check (between machines, or
    // between users and banks), after a question.
    void requestStop();
    // Ends the run at its next check without asking anything; may be called
    // from another thread.
    void requestEnd();

    const QList<TNodeLog>& rows() const { return m_rows; }
    int currentRow() const { return m_currentRow; }
    int total() const { return m_total; }
    int errors() const { return m_errors; }
    QString summary() const { return m_summary; }
    bool isRunning() const { return m_running; }
    bool isFinished() const { return m_finished; }
    bool stopRequested() const { return m_stopRequested; }

signals:
    void rowsLoaded();
    void rowChanged(int row);
    // The row being worked on; views select it.
    void currentRowChanged(int row);
    void statusTextChanged(const QString& text);
    // Machines done so far; the maximum is the number of rows.
    void machinesDoneChanged(int done);
    // How far the machine being worked on is, 0-100, while a long operation
    // (a backup, an upload of many users) reports it.
    void machineShareChanged(int percent);
    void started();
    // `completed`: every row was processed and no stop is pending.
    void finished(bool completed);

private:
    void releaseSession();
    bool runMachineLoop(QString& loopText);
    void runMachineWork(TNodeLog& row, int machineId, QString& resultText);
    void setSucceeded(TNodeLog& row, bool ok);
    bool askStop(const QString& question);
    bool stopAsked(const QString& question);
    void downloadProgress(int bank, int usersRead, int kilobytesRead, int recordsPerBank, bool& stop);
    void userProgress(int phase, int sourceMachineId, int userId, const QString& employeeName, int index, int count,
                      bool& stop);
    bool mayWrite() const;
    void recordDownloadTime(int machineId);
    void markMachineRowsRemoved(int machineId);
    void markUserRowRemoved(int machineId, int userId);
    void recordUploadedCopy(int userId, int sourceMachineId, int machineId);

    TDM_Functions& m_functions;
    BatchRequest m_request;
    QList<TNodeLog> m_rows;
    int m_currentRow = -1;
    int m_total = 0;
    int m_errors = 0;
    int m_machinesDone = 0;
    QString m_summary;
    std::atomic<bool> m_running = false;
    bool m_finished = false;
    bool m_stopRequested = false;
    std::atomic<bool> m_endRequested = false;
    bool m_holdsSession = false;
    int m_punchesPolled = 0; // new punches of the current machine's poll
};

} // namespace tv
