#include "operations/PunchPoll.h"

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

} // namespace

PunchPollResult PollPunches(TDM_HandPunch& session, const QString& connectionString, int machineId,
                            const QDateTime& now)
{
    PunchPollResult result;
    ReaderInformation reader;
    if (!session.GetReaderInfo(reader, result.text))
        return result;
    // The machine's row follows the terminal, as after the other operations:
    // the information read here while nothing was freed, else read again.
    const auto storeInformation = [&](bool freed) {
        ReaderInformation after = reader;
        QString ignored;
        if (!freed || session.GetReaderInfo(after, ignored))
            StoreMachineInformation(connectionString, machineId, after, now, ignored);
    };
    PunchLogInfo info;
    QList<PunchEntry> entries;
    if (!session.ReadPunchLog(info, entries, result.text)) {
        storeInformation(false);
        return result;
    }
    result.read = int(entries.size());
    // Entries between the one stored last and the oldest present were
    // overwritten by a full log before anyone read them.
    std::optional<qint64> last;
    QString lastError;
    if (LastStoredSequence(connectionString, machineId, reader.SerialNumber, &last, &lastError) && last) {
        const uint32_t gap = info.oldestSequence - uint32_t(*last + 1);
        if (gap > 0 && gap < 0x80000000u)
            result.lost = qint64(gap);
    }

    QList<StoredPunch> punches;
    punches.reserve(entries.size());
    const QString polledAt = now.toString(timeFormat);
    for (const PunchEntry& entry : entries) {
        StoredPunch p;
        p.machineId = machineId;
        p.terminalSerial = reader.SerialNumber;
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
        result.flagged += p.flags != 0 ? 1 : 0;
        punches.append(p);
    }

    QString error;
    if (!StorePunches(connectionString, punches, &result.inserted, &error)) {
        result.text = QStringLiteral("Punches not stored, the terminal keeps them: ") + error;
        storeInformation(false);
        return result;
    }
    if (!entries.isEmpty() && !session.AcknowledgePunchLog(entries.last().sequence, result.text)) {
        result.text =
            QStringLiteral("Punches stored (%1 new), but the terminal keeps them: ").arg(result.inserted) + result.text;
        storeInformation(true);
        return result;
    }
    storeInformation(!entries.isEmpty());
    result.ok = true;
    result.text = QStringLiteral("OK, Punches: %1 new").arg(result.inserted);
    if (result.lost > 0)
        result.text += QStringLiteral(", %1 lost on the terminal (its log was full)").arg(result.lost);
    return result;
}

} // namespace tv
