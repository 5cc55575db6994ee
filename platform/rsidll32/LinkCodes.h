// Command codes, terminal status codes and the model and memory codes of the
// terminal link protocol (docs/link-protocol.md).
#pragma once

#include <cstdint>

namespace tv::link {

// The values travel in the command byte of a frame, and transact() accepts an answer only if it
// repeats the byte of its request. Both ends of the link have to agree on them, so existing values
// must stay. A new command also needs a case in commandName(), or failure texts call it "unknown".
enum Command : uint8_t {
    CmdSelectReader = 0x01,
    CmdEnterIdle = 0x02,
    CmdResume = 0x03,
    CmdGetReaderInfo = 0x10,
    CmdGetStatus = 0x11,
    CmdSetTime = 0x12,
    CmdGetUser = 0x20,
    CmdPutUser = 0x21,
    CmdRemoveUser = 0x22,
    CmdGetExtUser = 0x23,
    CmdPutExtUser = 0x24,
    CmdClearUsers = 0x25,
    CmdGetDataBank = 0x26,
    CmdAddMessage = 0x30,
    CmdRemoveMessage = 0x31,
    CmdClearMessages = 0x32,
    CmdBeep = 0x40,
    CmdCalibrate = 0x41,
    CmdFkeyData = 0x50,
    CmdFkeyFile = 0x51,
    CmdEnroll = 0x60,
    CmdAbort = 0x61,
    CmdGetLastTemplate = 0x62,
    CmdGetLogInfo = 0x70,
    CmdGetLogBank = 0x71,
    CmdAcknowledgeLog = 0x72,
};

// Zero means success. transact() adds any other value to RSI_ERR_TERMINAL, so renumbering would
// also change the codes that its callers get.
enum TerminalStatus : uint16_t {
    StatusOk = 0,
    StatusUnknownCommand = 1,
    StatusBadPayload = 2,
    StatusNotFound = 3,
    StatusStoreFull = 4,
    StatusRefused = 5,
    StatusNotSupported = 6,
    StatusBusy = 7,
    StatusNoTemplate = 8,
};

// The values are explicit, so adding a model does not shift the others. None is zero, so a zeroed
// byte matches no model.
enum ModelCode : uint8_t {
    ModelHP2K = 0x20,
    ModelHP3K = 0x30,
    ModelHP4K = 0x40,
    ModelHKCR = 0x50,
    ModelHKII = 0x60,
    ModelSpecial = 0x70,
};

// The values are plain ordinals, not sizes: 640K is 0x03, and no size can be calculated from them.
enum MemoryCode : uint8_t {
    Memory128K = 0x01,
    Memory256K = 0x02,
    Memory640K = 0x03,
};

// What a terminal status code means, for failure texts.
inline const char* statusText(uint16_t status)
{
    // StatusOk has no case of its own because transact() asks only about refusals; it would give
    // "unknown status".
    switch (status) {
    case StatusUnknownCommand: return "unknown command";
    case StatusBadPayload: return "malformed request";
    case StatusNotFound: return "no such user or message";
    case StatusStoreFull: return "user store full";
    case StatusRefused: return "refused";
    case StatusNotSupported: return "not supported by this model";
    case StatusBusy: return "busy";
    case StatusNoTemplate: return "no enrolled template";
    // A code outside the list is still recognisable in the failure text, since transact() appends
    // the number: "unknown status (status 42)".
    default: return "unknown status";
    }
}

// The name under which a request appears in the emulator's request log.
inline const char* commandName(uint8_t command)
{
    // transact() also puts this name in front of its failure texts. The results are string
    // literals, so they stay valid and nobody has to free them.
    switch (command) {
    case CmdSelectReader: return "rsiSetHandReader";
    case CmdEnterIdle: return "rsiEnterIdleMode";
    case CmdResume: return "rsiResume";
    case CmdGetReaderInfo: return "rsiGetReaderInfo";
    case CmdGetStatus: return "rsiGetStatus";
    case CmdSetTime: return "rsiHereIsTime";
    case CmdGetUser: return "rsiGetUserRecord";
    case CmdPutUser: return "rsiHereIsUserRecord";
    case CmdRemoveUser: return "rsiRemoveUserRecord";
    case CmdGetExtUser: return "rsiGetExtUserRecord";
    case CmdPutExtUser: return "rsiHereIsExtUserRecord";
    case CmdClearUsers: return "rsiClearUserDataBase";
    case CmdGetDataBank: return "rsiGetDataBank";
    case CmdAddMessage: return "rsiAddUserMessage";
    case CmdRemoveMessage: return "rsiRemoveUserMessage";
    case CmdClearMessages: return "rsiClearUserMessages";
    case CmdBeep: return "rsiBeep";
    case CmdCalibrate: return "rsiCalibrate";
    case CmdFkeyData: return "rsiHereIsFkeyData";
    case CmdFkeyFile: return "rsiLoadFkeyFromFile";
    case CmdEnroll: return "rsiEnrollUser";
    case CmdAbort: return "rsiAbortCommand";
    case CmdGetLastTemplate: return "rsiGetLastTemplate";
    case CmdGetLogInfo: return "rsiGetLogInfo";
    case CmdGetLogBank: return "rsiGetLogBank";
    case CmdAcknowledgeLog: return "rsiAcknowledgeLog";
    // Any byte is accepted, so a log can also name a command that is not in the list.
    default: return "unknown";
    }
}

} // namespace tv::link
