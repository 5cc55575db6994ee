// The user-store download and remote enrollment: the two long commands that
// report progress and keep the user interface alive.
#include "base/WaitProcessingMessages.h"
#include "terminal/TDM_HandPunch.h"
#include "terminal/UserRecordLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tv {

namespace {

// Used only for the progress report in EnrollUser. It is not sent to the terminal, and the polling
// loop does not stop on it.
constexpr int EnrollTotalMs = 20000;

const QString Interrupted = QStringLiteral("Interrupted by the user!");

} // namespace

// Reads the reader information, then walks the banks until an end mark, the last bank, a stop
// request or a failure. The counts are kept in locals and copied out after Guarded, so usersRead
// and kilobytesRead are right for the part done even on false. recordsPerBank is set only once the
// reader information has been read.
bool TDM_HandPunch::DownloadUserRecords(QStringList* lines, const DownloadProgressEvent& progress, int& usersRead,
                                        int& kilobytesRead, int& recordsPerBank, QString& resultText,
                                        QList<qint64>* userIds)
{
    int users = 0;
    int kilobytes = 0;
    const bool ok = Guarded(resultText, [&] {
        ReaderInformation info;
        if (!GetReaderInfo(info, resultText)) {
            resultText = QStringLiteral("Unable to Read the Machine Information!");
            return false;
        }
        m_downloadUsersExpected = info.UsersEnrolled;
        const int recordSize = DataBank::recordSize(info.ModelName);
        // The record size depends on the model. Integer division drops a remainder too short for a
        // whole record, so the slot loop stays within the block.
        const int perBank = DataBankSize / recordSize;
        recordsPerBank = perBank;
        // The lists are emptied only now, so a failed information read leaves their old contents
        // in place.
        if (lines)
            lines->clear();
        if (userIds)
            userIds->clear();

        // True when the progress callback asks to stop.
        auto stopRequested = [&](int bank) {
            bool stop = false;
            if (progress)
                progress(bank, users, kilobytes, perBank, stop);
            return stop;
        };

        return IdleBracket(resultText, [&] {
            std::array<uint8_t, DataBankSize> block;
            for (int bank = 0; bank < DataBankCount; ++bank) {
                if (stopRequested(bank)) {
                    resultText = Interrupted;
                    return false;
                }
                if (m_rsi.rsiGetDataBank(m_channel, bank, block.data()) != 0) {
                    resultText = QStringLiteral("Unable to retrieve Data Bank \"%1\"!").arg(bank);
                    return false;
                }
                // An end mark at the very start means the users ended exactly with the bank
                // before. This bank adds nothing to the counts, and the download is a success.
                if (block[0] == DataBank::EndMark)
                    return true;
                // Counted per bank read, not per record: if the third bank ends after two users,
                // the total is still 12.
                kilobytes += 4;
                for (int slot = 0; slot < perBank; ++slot) {
                    // Pending events run before each record, so a click on a stop button can take
                    // effect at the check below.
                    QCoreApplication::processEvents();
                    const uint8_t* record = block.data() + slot * recordSize;
                    if (record[0] == DataBank::EndMark)
                        return true;
                    if (stopRequested(bank)) {
                        resultText = Interrupted;
                        return false;
                    }
                    const QString hex = DataBank::hexText(record, recordSize);
                    // Counted before the full record is fetched, so a user whose fetch then fails
                    // is included in usersRead.
                    ++users;
                    const QString id = hex.left(2 * UserIdSize);
                    if (userIds)
                        userIds->append(id.toLongLong()); // BCD: the hexadecimal digits are the decimal ID
                    // Without lines the bank itself is enough, which saves one terminal request
                    // per user; ReadUserIds relies on this.
                    if (!lines)
                        continue;
                    QString templateText;
                    int authority = 0, reject = 0, timeZone = 0;
                    // One unreadable user ends the whole download. Lines added before it stay in
                    // the list, and the text names the raw bank record instead of GetUserRecord's
                    // reason.
                    if (!GetUserRecord(id, templateText, authority, reject, timeZone, resultText)) {
                        resultText = QStringLiteral("Error Getting User Record of Data \"%1\"!").arg(hex);
                        return false;
                    }
                    lines->append(UserRecordLine::Format(id, templateText, authority, reject, timeZone));
                }
                if (stopRequested(bank)) {
                    resultText = Interrupted;
                    return false;
                }
            }
            // Every bank was full: the store ends with the last bank.
            return true;
        });
    });
    usersRead = users;
    kilobytesRead = kilobytes;
    return ok;
}

// Passing no lines avoids the per-user reads, and the empty progress callback means there is no
// way to stop it midway. On false, userIds may hold the IDs read so far.
bool TDM_HandPunch::ReadUserIds(QList<qint64>& userIds, QString& resultText)
{
    int users = 0, kilobytes = 0, perBank = 0;
    return DownloadUserRecords(nullptr, {}, users, kilobytes, perBank, resultText, &userIds);
}

// Starts enrollment, polls the status until it says finished or failed, then fetches the template.
// templateText is emptied first, so it does not carry an earlier template after a failure or a
// cancel.
bool TDM_HandPunch::EnrollUser(const EnrollProgressEvent& progress, QString& templateText, QString& errorText)
{
    templateText.clear();
    return Guarded(errorText, [&] {
        const int32_t started = m_rsi.rsiEnrollUser(m_channel, 0);
        if (started != 0) {
            errorText = QStringLiteral("Enrollment Failed, Error Code: ") + QString::number(started);
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        TerminalStatus status;
        // Neither finished nor failed may be set before the first poll, or the loop would be
        // skipped.
        status.clearFlags();
        while (!status.finished() && !status.failed()) {
            const int32_t r = m_rsi.rsiGetStatus(m_channel, status.bytes.data());
            if (progress) {
                bool cancel = false;
                // The second value is the time left: 15000 after 5 seconds, and below zero once 20
                // seconds have passed, so a progress bar must clamp it. The callback also runs
                // after a failed poll, with true as its third value, before the method gives up.
                progress(EnrollTotalMs, int(EnrollTotalMs - clock.elapsed()), r != 0, cancel);
                // The terminal is told to abort, or it would go on waiting for a hand. The text is
                // left empty here, while the failures in this method each set one.
                if (cancel) {
                    m_rsi.rsiAbortCommand(m_channel);
                    errorText.clear();
                    return false;
                }
            }
            WaitProcessingMessages(r == 0 ? Timings.EnrollPollMs : 0);
            if (r != 0) {
                errorText = QStringLiteral("rsiGetStatus failed!");
                return false;
            }
        }
        if (status.failed()) {
            errorText = QStringLiteral("Remote Enrollment failed! Timeout or Cancelled by the Remote.");
            return false;
        }
        // Fetched only after the status says finished, because the call names no user and simply
        // returns the last template.
        std::array<uint8_t, LastTemplateSize> buffer{};
        const int32_t r = m_rsi.rsiGetLastTemplate(m_channel, buffer.data());
        if (r != 0) {
            errorText = QStringLiteral("Getting Enrolled Template Failed, Error Code: ") + QString::number(r);
            return false;
        }
        templateText = LastTemplateText(buffer);
        return true;
    });
}

} // namespace tv
