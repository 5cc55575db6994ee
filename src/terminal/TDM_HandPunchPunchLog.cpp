// Reading and freeing the terminal's transaction log.
#include "terminal/TDM_HandPunch.h"

#include <QCoreApplication>

#include <array>

namespace tv {

namespace {
const QString noLogCalls = QStringLiteral("The terminal library cannot read transaction logs.");
}

bool TDM_HandPunch::ReadPunchLog(PunchLogInfo& info, QList<PunchEntry>& entries, QString& resultText)
{
    return Guarded(resultText, [&] {
        if (!m_rsi.rsiGetLogInfo || !m_rsi.rsiGetLogBank) {
            resultText = noLogCalls;
            return false;
        }
        std::array<uint8_t, RSI_LOG_INFO_SIZE> infoBytes{};
        if (m_rsi.rsiGetLogInfo(m_channel, infoBytes.data()) != 0) {
            resultText = QStringLiteral("Unable to read the transaction log information!") + FailureReason();
            return false;
        }
        info = PunchLogInfo::decode(infoBytes.data());
        QList<PunchEntry> read;
        uint32_t from = info.oldestSequence;
        // A log never holds more than its entries; a terminal that keeps
        // answering beyond them is not followed forever.
        const qint64 bankLimit = qint64(info.present) / RSI_LOG_RECORDS_PER_BANK + 2;
        for (qint64 bank = 0; bank < bankLimit; ++bank) {
            QCoreApplication::processEvents();
            if (InterruptRequested) {
                resultText = QStringLiteral("Interrupted by the operator.");
                return false;
            }
            std::array<uint8_t, RSI_LOG_BANK_SIZE> bytes{};
            int32_t count = 0;
            if (m_rsi.rsiGetLogBank(m_channel, from, bytes.data(), &count) != 0) {
                resultText =
                    QStringLiteral("Unable to read the transaction log from entry %1!").arg(from) + FailureReason();
                return false;
            }
            if (count == 0)
                break;
            const qsizetype before = read.size();
            if (!DecodePunchBank(bytes.data(), count, &read) || read.at(before).sequence != from) {
                resultText = QStringLiteral("The transaction log from entry %1 came back damaged!").arg(from);
                return false;
            }
            from = read.last().sequence + 1;
        }
        entries = read;
        resultText = QStringLiteral("Transaction log read: %1 entries.").arg(read.size());
        return true;
    });
}

bool TDM_HandPunch::AcknowledgePunchLog(uint32_t upToSequence, QString& resultText)
{
    return Guarded(resultText, [&] {
        if (!m_rsi.rsiAcknowledgeLog) {
            resultText = noLogCalls;
            return false;
        }
        if (m_rsi.rsiAcknowledgeLog(m_channel, upToSequence) != 0) {
            resultText = QStringLiteral("Unable to free the transaction log up to entry %1!").arg(upToSequence)
                         + FailureReason();
            return false;
        }
        return true;
    });
}

} // namespace tv
