#include "operations/PunchPoll.h"

#include "db/TerminalAddress.h"
#include "db/TransactionStore.h"
#include "operations/MachineInformationStore.h"
#include "terminal/TDM_HandPunch.h"

namespace tv {

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A clock more than a day ahead, or a punch more than a year before the poll,
// is stored as read and flagged for the payroll clerk.
int clockFlags(const QDateTime& punch, const QDateTime& now)
{
    if (punch > now.addDays(1) || punch < now.addYears(-1))
        return PunchClockSuspect;
    return 0;
}

// How far `sequence` lies after `base` in serial-number order; negative
// when it lies before.
qint64 serialDistance(uint32_t base, uint32_t sequence)
{
    const uint32_t distance = sequence - base;
    return distance < 0x80000000u ? qint64(distance) : qint64(distance) - (qint64(1) << 32);
}

StoredPunch storedPunch(const PunchEntry& entry, int machineId, qint64 serial, const QDateTime& now,
                        const QString& polledAt)
{
    StoredPunch p;
    p.machineId = machineId;
    p.terminalSerial = serial;
    p.sequence = entry.sequence;
    p.userId = entry.userId;
    p.kind = entry.kind;
    p.rawRecord = entry.rawHex();
    p.polledAt = polledAt;
    if (!entry.userId)
        p.flags |= PunchUserIdUnreadable;
    if (entry.time) {
        p.punchTime = entry.time->toString(timeFormat);
        p.flags |= clockFlags(*entry.time, now);
    } else {
        p.flags |= PunchTimeImpossible;
    }
    return p;
}

// One poll: where it reads, what it holds of the step in progress, and how
// far the terminal has been freed.
class Poll {
public:
    Poll(TDM_HandPunch& session, const QString& connectionString, int machineId, const QDateTime& now,
         const std::function<bool()>& stopWanted)
        : m_session(session), m_cs(connectionString), m_machineId(machineId), m_now(now), m_stopWanted(stopWanted),
          m_polledAt(now.toString(timeFormat))
    {}

    PunchPollResult run();

private:
    bool storeStep(QString& failure);
    // Stores the step and frees the terminal's entries up to `upTo`.
    bool finishStep(uint32_t upTo, QString& failure);
    bool freeUpTo(uint32_t sequence, QString& failure);
    void keepInformation(bool freed);
    void findSameTerminal();
    // Entries found lost, kept with the next step.
    void noteLoss(qint64 lost);
    QString keptText() const { return QStringLiteral(" Kept: %1 new.").arg(m_result.inserted); }

    TDM_HandPunch& m_session;
    const QString& m_cs;
    int m_machineId;
    QDateTime m_now;
    const std::function<bool()>& m_stopWanted;
    QString m_polledAt;
    ReaderInformation m_reader;
    PunchPollResult m_result;
    QList<StoredPunch> m_step;
    QList<int> m_sameTerminal;
    uint32_t m_lostCounter = 0;
    std::optional<PunchLoss> m_pendingLoss;
    bool m_freedAny = false;
};

PunchPollResult Poll::run()
{
    if (!m_session.GetReaderInfo(m_reader, m_result.text))
        return m_result;
    PunchLogInfo info;
    if (!m_session.ReadPunchLogInfo(info, m_result.text)) {
        keepInformation(false);
        return m_result;
    }
    findSameTerminal();
    // Entries between the one stored last and the oldest present were
    // overwritten by a full log before anyone read them; the terminal counts
    // them too. Entries stored but not freed (the line dropped between the
    // two) are not read again.
    uint32_t from = info.oldestSequence;
    std::optional<qint64> last;
    QString lastError;
    std::optional<uint32_t> storedNotFreed;
    qint64 gap = 0;
    if (LastStoredSequence(m_cs, m_sameTerminal, m_reader.SerialNumber, &last, &lastError) && last) {
        const qint64 ahead = serialDistance(info.oldestSequence, uint32_t(*last + 1));
        if (ahead < 0)
            gap = -ahead;
        else if (ahead > 0 && ahead <= qint64(info.present)) {
            from = uint32_t(*last + 1);
            storedNotFreed = uint32_t(*last);
        }
    }
    std::optional<qint64> counted;
    if (!LastLostCounter(m_cs, m_sameTerminal, m_reader.SerialNumber, &counted, &lastError))
        counted = info.lost; // unknown: the gap alone tells
    // A counter below the one seen last was started anew with the terminal's log.
    const uint32_t counterGrowth = info.lost - uint32_t(counted.value_or(0));
    const qint64 byCounter = counterGrowth < 0x80000000u ? qint64(counterGrowth) : qint64(info.lost);
    m_lostCounter = info.lost;
    noteLoss(std::max(gap, byCounter));
    if (storedNotFreed) {
        QString failure;
        if (!freeUpTo(*storedNotFreed, failure)) {
            m_result.text = failure;
            keepInformation(false);
            return m_result;
        }
    }
    const uint32_t end = info.oldestSequence + info.present;
    uint32_t next = from;
    while (serialDistance(next, end) > 0) {
        if (m_stopWanted && m_stopWanted()) {
            QString failure;
            m_result.text =
                finishStep(next - 1, failure) ? QStringLiteral("Interrupted by the user!") + keptText() : failure;
            keepInformation(m_freedAny);
            return m_result;
        }
        QList<PunchEntry> bank;
        QString readFailure;
        const bool read = m_session.ReadPunchLogBank(next, bank, readFailure);
        if (read && bank.isEmpty())
            break; // freed meanwhile by someone else, or the log was started anew
        const qint64 skipped = read ? serialDistance(next, bank.constFirst().sequence) : 0;
        if (read && skipped < 0) {
            readFailure = QStringLiteral("The transaction log from entry %1 came back damaged!").arg(next);
        } else if (read) {
            // A full log overwrote entries while they were being read.
            m_lostCounter += uint32_t(skipped);
            noteLoss(skipped);
            // Punches taken since the log information was read wait for the next poll.
            for (const PunchEntry& entry : std::as_const(bank)) {
                if (serialDistance(entry.sequence, end) <= 0)
                    break;
                m_step.append(storedPunch(entry, m_machineId, m_reader.SerialNumber, m_now, m_polledAt));
                ++m_result.read;
                next = entry.sequence + 1;
            }
            if (m_step.size() < PunchPollStepEntries && serialDistance(next, end) > 0)
                continue;
            QString failure;
            if (finishStep(next - 1, failure))
                continue;
            m_result.text = failure;
            keepInformation(m_freedAny);
            return m_result;
        }
        // What was read before the failure is kept; the terminal keeps it too
        // until a later poll frees it.
        QString failure;
        m_result.text = storeStep(failure) ? readFailure + keptText() : failure;
        keepInformation(m_freedAny);
        return m_result;
    }
    QString failure;
    if (!finishStep(next - 1, failure)) {
        m_result.text = failure;
        keepInformation(m_freedAny);
        return m_result;
    }
    keepInformation(m_freedAny);
    m_result.ok = true;
    m_result.text = QStringLiteral("OK, Punches: %1 new").arg(m_result.inserted);
    if (m_result.flagged > 0)
        m_result.text += QStringLiteral(", %1 flagged").arg(m_result.flagged);
    if (m_result.lost > 0)
        m_result.text += QStringLiteral(", %1 lost on the terminal (its log was full)").arg(m_result.lost);
    return m_result;
}

// Stores the step's entries (and a loss found) in one transaction and forgets them.
bool Poll::storeStep(QString& failure)
{
    if (m_step.isEmpty() && !m_pendingLoss)
        return true;
    int inserted = 0, flagged = 0;
    QString error;
    if (!StorePunches(m_cs, m_step, &inserted, &error, {m_sameTerminal, m_pendingLoss}, &flagged)) {
        failure = QStringLiteral("Punches not stored, the terminal keeps them: ") + error
                  + (m_result.inserted > 0 ? keptText() : QString());
        m_step.clear();
        return false;
    }
    m_result.inserted += inserted;
    m_result.flagged += flagged;
    m_pendingLoss.reset();
    m_step.clear();
    return true;
}

bool Poll::finishStep(uint32_t upTo, QString& failure)
{
    const bool read = !m_step.isEmpty();
    return storeStep(failure) && (!read || freeUpTo(upTo, failure));
}

void Poll::noteLoss(qint64 lost)
{
    if (lost <= 0)
        return;
    m_result.lost += lost;
    if (!m_pendingLoss)
        m_pendingLoss = PunchLoss{m_machineId, m_reader.SerialNumber, 0, 0, m_polledAt};
    m_pendingLoss->lost += lost;
    m_pendingLoss->lostCounter = m_lostCounter;
}

// The machine rows of this terminal: a punch any of them stored is not stored again.
void Poll::findSameTerminal()
{
    TerminalAddress address;
    QString ignored;
    if (!ReadTerminalAddress(m_cs, m_machineId, &address, &ignored)
        || !MachinesAtAddress(m_cs, address, &m_sameTerminal, &ignored) || !m_sameTerminal.contains(m_machineId))
        m_sameTerminal = {m_machineId};
}

bool Poll::freeUpTo(uint32_t sequence, QString& failure)
{
    QString why;
    if (!m_session.AcknowledgePunchLog(sequence, why)) {
        failure =
            QStringLiteral("Punches stored (%1 new), but the terminal may keep them: ").arg(m_result.inserted) + why;
        return false;
    }
    m_freedAny = true;
    return true;
}

// The machine's row follows the terminal, as after the other operations:
// the information read before anything was freed, else read again.
void Poll::keepInformation(bool freed)
{
    ReaderInformation after = m_reader;
    QString ignored;
    if (!freed || m_session.GetReaderInfo(after, ignored))
        StoreMachineInformation(m_cs, m_machineId, after, m_now, ignored);
}

} // namespace

PunchPollResult PollPunches(TDM_HandPunch& session, const QString& connectionString, int machineId,
                            const QDateTime& now, const std::function<bool()>& stopWanted)
{
    return Poll(session, connectionString, machineId, now, stopWanted).run();
}

} // namespace tv
