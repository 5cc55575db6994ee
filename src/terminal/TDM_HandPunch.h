#pragma once
// The terminal session: one channel to one HandPunch terminal at a time,
// opened for the current MachineConnection, and every command sent over it.
// Commands never raise; they return success and leave a result text.

#include "db/MachineConnection.h"
#include "terminal/PunchLogRecords.h"
#include "terminal/ReaderInformation.h"
#include "terminal/RsiLibrary.h"
#include "terminal/TerminalProgress.h"
#include "terminal/TerminalRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tv {

// The pauses of the session, in milliseconds; tests shorten them.
struct TerminalTimings {
    int ReaderPauseMs = 200;  // before addressing the reader
    int PutUserPauseMs = 100; // before sending a user record
    int EnrollPollMs = 100;   // between enrollment status polls
};

class TDM_HandPunch {
public:
    explicit TDM_HandPunch(const RsiLibrary& rsi);
    virtual ~TDM_HandPunch();
    TDM_HandPunch(const TDM_HandPunch&) = delete;
    TDM_HandPunch& operator=(const TDM_HandPunch&) = delete;

    MachineConnection& Connection() { return m_connection; }
    const MachineConnection& Connection() const { return m_connection; }
    int32_t Channel() const { return m_channel; }
    bool Connected() const { return m_connected; }
    // When set, a connect in progress stops at its next checkpoint.
    bool InterruptRequested = false;
    TerminalTimings Timings;

    // Session
    bool HandPunch_ConnectToMachine(QString& resultText, bool& typeValid);
    bool HandPunch_Disconnect();
    virtual void SessionTrace(const QString& text, const QString& caption, bool success, int level);

    // Users ("id" is the user ID as decimal text)
    bool GetUserRecord(const QString& id, QString& templateText, int& authority, int& reject, int& timeZone,
                       QString& resultText);
    bool RemoveUserRecord(const QString& id, QString& resultText);
    // Whether the terminal holds the user; `name` gets the name of his
    // extended record when it has one. False only when the terminal could not
    // be asked.
    bool HoldsUser(const QString& id, bool& holds, QString& name, QString& resultText);
    bool PutUserRecord(const QString& id, const QString& templateText, int timeZone, int reject, int authority,
                       QString& resultText);
    bool GetExtUserRecord(const QString& id, ExtUserRecord& record, QString& resultText);
    bool PutExtUserRecord(const QString& id, const ExtUserRecord& record, QString& resultText);
    bool ClearUserDatabase(QString& resultText);

    // Machine information
    bool GetReaderInfo(ReaderInformation& info, QString& resultText);
    QString GetModelName(const ReaderInfo& record);
    QString GetMemoryName(const ReaderInfo& record);

    // The users the terminal reported when the running (or last) download
    // began; 0 before the first one.
    int DownloadUsersExpected() const { return m_downloadUsersExpected; }
    // The whole user store, bank by bank; `lines` (may be null) receives one
    // UserRecordLine per user.
    bool DownloadUserRecords(QStringList* lines, const DownloadProgressEvent& progress, int& usersRead,
                             int& kilobytesRead, int& recordsPerBank, QString& resultText,
                             QList<qint64>* userIds = nullptr);
    // The IDs of the users the terminal holds, read from its user store.
    bool ReadUserIds(QList<qint64>& userIds, QString& resultText);
    // Remote enrollment at the terminal's own keypad and reader.
    bool EnrollUser(const EnrollProgressEvent& progress, QString& templateText, QString& errorText);

    // Clock, messages, beeper, calibration, function-key menus
    bool SetDateTime(const QDateTime& when, QString& resultText);
    bool AddUserMessage(const QString& id, const QString& message, QString& resultText);
    bool RemoveUserMessage(const QString& id, QString& resultText);
    bool ClearUserMessages(QString& resultText);
    bool Beep(uint8_t first, uint8_t second, QString& resultText);
    bool Calibrate(QString& resultText);
    bool SendFkeyFile(const QString& fileName, QString& resultText);
    bool ClearFkeyMenu(QString& resultText);

    // The transaction log: its information (refused when it claims more
    // entries than a log can hold), one bank of entries from a sequence
    // number on (empty past the newest; reading frees nothing), and freeing
    // the entries up to a sequence number.
    bool ReadPunchLogInfo(PunchLogInfo& info, QString& resultText);
    bool ReadPunchLogBank(uint32_t fromSequence, QList<PunchEntry>& entries, QString& resultText);
    bool AcknowledgePunchLog(uint32_t upToSequence, QString& resultText);

private:
    void Checkpoint();
    bool OpenChannel(QString& resultText, bool& typeValid);
    // The library's concrete reason for the last failure of this thread
    // (refused, timed out, no answer, the device's error, the modem's
    // answer); empty when the library gives none.
    QString LastFailureText() const;
    // The same as " (reason)", to follow a failure text.
    QString FailureReason() const;
    void Trace(const QString& step, const QString& text, bool success);
    // Runs body between rsiEnterIdleMode and rsiResume; a refused idle
    // request runs nothing and never resumes.
    bool IdleBracket(QString& resultText, const std::function<bool()>& body);
    // Runs body, turning an exception into the result text.
    bool Guarded(QString& resultText, const std::function<bool()>& body);
    bool TextToId(const QString& id, UserId& out, QString& resultText);
    bool ReadModel(QString& modelName, QString& resultText);

    const RsiLibrary& m_rsi;
    MachineConnection m_connection;
    int32_t m_channel = 0;
    bool m_connected = false;
    int m_downloadUsersExpected = 0;
};

} // namespace tv
