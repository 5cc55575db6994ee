#pragma once
// One network operation over many machines with up to N of them worked at the
// same time. Every worker has its own terminal session (its own channel of the
// terminal library) and its own database connection, and works its machines
// one after the other through the batch run's per-machine work, so the
// follow-ups and the busy rule are the desk's. A slow or dead terminal holds
// up only its own worker.

#include "operations/BatchRun.h"
#include "terminal/TDM_HandPunch.h"

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace tv {

struct AppContext;
struct RsiLibrary;

struct MachineOutcome {
    int machineId = 0;
    QString name;
    QString resultText;
    bool succeeded = false;
    bool failed = false;
    qint64 durationMs = 0;
};

class ParallelBatchRun {
public:
    ParallelBatchRun(const AppContext& context, const RsiLibrary& library, BatchRequest request, int parallel);
    ~ParallelBatchRun();
    ParallelBatchRun(const ParallelBatchRun&) = delete;
    ParallelBatchRun& operator=(const ParallelBatchRun&) = delete;

    // The pauses of every worker's terminal session.
    TerminalTimings timings;
    // Called as each machine ends, one call at a time, on a worker's thread.
    std::function<void(const MachineOutcome&)> machineFinished;
    // Asked on the calling thread about every 50 ms while the run goes on:
    // true starts no further machine and ends the ones in progress at their
    // next check, with the terminals resumed and the sessions closed.
    std::function<bool()> endWanted;

    // Works every machine of the request and returns when all are done or
    // the run was ended. Every machine started ends with an outcome: one
    // whose row could not be read, or that is no longer in the database,
    // fails with the reason.
    void run();
    static QString notInDatabaseText(int machineId);

    // The machines that were started, in the order of the request.
    QList<MachineOutcome> outcomes() const;
    int total() const;
    int errors() const;
    bool completed() const { return m_completed; }
    QString summary() const;

private:
    void work();

    const AppContext& m_context;
    const RsiLibrary& m_library;
    BatchRequest m_request;
    int m_parallel = 1;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qsizetype m_next = 0;
    int m_workersLeft = 0;
    QList<BatchRun*> m_active;
    QList<std::optional<MachineOutcome>> m_outcomes;
    std::atomic<bool> m_end = false;
    bool m_completed = false;
};

} // namespace tv
