#include "operations/ParallelBatchRun.h"

#include "base/AppContext.h"
#include "db/ConnectionPool.h"
#include "db/ConnectionString.h"
#include "db/SqlSession.h"
#include "operations/TDM_Functions.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace tv {

ParallelBatchRun::ParallelBatchRun(const AppContext& context, const RsiLibrary& library, BatchRequest request,
                                   int parallel)
    : m_context(context), m_library(library), m_request(std::move(request)), m_parallel(std::max(1, parallel))
{
    m_outcomes.resize(m_request.machines.size());
}

ParallelBatchRun::~ParallelBatchRun() = default;

void ParallelBatchRun::run()
{
    const int workers = int(std::min<qsizetype>(m_parallel, m_request.machines.size()));
    // Many writers on one SQLite file: with its write-ahead log, readers and
    // the one writer go on together, and a writer waits (the busy time-out)
    // only for another writer's short step instead of for every reader. The
    // mode stays with the file.
    const std::optional<ConnectionTarget> target = ResolveConnectionString(m_context.SystemConnectionString);
    if (workers > 1 && target && target->provider == DatabaseProvider::SQLite && !target->readOnly)
        SqlSession(m_context.SystemConnectionString).execDefinition(QStringLiteral("PRAGMA journal_mode=WAL"));
    {
        std::lock_guard lock(m_mutex);
        m_workersLeft = workers;
    }
    // Joined rather than waited for: a joined thread has also run its
    // thread-local clean-ups (the database driver's and libcrypto's), so
    // nothing of a worker outlives the run.
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([this] { work(); });
    std::unique_lock lock(m_mutex);
    while (m_workersLeft > 0) {
        m_changed.wait_for(lock, std::chrono::milliseconds(50));
        if (!m_end && endWanted) {
            lock.unlock();
            const bool wanted = endWanted();
            lock.lock();
            if (wanted)
                m_end = true;
        }
        if (m_end)
            for (BatchRun* active : std::as_const(m_active))
                active->requestEnd();
    }
    lock.unlock();
    for (std::thread& thread : threads)
        thread.join();
    m_completed = !m_end;
}

void ParallelBatchRun::work()
{
    {
        // One machine's lock connections serve the worker's next machine.
        const OwnConnectionReuse lockConnections;
        TDM_HandPunch session(m_library);
        session.Timings = timings;
        TDM_Functions functions(session, m_context);
        for (;;) {
            qsizetype index = 0;
            {
                std::lock_guard lock(m_mutex);
                if (m_end || m_next >= m_request.machines.size())
                    break;
                index = m_next++;
            }
            BatchRequest one = m_request;
            one.machines = QStringList{m_request.machines.at(index)};
            BatchRun batch(functions, std::move(one));
            batch.loadRows();
            QElapsedTimer clock;
            clock.start();
            MachineOutcome outcome;
            outcome.machineId = m_request.machines.at(index).toInt();
            if (batch.rows().isEmpty()) {
                // Chosen, but gone from the database since: a failure, not a silence.
                outcome.resultText = notInDatabaseText(outcome.machineId);
                outcome.failed = true;
            } else {
                {
                    std::lock_guard lock(m_mutex);
                    if (m_end)
                        break;
                    // Ended by the waiting thread, which asks again until the run has begun.
                    m_active.append(&batch);
                }
                batch.run();
                std::lock_guard lock(m_mutex);
                m_active.removeOne(&batch);
                const TNodeLog& row = batch.rows().constFirst();
                if (row.Pending && m_end)
                    continue; // ended before it began
                outcome.name = row.Caption;
                outcome.resultText = row.Pending ? batch.summary() : row.ResultText;
                outcome.succeeded = row.Succeeded;
                outcome.failed = row.Failed || row.Pending;
            }
            outcome.durationMs = clock.elapsed();
            std::lock_guard lock(m_mutex);
            m_outcomes[index] = outcome;
            if (machineFinished)
                machineFinished(outcome);
        }
    }
    // The thread's database connections go with it.
    ClosePooledConnections();
    std::lock_guard lock(m_mutex);
    --m_workersLeft;
    m_changed.notify_all();
}

QString ParallelBatchRun::notInDatabaseText(int machineId)
{
    return QStringLiteral("Machine %1 is no longer in the database.").arg(machineId);
}

QList<MachineOutcome> ParallelBatchRun::outcomes() const
{
    std::lock_guard lock(m_mutex);
    QList<MachineOutcome> done;
    for (const auto& outcome : m_outcomes)
        if (outcome)
            done.append(*outcome);
    return done;
}

int ParallelBatchRun::total() const
{
    return int(outcomes().size());
}

int ParallelBatchRun::errors() const
{
    const QList<MachineOutcome> done = outcomes();
    return int(std::count_if(done.begin(), done.end(), [](const MachineOutcome& o) { return o.failed; }));
}

QString ParallelBatchRun::summary() const
{
    return BatchRun::summaryText(m_completed, BatchRun::interruptedText(), total(), errors());
}

} // namespace tv
