/* rsidll32 - HandPunch terminal communication library: channels, reader
 * addressing and every terminal command, as a plain C interface. */
#ifndef RSIDLL32_H
#define RSIDLL32_H

#include <stdint.h>

#if defined(_WIN32)
#define RSI_API __declspec(dllexport)
#else
#define RSI_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Threads: every function may be called from several threads at once.
 * Channels are independent of each other: calls on different channels run in
 * parallel and share no mutable state; calls on one channel are serialised
 * (one request on the line at a time). Closing a channel waits for a call
 * running on it; afterwards every call with that handle gives
 * RSI_ERR_CHANNEL, from any thread. Handles are not reused before 2^31 more
 * channels have been opened. The TV_RSI_* environment variables and the
 * ports file are read at each call: change them only while no call runs. */

/* Record sizes in bytes. */
#define RSI_ID_SIZE 5
#define RSI_USER_RECORD_SIZE 24
#define RSI_EXT_USER_SIZE 92
#define RSI_MESSAGE_SIZE 37
#define RSI_MESSAGE_RESULT_SIZE 100
#define RSI_TIME_SIZE 6
#define RSI_READER_INFO_SIZE 104
#define RSI_STATUS_SIZE 96
#define RSI_LAST_TEMPLATE_SIZE 12
#define RSI_DATA_BANK_SIZE 4096
#define RSI_DATA_BANK_COUNT 128
#define RSI_FKEY_DATA_SIZE 4096
#define RSI_ERROR_TEXT_SIZE 256 /* enough for every failure text */
#define RSI_LOG_INFO_SIZE 16
#define RSI_LOG_RECORD_SIZE 16
#define RSI_LOG_RECORDS_PER_BANK 256
#define RSI_LOG_BANK_SIZE 4096 /* RSI_LOG_RECORDS_PER_BANK records */

/* Kinds of transaction log records (byte 15 of a record). */
#define RSI_PUNCH_IN 0x01
#define RSI_PUNCH_OUT 0x02
#define RSI_PUNCH_DENIED 0x03     /* the hand did not match the ID's template */
#define RSI_PUNCH_UNKNOWN_ID 0x04 /* an ID the terminal does not know */
#define RSI_PUNCH_FKEY 0x10       /* 0x11 ... 0x20: a punch with function key F1 ... F16 */

/* Non-zero results of the library itself. A terminal that refuses a request
 * gives RSI_ERR_TERMINAL plus the terminal's own status code. */
#define RSI_OK 0
#define RSI_ERR_CHANNEL 1  /* no such channel, or the channel is not open */
#define RSI_ERR_ARGUMENT 2 /* an argument is out of range or malformed */
#define RSI_ERR_IO 3       /* the line or connection failed or was closed */
#define RSI_ERR_TIMEOUT 4  /* no complete answer within the time-out */
#define RSI_ERR_PROTOCOL 5 /* corrupt, oversized or unexpected answer */
#define RSI_ERR_READER 6   /* a different reader answered */
#define RSI_ERR_MODEM 7    /* the modem refused a command or the call failed */
#define RSI_ERR_FILE 8     /* a file could not be read */
#define RSI_ERR_TERMINAL 100

/* The 104-byte reader information, passed whole by value to the model and
 * memory classification functions as 26 consecutive 32-bit words. The bytes
 * are those rsiGetReaderInfo wrote (copy them in with memcpy). */
typedef struct rsiReaderInfoWords {
    uint32_t words[26];
} rsiReaderInfoWords;

/* Channels */
RSI_API int32_t rsiInstallChannel(int32_t comIndex);
RSI_API int32_t rsiOpenDirectChannel(int32_t channel, int32_t bitRate);
RSI_API int32_t rsiSetModemInitString(int32_t channel, const char* initString);
RSI_API int32_t rsiOpenModemChannel(int32_t channel, int32_t bitRate, const char* telephone, int32_t mode);
RSI_API int32_t rsiCloseChannel(int32_t channel);
RSI_API int32_t rsiStartupWsock(void);
RSI_API int32_t rsiInitWsock(const char* host, int32_t port);
RSI_API int32_t rsiCloseWsock(int32_t channel);
RSI_API int32_t rsiSetHandReader(int32_t channel, int32_t readerId, int32_t flags);

/* IDs */
RSI_API int32_t rsiTextToID(const char* text, uint8_t* id);

/* Idle mode */
RSI_API int32_t rsiEnterIdleMode(int32_t channel);
RSI_API int32_t rsiResume(int32_t channel);

/* Users */
RSI_API int32_t rsiGetUserRecord(int32_t channel, const uint8_t* id, uint8_t* record);
RSI_API int32_t rsiHereIsUserRecord(int32_t channel, const uint8_t* record);
RSI_API int32_t rsiRemoveUserRecord(int32_t channel, const uint8_t* id);
RSI_API int32_t rsiGetExtUserRecord(int32_t channel, const uint8_t* id, uint8_t* record);
RSI_API int32_t rsiHereIsExtUserRecord(int32_t channel, const uint8_t* record);
RSI_API int32_t rsiClearUserDataBase(int32_t channel);
RSI_API int32_t rsiGetDataBank(int32_t channel, int32_t bank, uint8_t* block);

/* Reader information and classification */
RSI_API int32_t rsiGetReaderInfo(int32_t channel, uint8_t* info);
RSI_API int32_t rsiModelIsHP2K(int32_t channel, rsiReaderInfoWords info);
RSI_API int32_t rsiModelIsHP3K(int32_t channel, rsiReaderInfoWords info);
RSI_API int32_t rsiModelIsHP4K(int32_t channel, rsiReaderInfoWords info);
RSI_API int32_t rsiModelIsHKCR(int32_t channel, rsiReaderInfoWords info);
RSI_API int32_t rsiModelIsHKII(int32_t channel, rsiReaderInfoWords info);
RSI_API int32_t rsiModelIsSpecial(int32_t channel, rsiReaderInfoWords info);
RSI_API int32_t rsiMemoryIs128K(int32_t channel, rsiReaderInfoWords info);
RSI_API int32_t rsiMemoryIs256K(int32_t channel, rsiReaderInfoWords info);
RSI_API int32_t rsiMemoryIs640K(int32_t channel, rsiReaderInfoWords info);

/* Status, clock, enrollment */
RSI_API int32_t rsiGetStatus(int32_t channel, uint8_t* status);
RSI_API int32_t rsiHereIsTime(int32_t channel, const uint8_t* timeRecord);
RSI_API int32_t rsiEnrollUser(int32_t channel, int32_t mode);
RSI_API int32_t rsiAbortCommand(int32_t channel);
RSI_API int32_t rsiGetLastTemplate(int32_t channel, uint8_t* buffer);

/* User messages */
RSI_API int32_t rsiAddUserMessage(int32_t channel, const uint8_t* messageRecord, uint8_t* result);
RSI_API int32_t rsiRemoveUserMessage(int32_t channel, const uint8_t* id);
RSI_API int32_t rsiClearUserMessages(int32_t channel);

/* Beeper, calibration, function-key menus */
RSI_API int32_t rsiBeep(int32_t channel, int32_t count, int32_t length);
RSI_API int32_t rsiCalibrate(int32_t channel);
RSI_API int32_t rsiLoadFkeyFromFile(int32_t channel, const char* fileName);
RSI_API int32_t rsiHereIsFkeyData(int32_t channel, const uint8_t* block);

/* Transaction log (this library's own addition to the vendor's set).
 * The terminal keeps its punches in a log of dlogCap entries (reader
 * information byte 48) numbered by consecutive 32-bit sequence numbers, which
 * wrap from 0xFFFFFFFF to 0 and are compared in serial-number order. A full
 * log overwrites its oldest entry and counts it as lost.
 * rsiGetLogInfo fills RSI_LOG_INFO_SIZE bytes: 0 the oldest entry's sequence
 * number (the next punch's when the log is empty), 4 entries present (32-bit),
 * 8 entries lost by overwriting since the log was made (32-bit, wraps), 12
 * the capacity (16-bit), 14 zero.
 * rsiGetLogBank reads the entries from fromSequence on (from the oldest when
 * fromSequence lies before it), at most RSI_LOG_RECORDS_PER_BANK, into the
 * RSI_LOG_BANK_SIZE-byte bank; *count gets how many (0 when fromSequence lies
 * after the newest entry), the rest of the bank is 0xFF. A record
 * (RSI_LOG_RECORD_SIZE bytes): 0 sequence number (32-bit), 4 user ID (5 bytes
 * as rsiTextToID makes it), 9 time as the terminal's clock had it (second,
 * minute, hour, day, month, year in century, exactly as stored, even an
 * impossible date), 15 kind (RSI_PUNCH_*). The k-th record has sequence number
 * first + k. Reading frees nothing.
 * rsiAcknowledgeLog frees the entries up to and including upToSequence;
 * entries freed already are no error, a sequence number after the newest
 * entry is refused (RSI_ERR_TERMINAL + 2) and frees nothing. */
RSI_API int32_t rsiGetLogInfo(int32_t channel, uint8_t* info);
RSI_API int32_t rsiGetLogBank(int32_t channel, uint32_t fromSequence, uint8_t* bank, int32_t* count);
RSI_API int32_t rsiAcknowledgeLog(int32_t channel, uint32_t upToSequence);

/* Failure reasons (this library's own addition to the vendor's set).
 * Every call that fails notes why, in English, for the channel it was made on
 * and for the calling thread: for TCP the host and port and whether the
 * connection was refused, timed out or the host not resolvable; for a serial
 * line the device and the system's error text; for a modem its answer (BUSY,
 * NO CARRIER, NO DIALTONE, ...); for a terminal that does not answer
 * "no answer within N s". A successful call leaves the texts alone, like
 * errno. rsiGetLastErrorText copies the text, cut to size - 1 bytes and
 * always zero-terminated, into buffer: with channel 0 the calling thread's
 * last failure (the only one for rsiInitWsock and rsiInstallChannel, which
 * give no channel when they fail; it survives the channel's close), else that
 * open channel's. Result: 0, RSI_ERR_ARGUMENT (no buffer, size < 1) or
 * RSI_ERR_CHANNEL (no such open channel; buffer gets ""). An empty text means
 * nothing has failed. */
RSI_API int32_t rsiGetLastErrorText(int32_t channel, char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

/* Every exported function as X(result, name, parameter list), for programs
 * that bind the library at run time. */
#define RSIDLL32_FUNCTIONS(X)                                                                                          \
    X(int32_t, rsiInstallChannel, (int32_t))                                                                           \
    X(int32_t, rsiOpenDirectChannel, (int32_t, int32_t))                                                               \
    X(int32_t, rsiSetModemInitString, (int32_t, const char*))                                                          \
    X(int32_t, rsiOpenModemChannel, (int32_t, int32_t, const char*, int32_t))                                          \
    X(int32_t, rsiCloseChannel, (int32_t))                                                                             \
    X(int32_t, rsiStartupWsock, (void))                                                                                \
    X(int32_t, rsiInitWsock, (const char*, int32_t))                                                                   \
    X(int32_t, rsiCloseWsock, (int32_t))                                                                               \
    X(int32_t, rsiSetHandReader, (int32_t, int32_t, int32_t))                                                          \
    X(int32_t, rsiTextToID, (const char*, uint8_t*))                                                                   \
    X(int32_t, rsiEnterIdleMode, (int32_t))                                                                            \
    X(int32_t, rsiResume, (int32_t))                                                                                   \
    X(int32_t, rsiGetUserRecord, (int32_t, const uint8_t*, uint8_t*))                                                  \
    X(int32_t, rsiHereIsUserRecord, (int32_t, const uint8_t*))                                                         \
    X(int32_t, rsiRemoveUserRecord, (int32_t, const uint8_t*))                                                         \
    X(int32_t, rsiGetExtUserRecord, (int32_t, const uint8_t*, uint8_t*))                                               \
    X(int32_t, rsiHereIsExtUserRecord, (int32_t, const uint8_t*))                                                      \
    X(int32_t, rsiClearUserDataBase, (int32_t))                                                                        \
    X(int32_t, rsiGetDataBank, (int32_t, int32_t, uint8_t*))                                                           \
    X(int32_t, rsiGetReaderInfo, (int32_t, uint8_t*))                                                                  \
    X(int32_t, rsiModelIsHP2K, (int32_t, rsiReaderInfoWords))                                                          \
    X(int32_t, rsiModelIsHP3K, (int32_t, rsiReaderInfoWords))                                                          \
    X(int32_t, rsiModelIsHP4K, (int32_t, rsiReaderInfoWords))                                                          \
    X(int32_t, rsiModelIsHKCR, (int32_t, rsiReaderInfoWords))                                                          \
    X(int32_t, rsiModelIsHKII, (int32_t, rsiReaderInfoWords))                                                          \
    X(int32_t, rsiModelIsSpecial, (int32_t, rsiReaderInfoWords))                                                       \
    X(int32_t, rsiMemoryIs128K, (int32_t, rsiReaderInfoWords))                                                         \
    X(int32_t, rsiMemoryIs256K, (int32_t, rsiReaderInfoWords))                                                         \
    X(int32_t, rsiMemoryIs640K, (int32_t, rsiReaderInfoWords))                                                         \
    X(int32_t, rsiGetStatus, (int32_t, uint8_t*))                                                                      \
    X(int32_t, rsiHereIsTime, (int32_t, const uint8_t*))                                                               \
    X(int32_t, rsiEnrollUser, (int32_t, int32_t))                                                                      \
    X(int32_t, rsiAbortCommand, (int32_t))                                                                             \
    X(int32_t, rsiGetLastTemplate, (int32_t, uint8_t*))                                                                \
    X(int32_t, rsiAddUserMessage, (int32_t, const uint8_t*, uint8_t*))                                                 \
    X(int32_t, rsiRemoveUserMessage, (int32_t, const uint8_t*))                                                        \
    X(int32_t, rsiClearUserMessages, (int32_t))                                                                        \
    X(int32_t, rsiBeep, (int32_t, int32_t, int32_t))                                                                   \
    X(int32_t, rsiCalibrate, (int32_t))                                                                                \
    X(int32_t, rsiLoadFkeyFromFile, (int32_t, const char*))                                                            \
    X(int32_t, rsiHereIsFkeyData, (int32_t, const uint8_t*))

/* The functions this library adds to the vendor's set, as above; a program
 * that may also run with the vendor's library binds them optionally. */
#define RSIDLL32_EXTENSION_FUNCTIONS(X)                                                                                \
    X(int32_t, rsiGetLogInfo, (int32_t, uint8_t*))                                                                     \
    X(int32_t, rsiGetLogBank, (int32_t, uint32_t, uint8_t*, int32_t*))                                                 \
    X(int32_t, rsiAcknowledgeLog, (int32_t, uint32_t))                                                                 \
    X(int32_t, rsiGetLastErrorText, (int32_t, char*, int32_t))

#endif
