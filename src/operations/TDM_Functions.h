#pragma once
// The per-machine operations: each combines terminal commands on the open
// session into one job, keeps the machine's row up to date and returns a
// success flag with one result text. They never open or close the session.

#include "operations/UserSelectionLine.h"
#include "terminal/TerminalProgress.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tv {

struct AppContext;
class TDM_HandPunch;

class TDM_Functions {
public:
    // The employee name of a user ID's decimal text; empty when unknown.
    using NameLookup = std::function<QString(const QString& userId)>;

    TDM_Functions(TDM_HandPunch& session, const AppContext& context, NameLookup lookupEmployeeName = {});
    TDM_Functions(const TDM_Functions&) = delete;
    TDM_Functions& operator=(const TDM_Functions&) = delete;

    TDM_HandPunch& Session() { return m_session; }
    const AppContext& Context() const { return m_context; }
    void SetNameLookup(NameLookup lookupEmployeeName) { m_lookupName = std::move(lookupEmployeeName); }
    QString LookupEmployeeName(int userId) const;

    // One run over the terminals at a time: a batch run holds the session
    // from its start until it has ended; a second one is refused.
    bool RunInProgress() const { return m_runInProgress; }
    bool BeginRun();
    void EndRun() { m_runInProgress = false; }

    // Around every machine: load its connection and connect (never through a
    // session connected to another machine); disconnect.
    bool OpenMachineSession(int machineId, QString& resultText);
    void CloseMachineSession();

    bool TestMachineConnection(int machineId, bool beep, QString& resultText);
    bool SyncDateTime(int machineId, QString& resultText);
    bool UpdateMachineInformation(int machineId, uint16_t& logsPresent, uint16_t& logCapacity, uint16_t& usersEnrolled,
                                  uint16_t& userCapacity, QString& resultText);
    bool ClearAllUsers(int machineId, QString& resultText);
    bool ClearAllUserMessages(int machineId, QString& resultText);
    bool BackupAllTemplates(int machineId, const DownloadProgressEvent& progress, QString& resultText);
    bool CalibrateMachine(int machineId, QString& resultText);
    bool SendFkeyMenuFile(int machineId, const QString& fileName, QString& resultText);
    bool ClearFkeyMenus(int machineId, QString& resultText);

    bool UploadSelectedTemplates(int machineId, const QStringList& lines, const UserProgressEvent& progress,
                                 QString& resultText);
    bool RemoveSelectedTemplates(int machineId, const QStringList& lines, const UserProgressEvent& progress,
                                 int& failures, QString& resultText);
    bool RegisterEmployeeMessages(int machineId, const QStringList& lines, const UserProgressEvent& progress,
                                  int& failures, const QString& message, QString& resultText);
    bool RemoveEmployeeMessages(int machineId, const QStringList& lines, const UserProgressEvent& progress,
                                int& failures, QString& resultText);
    bool UploadSelectedNames(int machineId, const QStringList& lines, const UserProgressEvent& progress, int& failures,
                             QString& resultText);

    // The backup copy to upload: the machine's copy, or the newest from any
    // machine when `sourceMachineId` is below 1.
    static bool FindSourceTemplate(const QString& connectionString, int userId, int sourceMachineId,
                                   QString& templateText, int& authority, int& reject, int& timeZone,
                                   QString& errorText);

    // The storing step of the backup: the downloaded UserRecordLines become
    // the machine's Templates rows (edited when the user has one, appended
    // otherwise) in one transaction. Every line is read before anything is
    // written; on any failure no row is changed.
    static bool StoreBackupLines(const QString& connectionString, int machineId, const QStringList& lines,
                                 QString& errorText);

private:
    // The refresh that follows a step; its outcome does not count.
    void RefreshMachineInformation(int machineId);
    bool ReadAndStoreInformation(int machineId, uint16_t& logsPresent, uint16_t& logCapacity, uint16_t& usersEnrolled,
                                 uint16_t& userCapacity, bool& countersRead, QString& resultText);
    // The per-user part of an operation: `act` runs the commands for one
    // user and may name him (`name`); false ends the loop as failed with the
    // result text it left.
    struct PerUserAction {
        std::function<bool(const UserSelectionLine& user, QString& name, QString& resultText)> act;
        bool reportAfterAct = false; // the event (phase 0) follows the commands, with the name they found
        bool reportDone = false;     // phase 1 after the commands
    };
    // The loop over the selection lines: pending messages, the line split,
    // the progress event and its stop flag, the action. False when a line
    // does not convert, the operator stopped or the action failed.
    bool ForEachSelectedUser(const QStringList& lines, const UserProgressEvent& progress, const PerUserAction& action,
                             QString& resultText);
    enum class MessageAction { Register, Remove };
    bool UserMessages(MessageAction action, int machineId, const QStringList& lines, const UserProgressEvent& progress,
                      int& failures, const QString& message, QString& resultText);

    TDM_HandPunch& m_session;
    const AppContext& m_context;
    NameLookup m_lookupName;
    bool m_runInProgress = false;
};

} // namespace tv
