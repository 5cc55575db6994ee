// The terminal commands on user records, machine information, clock,
// messages, beeper, calibration and function-key menus.
#include "base/WaitProcessingMessages.h"
#include "terminal/TDM_HandPunch.h"
#include "terminal/TemplateText.h"

#include <QFile>

#include <algorithm>

namespace tv {

namespace {

// Shared by GetReaderInfo and ReadModel, so a failed information read gives the same text by
// either way.
const QString UnableToReadInfo = QStringLiteral("Unable to Read the Machine Information!");

// Gate for SendFkeyFile and ClearFkeyMenu. It compares with the exact names GetModelName returns,
// so "HKCR", "HKII", "SPECIAL" and "Unknown" are refused.
bool isFkeyModel(const QString& model)
{
    return model == QLatin1String("HP2K") || model == QLatin1String("HP3K") || model == QLatin1String("HP4K");
}

} // namespace

// Reads one record into a local and passes three checks (library result, existence, matching ID)
// before it writes the caller's values. On false, templateText, authority, reject and timeZone
// keep what they held before the call. RemoveUserRecord uses this method as an existence check,
// and DownloadUserRecords uses it to fetch the full record behind each bank entry.
bool TDM_HandPunch::GetUserRecord(const QString& id, QString& templateText, int& authority, int& reject, int& timeZone,
                                  QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            UserId userId;
            if (!TextToId(id, userId, resultText))
                return false;
            UserRecord record;
            // The library reports success as 0; other values are failures, and FailureReason adds
            // the library's own reason when it has one.
            if (m_rsi.rsiGetUserRecord(m_channel, userId.data(), record.bytes.data()) != 0) {
                resultText = QStringLiteral("Unable to retrieve user record \"%1\" !").arg(id) + FailureReason();
                return false;
            }
            // A call that succeeds can still bring back a record for no user, so the return code
            // alone does not show that the ID is enrolled.
            if (!record.exists()) {
                resultText = QStringLiteral("User ID \"%1\" does not exist!").arg(id);
                return false;
            }
            // A damaged line or terminal may answer with a record that is
            // not the one asked for; it is never taken for this user's.
            if (!std::equal(userId.begin(), userId.end(), record.bytes.begin())) {
                resultText =
                    QStringLiteral("The terminal answered the request for user \"%1\" with another user's record!")
                        .arg(id);
                return false;
            }
            templateText = record.templateText();
            authority = record.authority();
            reject = record.reject();
            timeZone = record.timeZone();
            resultText = QStringLiteral("User ID \"%1\" is ok").arg(id);
            return true;
        });
    });
}

// Unlike GetUserRecord, a missing user is a successful answer here: the method returns true with
// holds false. Callers must look at the return value first, because holds is also false when the
// question failed.
bool TDM_HandPunch::HoldsUser(const QString& id, bool& holds, QString& name, QString& resultText)
{
    // Both outputs are reset before the terminal is asked, so a failed call cannot leave an
    // earlier user's answer in them.
    holds = false;
    name.clear();
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            UserId userId;
            if (!TextToId(id, userId, resultText))
                return false;
            UserRecord record;
            if (m_rsi.rsiGetUserRecord(m_channel, userId.data(), record.bytes.data()) != 0) {
                resultText = QStringLiteral("Unable to retrieve user record \"%1\" !").arg(id);
                return false;
            }
            holds = record.exists();
            ExtUserRecord ext;
            // The extended record is asked for only when the user exists. If that read fails or
            // finds nothing, name stays empty and the call still succeeds, since the name is an
            // extra to the answer.
            if (holds && m_rsi.rsiGetExtUserRecord(m_channel, userId.data(), ext.bytes.data()) == 0 && ext.exists())
                name = ext.name().trimmed();
            resultText.clear();
            return true;
        });
    });
}

// Reads the user first and deletes second, so an unknown ID ends with GetUserRecord's "does not
// exist" text and no delete command is sent. A record that comes back for another user stops the
// deletion in the same way.
bool TDM_HandPunch::RemoveUserRecord(const QString& id, QString& resultText)
{
    return Guarded(resultText, [&] {
        QString templateText;
        int authority = 0, reject = 0, timeZone = 0;
        // The values read are thrown away; only success counts. GetUserRecord opens and closes its
        // own idle bracket before the one below begins, so the two run one after the other and are
        // not nested.
        if (!GetUserRecord(id, templateText, authority, reject, timeZone, resultText))
            return false;
        return IdleBracket(resultText, [&] {
            // The ID is converted again because GetUserRecord does not hand its converted form
            // back.
            UserId userId;
            if (!TextToId(id, userId, resultText))
                return false;
            if (m_rsi.rsiRemoveUserRecord(m_channel, userId.data()) != 0) {
                resultText = QStringLiteral("Unable to remove user record \"%1\" !").arg(id);
                return false;
            }
            resultText = QStringLiteral("User \"%1\" has been deleted.").arg(id);
            return true;
        });
    });
}

// Mind the argument order: timeZone, reject, authority here, but authority, reject, timeZone in
// GetUserRecord and UserRecord::make. All three are int, so the compiler accepts swapped values
// without a word.
bool TDM_HandPunch::PutUserRecord(const QString& id, const QString& templateText, int timeZone, int reject,
                                  int authority, QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            UserId userId;
            if (!TextToId(id, userId, resultText))
                return false;
            uint8_t templateBytes[TemplateSize];
            // The template text is converted before the record is built, so text that does not
            // convert leaves the terminal's record as it was.
            if (!TemplateTextToBytes(templateText, templateBytes, resultText))
                return false;
            const UserRecord record = UserRecord::make(userId, templateBytes, authority, reject, timeZone);
            // The pause comes after the checks, so rejected input costs no waiting, and within the
            // idle bracket, right before the record is sent.
            WaitProcessingMessages(Timings.PutUserPauseMs);
            if (m_rsi.rsiHereIsUserRecord(m_channel, record.bytes.data()) != 0) {
                resultText = QStringLiteral("Unable to update user record \"%1\" !").arg(id);
                return false;
            }
            resultText = QStringLiteral("User record \"%1\" has been updated.").arg(id);
            return true;
        });
    });
}

// Works like GetUserRecord on the extended record, but without comparing the returned ID with the
// one asked for.
bool TDM_HandPunch::GetExtUserRecord(const QString& id, ExtUserRecord& record, QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            UserId userId;
            if (!TextToId(id, userId, resultText))
                return false;
            // Reading into a local keeps the caller's record unchanged until the answer has proved
            // to exist.
            ExtUserRecord read;
            if (m_rsi.rsiGetExtUserRecord(m_channel, userId.data(), read.bytes.data()) != 0) {
                resultText = QStringLiteral("Unable to retrieve user record \"%1\" !").arg(id);
                return false;
            }
            if (!read.exists()) {
                resultText = QStringLiteral("User ID \"%1\" does not exist!").arg(id);
                return false;
            }
            record = read;
            resultText = QStringLiteral("User ID \"%1\" is ok").arg(id);
            return true;
        });
    });
}

// The id argument decides which user is written; the ID inside the given record is overwritten. A
// record read for user 12 can therefore be passed with id "34" and is stored under 34.
bool TDM_HandPunch::PutExtUserRecord(const QString& id, const ExtUserRecord& record, QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            // The ID is set on a copy, because the caller's record is const and must keep its own
            // ID.
            ExtUserRecord copy = record;
            UserId userId;
            if (!TextToId(id, userId, resultText))
                return false;
            copy.setId(userId);
            const int32_t r = m_rsi.rsiHereIsExtUserRecord(m_channel, copy.bytes.data());
            if (r != 0) {
                resultText = QStringLiteral("Unable to update extended user record \"%1\" , Error: ").arg(id)
                             + QString::number(r);
                return false;
            }
            resultText = QStringLiteral("Extended User record \"%1\" has been updated.").arg(id);
            return true;
        });
    });
}

// On success the body writes no text, so callers must go by the return value and not by
// resultText. SetDateTime, Calibrate, SendFkeyFile and ClearFkeyMenu do the same.
bool TDM_HandPunch::ClearUserDatabase(QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            if (m_rsi.rsiClearUserDataBase(m_channel) != 0) {
                resultText = QStringLiteral("Unable to Clear Users Database!");
                return false;
            }
            return true;
        });
    });
}

// Asks the library's model tests in table order and returns the name of the first that answers
// nonzero. The names are more than display text: isFkeyModel, the message commands and
// DataBank::recordSize take them as keys, so a changed spelling here changes which commands are
// allowed and how banks are cut.
QString TDM_HandPunch::GetModelName(const ReaderInfo& record)
{
    using Classify = int32_t (*)(int32_t, rsiReaderInfoWords);
    const std::pair<Classify, const char*> models[] = {
        {m_rsi.rsiModelIsHP2K, "HP2K"}, {m_rsi.rsiModelIsHP3K, "HP3K"}, {m_rsi.rsiModelIsHP4K, "HP4K"},
        {m_rsi.rsiModelIsHKCR, "HKCR"}, {m_rsi.rsiModelIsHKII, "HKII"}, {m_rsi.rsiModelIsSpecial, "SPECIAL"},
    };
    const rsiReaderInfoWords words = record.words();
    // A null entry, meaning a test the library does not offer, is skipped. If no test is left that
    // says yes, the result is "Unknown".
    for (const auto& [classify, name] : models)
        if (classify && classify(m_channel, words) != 0)
            return QLatin1String(name);
    return QStringLiteral("Unknown");
}

// Same search as GetModelName, over the memory sizes; a null test is skipped and no match gives
// "Unknown".
QString TDM_HandPunch::GetMemoryName(const ReaderInfo& record)
{
    using Classify = int32_t (*)(int32_t, rsiReaderInfoWords);
    const std::pair<Classify, const char*> memories[] = {
        {m_rsi.rsiMemoryIs128K, "128K"},
        {m_rsi.rsiMemoryIs256K, "256K"},
        {m_rsi.rsiMemoryIs640K, "640K"},
    };
    const rsiReaderInfoWords words = record.words();
    for (const auto& [classify, name] : memories)
        if (classify && classify(m_channel, words) != 0)
            return QLatin1String(name);
    return QStringLiteral("Unknown");
}

// Takes no idle bracket of its own, so ReadModel can call it from inside the bracket of another
// command. The fields of info are filled only after the read succeeded; a refused read leaves them
// as they were.
bool TDM_HandPunch::GetReaderInfo(ReaderInformation& info, QString& resultText)
{
    return Guarded(resultText, [&] {
        ReaderInfo record;
        if (m_rsi.rsiGetReaderInfo(m_channel, record.bytes.data()) != 0) {
            resultText = UnableToReadInfo;
            return false;
        }
        info.ModelCode = record.modelCode();
        info.MemoryCode = record.memoryCode();
        info.PromDate = record.promDate();
        info.PromName = record.promName();
        info.SerialNumber = record.serialNumber();
        info.Snp = record.snp();
        info.UserCapacity = record.userCapacity();
        info.UsersEnrolled = record.usersEnrolled();
        info.LogCapacity = record.logCapacity();
        info.LogsPresent = record.logsPresent();
        // The offset is terminal time minus local time: with the computer at 12:00:00 and the
        // terminal at 12:00:30 it is 30, and a terminal running behind gives a negative number.
        // When the record holds no usable clock, the field keeps its earlier value, so a fresh
        // ReaderInformation should be passed.
        if (const auto clock = record.clock())
            info.ClockOffsetSeconds = QDateTime::currentDateTime().secsTo(*clock);
        info.ModelName = GetModelName(record);
        info.MemoryName = GetMemoryName(record);
        return true;
    });
}

// Reads the whole reader information to get one name, so each command that checks the model costs
// one more exchange with the terminal. Nothing is cached, which keeps the answer true for
// whichever terminal is on the channel now.
bool TDM_HandPunch::ReadModel(QString& modelName, QString& resultText)
{
    ReaderInformation info;
    if (!GetReaderInfo(info, resultText)) {
        // Replaces whatever text the failure left, also that of an exception caught in
        // GetReaderInfo, with the common one.
        resultText = UnableToReadInfo;
        return false;
    }
    modelName = info.ModelName;
    return true;
}

bool TDM_HandPunch::SetDateTime(const QDateTime& when, QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            const TimeRecord record = TimeRecord::fromDateTime(when);
            const int32_t r = m_rsi.rsiHereIsTime(m_channel, record.bytes.data());
            if (r != 0) {
                resultText = QStringLiteral("Unable to Set Date/Time!. Error Code \"%1\"").arg(r);
                return false;
            }
            return true;
        });
    });
}

// Success needs two things: the library call must return 0, and the answer bytes must not say that
// the message pool is full.
bool TDM_HandPunch::AddUserMessage(const QString& id, const QString& message, QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            UserId userId;
            if (!TextToId(id, userId, resultText))
                return false;
            const UserMessageRecord record = UserMessageRecord::make(userId, message);
            // The terminal's verdict on the message lands here, apart from the return code. It
            // starts zeroed, so bytes the library leaves alone have a known value.
            std::array<uint8_t, MessageResultSize> result{};
            if (m_rsi.rsiAddUserMessage(m_channel, record.bytes.data(), result.data()) != 0) {
                resultText = QStringLiteral("rsiAddUserMessage failed!");
                return false;
            }
            // A full pool is reported although the call itself succeeded; without this test a
            // message that was dropped would be announced as defined.
            if (MessagePoolFull(result.data())) {
                resultText = QStringLiteral("Message pool full! Message was not added.");
                return false;
            }
            resultText = QStringLiteral("User Message has been Defined.");
            return true;
        });
    });
}

// The ID is checked first, since that needs no exchange with the terminal; then the model is read,
// and the removal is sent last.
bool TDM_HandPunch::RemoveUserMessage(const QString& id, QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            UserId userId;
            if (!TextToId(id, userId, resultText))
                return false;
            QString model;
            if (!ReadModel(model, resultText))
                return false;
            // Exact match with the name from GetModelName. An "HP3K" or an "Unknown" terminal is
            // refused here, and its model name ends the text.
            if (model != QLatin1String("HP4K")) {
                resultText =
                    QStringLiteral("Users Messages only supported on HP 4000. Current Machine Model: ") + model;
                return false;
            }
            if (m_rsi.rsiRemoveUserMessage(m_channel, userId.data()) != 0) {
                resultText = QStringLiteral("rsiRemoveUserMessage failed!");
                return false;
            }
            resultText = QStringLiteral("rsiRemoveUserMessage successfull");
            return true;
        });
    });
}

// Same model gate as RemoveUserMessage, but it takes no ID and addresses the messages of the whole
// terminal.
bool TDM_HandPunch::ClearUserMessages(QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            QString model;
            if (!ReadModel(model, resultText))
                return false;
            if (model != QLatin1String("HP4K")) {
                resultText =
                    QStringLiteral("Users Messages only supported on HP 4000. Current Machine Model: ") + model;
                return false;
            }
            if (m_rsi.rsiClearUserMessages(m_channel) != 0) {
                resultText = QStringLiteral("rsiClearUserMessages failed!");
                return false;
            }
            resultText = QStringLiteral("rsiClearUserMessages successfull");
            return true;
        });
    });
}

bool TDM_HandPunch::Beep(uint8_t first, uint8_t second, QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            // The status bytes are not looked at; the query serves as a check that the terminal
            // answers, so a dead line is reported as a status failure before a beep is tried.
            TerminalStatus status;
            if (m_rsi.rsiGetStatus(m_channel, status.bytes.data()) != 0) {
                resultText = QStringLiteral("rsiGetStatus failed!");
                return false;
            }
            if (m_rsi.rsiBeep(m_channel, first, second) != 0) {
                resultText = QStringLiteral("rsiBeep failed!");
                return false;
            }
            resultText = QStringLiteral("rsiBeep successfull.");
            return true;
        });
    });
}

bool TDM_HandPunch::Calibrate(QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            if (m_rsi.rsiCalibrate(m_channel) != 0) {
                resultText = QStringLiteral("Unable to Calibrate Machine!");
                return false;
            }
            return true;
        });
    });
}

// Sends the file only after the model has passed isFkeyModel. The path is not checked here, so a
// file that cannot be loaded shows up as the library's error code in the text.
bool TDM_HandPunch::SendFkeyFile(const QString& fileName, QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            QString model;
            if (!ReadModel(model, resultText))
                return false;
            if (!isFkeyModel(model)) {
                resultText = QStringLiteral("Handpunch model \"%1\" does not support FKey Menu!").arg(model);
                return false;
            }
            // encodeName gives the file name in the system's own encoding. The temporary byte
            // array lives until the end of this full expression, so its pointer is valid for the
            // whole call, but must not be kept beyond it.
            const int32_t r = m_rsi.rsiLoadFkeyFromFile(m_channel, QFile::encodeName(fileName).constData());
            if (r != 0) {
                resultText = QStringLiteral("Unable to Send FKEY File!, Error Code: ") + QString::number(r);
                return false;
            }
            return true;
        });
    });
}

// There is no separate clear call in use: the menu is cleared by sending a prepared block through
// the function-key data call, after the same model gate as SendFkeyFile.
bool TDM_HandPunch::ClearFkeyMenu(QString& resultText)
{
    return Guarded(resultText, [&] {
        return IdleBracket(resultText, [&] {
            QString model;
            if (!ReadModel(model, resultText))
                return false;
            if (!isFkeyModel(model)) {
                resultText = QStringLiteral("Handpunch model \"%1\" does not support FKey Menu!").arg(model);
                return false;
            }
            const auto block = FkeyClearBlock();
            const int32_t r = m_rsi.rsiHereIsFkeyData(m_channel, block.data());
            if (r != 0) {
                resultText = QStringLiteral("Unable to Clear FKEY Menus!, Error Code: ") + QString::number(r);
                return false;
            }
            return true;
        });
    });
}

} // namespace tv
