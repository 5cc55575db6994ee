// Reading and freeing the terminal's transaction log.
#include "terminal/TDM_HandPunch.h"

#include <QLocale>

#include <array>

namespace tv {

namespace {
const QString noLogCalls = QStringLiteral("The terminal library cannot read transaction logs.");
}

// A null function pointer means the library lacks that call. The bank call is required too, though
// it is not used here, so a caller learns before it starts that the entries could not be read.
bool TDM_HandPunch::ReadPunchLogInfo(PunchLogInfo& info, QString& resultText)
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
        // The caller's info is filled before the limit is tested, so after a refusal it holds the
        // claimed numbers and must not be used.
        info = PunchLogInfo::decode(infoBytes.data());
        // A damaged or hostile answer is not followed through billions of entries.
        if (info.present > PunchLogMaxEntries) {
            // A fixed locale groups the digits alike on each computer, such as 1,000,000.
            const QLocale c(QLocale::English);
            resultText = QStringLiteral("The terminal claims %1 entries in its transaction log, more than a log can "
                                        "hold (%2); nothing was read.")
                             .arg(c.toString(qulonglong(info.present)), c.toString(qulonglong(PunchLogMaxEntries)));
            return false;
        }
        return true;
    });
}

// Entries are emptied first, and again after a damaged bank, so false goes with an empty list.
// Since true can also come with none, past the newest entry, check the return value to tell the
// two apart.
bool TDM_HandPunch::ReadPunchLogBank(uint32_t fromSequence, QList<PunchEntry>& entries, QString& resultText)
{
    entries.clear();
    return Guarded(resultText, [&] {
        if (!m_rsi.rsiGetLogBank) {
            resultText = noLogCalls;
            return false;
        }
        // Tested before each request, so a caller walking the log stops between two banks and not
        // within one.
        if (InterruptRequested) {
            resultText = QStringLiteral("Interrupted by the operator.");
            return false;
        }
        std::array<uint8_t, RSI_LOG_BANK_SIZE> bytes{};
        int32_t count = 0;
        if (m_rsi.rsiGetLogBank(m_channel, fromSequence, bytes.data(), &count) != 0) {
            resultText =
                QStringLiteral("Unable to read the transaction log from entry %1!").arg(fromSequence) + FailureReason();
            return false;
        }
        // Decoding may have added entries before it met the damage; they are dropped so that half
        // a bank is not taken for a whole one.
        if (!DecodePunchBank(bytes.data(), count, &entries)) {
            entries.clear();
            resultText = QStringLiteral("The transaction log from entry %1 came back damaged!").arg(fromSequence);
            return false;
        }
        return true;
    });
}

// Frees entries on the terminal, so the caller must have stored those up to upToSequence
// beforehand. On false, treat them as not freed.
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
