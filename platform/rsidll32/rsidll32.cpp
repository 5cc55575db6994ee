// The exported rsi* functions: argument checks, the channel table and one
// link request per call.
#include "rsidll32.h"

#include "ChannelTable.h"
#include "FailureText.h"
#include "LineIo.h"
#include "LinkCodes.h"
#include "LinkSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using tv::rsi::ChannelTable;
using tv::rsi::LinkChannel;
using tv::rsi::noteThreadFailure;
namespace proto = tv::link;

namespace {

// Notes the failure under the calling thread, since there is no channel object to hold the text,
// and yields RSI_ERR_CHANNEL. An unknown handle and one already closed end up here alike.
int32_t noChannel(int32_t channel)
{
    return noteThreadFailure(RSI_ERR_CHANNEL, "no open channel " + std::to_string(channel));
}

// The exported functions call this before they look up the handle, so a bad argument is reported
// ahead of a bad channel and nothing goes out on the line.
int32_t badArgument(const char* what)
{
    return noteThreadFailure(RSI_ERR_ARGUMENT, std::string("invalid argument: ") + what);
}

// The channel of a handle, or null with the failure noted.
std::shared_ptr<LinkChannel> channelOf(int32_t channel)
{
    // The shared pointer keeps the channel object alive for the caller even when another thread
    // takes it out of the table meanwhile.
    auto ch = ChannelTable::instance().find(channel);
    if (!ch)
        noChannel(channel);
    return ch;
}

// One request on the channel; copies an answer of answerSize bytes to out.
int32_t request(int32_t channel, uint8_t command, std::vector<uint8_t> payload = {}, uint8_t* out = nullptr,
                std::size_t answerSize = 0)
{
    auto ch = channelOf(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    // Held for the whole exchange, so one request and its answer finish before the next begins on
    // this channel. The lock is declared after ch and so is released before the last reference to
    // the mutex's owner can go away.
    std::lock_guard lock(ch->mutex());
    std::vector<uint8_t> answer;
    // The expected size is given as both the lower and the upper limit, so just an answer of
    // exactly answerSize bytes passes. With answerSize 0 the command expects no data back.
    const int32_t r = ch->transact(command, payload, &answer, answerSize, answerSize);
    // The caller's buffer is written on success only; after a failure it still holds what it held
    // before.
    if (r == RSI_OK && out && answerSize > 0)
        std::memcpy(out, answer.data(), answerSize);
    return r;
}

// Copies n bytes from the caller's memory without any check, so p must be non-null and point to at
// least n readable bytes; the exported functions test for null first.
std::vector<uint8_t> bytes(const uint8_t* p, std::size_t n)
{
    return std::vector<uint8_t>(p, p + n);
}

// The bytes of a function-key file: a regular file (a link to one is
// followed) of 1 ... RSI_FKEY_DATA_SIZE bytes. Anything else (a FIFO, a
// device, a directory) is refused before it is opened, and the opened file
// must still be that regular file, so nothing can make the call wait.
int32_t readFkeyFile(const char* path, std::vector<uint8_t>* data)
{
    const std::string name = path;
    auto refuse = [&](const std::string& why) { return noteThreadFailure(RSI_ERR_FILE, name + ": " + why); };
    struct stat before {};
    if (::stat(path, &before) != 0)
        return refuse(tv::rsi::systemErrorText(errno));
    if (!S_ISREG(before.st_mode))
        return refuse("not a regular file");
    if (before.st_size < 1 || before.st_size > RSI_FKEY_DATA_SIZE)
        return refuse("a function-key file holds 1 to 4096 bytes");
    // O_NONBLOCK keeps the open from waiting should the path have become a FIFO since the stat,
    // and O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(tv::rsi::systemErrorText(errno));
    struct stat opened {};
    // Device and inode together identify the file, so a path that was switched to another file
    // between stat and open is caught. The loop below is then skipped and the call ends in the
    // refusal at the bottom.
    bool ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == before.st_dev
              && opened.st_ino == before.st_ino;
    // One byte more than allowed tells a file that grew since the check.
    data->resize(RSI_FKEY_DATA_SIZE + 1);
    std::size_t got = 0;
    // A read may deliver fewer bytes than asked for, so reading goes on until end of file, an
    // error or a full buffer. An interrupted read is simply repeated.
    while (ok && got < data->size()) {
        const ssize_t n = ::read(fd, data->data() + got, data->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    // Trims the buffer to what was read. A file that grew to 5000 bytes gives got = 4097 and is
    // refused; one truncated to nothing gives got = 0 and is refused as well.
    data->resize(got);
    if (!ok || got < 1 || got > RSI_FKEY_DATA_SIZE)
        return refuse("changed while it was read");
    return RSI_OK;
}

// Takes the lowest 8 bits of the first word, which on a little-endian host is byte 0 of the
// information block. A first word of 0x00000203 gives model code 0x03 and, in memoryCode, 0x02.
uint8_t modelCode(const rsiReaderInfoWords& info)
{
    return uint8_t(info.words[0] & 0xFF);
}
uint8_t memoryCode(const rsiReaderInfoWords& info)
{
    return uint8_t((info.words[0] >> 8) & 0xFF);
}

} // namespace

extern "C" {

// Reserves a COM port and returns its channel handle, or 0 on failure, so the result is not an
// RSI_ERR_* code. comIndex counts from zero: 0 stands for COM1. The line itself is opened later,
// by rsiOpenDirectChannel or rsiOpenModemChannel.
int32_t rsiInstallChannel(int32_t comIndex)
{
    const std::string path = tv::rsi::LinkSettings::serialDevicePath(comIndex);
    if (path.empty())
        return noteThreadFailure(0, "COM " + std::to_string(comIndex + 1) + " does not exist (COM 1 to COM 8)");
    const std::string where = "COM" + std::to_string(comIndex + 1) + " (" + path + ")";
    // Tests the permissions without opening the device, so a missing or forbidden device is
    // reported here and not first at the open call.
    if (::access(path.c_str(), R_OK | W_OK) != 0)
        return noteThreadFailure(0, where + ": " + tv::rsi::systemErrorText(errno));
    // Whether the line gets a modem is known only when it is opened.
    const int32_t handle = ChannelTable::instance().add(
        std::make_shared<LinkChannel>(LinkChannel::Kind::Direct, comIndex, path, where), comIndex);
    // The table refuses a second channel for the same comIndex by giving 0, which keeps two
    // channels from talking over one serial line.
    if (!handle)
        return noteThreadFailure(0, where + " is already open on another channel");
    return handle;
}

int32_t rsiOpenDirectChannel(int32_t channel, int32_t bitRate)
{
    auto ch = channelOf(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    std::lock_guard lock(ch->mutex());
    return ch->openDirect(bitRate);
}

int32_t rsiSetModemInitString(int32_t channel, const char* initString)
{
    if (!initString)
        return badArgument("no init string");
    auto ch = channelOf(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    std::lock_guard lock(ch->mutex());
    // The channel was created as a direct one, so it is switched to modem before it takes the init
    // string. rsiOpenModemChannel makes the same switch, which leaves this call optional.
    ch->becomeModem();
    return ch->setModemInitString(initString);
}

// Dials on a channel from rsiInstallChannel and holds its mutex until the attempt ends, so other
// calls on that channel wait. The mode argument is ignored.
int32_t rsiOpenModemChannel(int32_t channel, int32_t bitRate, const char* telephone, int32_t /*mode*/)
{
    if (!telephone)
        return badArgument("no telephone number");
    auto ch = channelOf(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    std::lock_guard lock(ch->mutex());
    ch->becomeModem();
    return ch->dial(bitRate, telephone);
}

int32_t rsiCloseChannel(int32_t channel)
{
    // Taking the handle out of the table first means that later calls, a second close included, no
    // longer find it.
    auto ch = ChannelTable::instance().take(channel);
    if (!ch)
        return noChannel(channel);
    // Waits for a request still running on the channel, so the line is not closed under it.
    std::lock_guard lock(ch->mutex());
    ch->close();
    return RSI_OK;
}

// Sets nothing up and is not consulted by rsiInitWsock. The variable counts as off when unset,
// empty or exactly "0"; other values, "no" among them, make the call fail.
int32_t rsiStartupWsock(void)
{
    // Lets a site or a test simulate a network layer that does not start.
    if (const char* v = std::getenv("TV_RSI_WSOCK_UNAVAILABLE"); v && *v && std::strcmp(v, "0") != 0)
        return noteThreadFailure(RSI_ERR_IO, "the network layer is switched off (TV_RSI_WSOCK_UNAVAILABLE)");
    return RSI_OK;
}

// Connects first and creates a channel only once the socket exists, so a failure leaves no table
// entry and its reason is noted for the calling thread. Returns the handle, or 0 on failure.
int32_t rsiInitWsock(const char* host, int32_t port)
{
    if (!host)
        return noteThreadFailure(0, "no host given");
    std::string reason;
    const int fd = tv::rsi::connectTcp(host, port, tv::rsi::LinkSettings::connectTimeoutMs(), &reason);
    if (fd < 0)
        return noteThreadFailure(0, reason);
    auto ch = std::make_shared<LinkChannel>(LinkChannel::Kind::Tcp, -1, std::string(),
                                            std::string(host) + ":" + std::to_string(port));
    // No lock is needed here: until add puts the channel in the table, no other thread can reach
    // it. The -1 given to add says that no COM port is taken.
    ch->attachSocket(fd);
    return ChannelTable::instance().add(std::move(ch), -1);
}

int32_t rsiCloseWsock(int32_t channel)
{
    return rsiCloseChannel(channel);
}

int32_t rsiSetHandReader(int32_t channel, int32_t readerId, int32_t /*flags*/)
{
    auto ch = channelOf(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    std::lock_guard lock(ch->mutex());
    // The ID is set before the select request and under the same lock, so no other thread's
    // request can slip in between the two.
    ch->setReaderId(uint32_t(readerId));
    return ch->transact(proto::CmdSelectReader, {}, nullptr, 0, 0);
}

int32_t rsiGetLastErrorText(int32_t channel, char* buffer, int32_t size)
{
    // Returns the bare code instead of going through badArgument, because noting a failure here
    // would overwrite the very text the caller wants to read.
    if (!buffer || size < 1)
        return RSI_ERR_ARGUMENT;
    std::string text;
    int32_t result = RSI_OK;
    if (channel == 0) {
        text = tv::rsi::threadFailure();
    } else if (auto ch = ChannelTable::instance().find(channel)) {
        text = ch->lastFailure();
    } else {
        result = RSI_ERR_CHANNEL;
    }
    // Leaves room for the terminator: a 20-byte text with size 8 gives 7 bytes and a zero, and
    // size 1 gives just the zero. An unknown channel has an empty text, so the buffer still ends
    // up as a valid empty string.
    const std::size_t n = std::min(text.size(), std::size_t(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return result;
}

// Packs a decimal ID into 5 bytes, two digits to a byte with the first in the high half. The ID is
// padded with zeros on the left, so "123" and "0000000123" give the same bytes, 00 00 00 01 23.
int32_t rsiTextToID(const char* text, uint8_t* id)
{
    if (!text || !id)
        return badArgument("a null pointer or a value out of range");
    const std::size_t len = std::strlen(text);
    if (len < 1 || len > 10)
        return badArgument("an ID holds 1 to 10 decimal digits");
    char digits[11];
    std::memset(digits, '0', 10);
    digits[10] = '\0';
    for (std::size_t i = 0; i < len; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return badArgument("an ID holds 1 to 10 decimal digits");
        // Aligns the text to the right: with "123", len is 3 and the digits go to positions 7, 8
        // and 9.
        digits[10 - len + i] = text[i];
    }
    // Reached only when every character was a digit, so id is left untouched by a malformed text.
    for (int i = 0; i < 5; ++i)
        id[i] = uint8_t(((digits[2 * i] - '0') << 4) | (digits[2 * i + 1] - '0'));
    return RSI_OK;
}

int32_t rsiEnterIdleMode(int32_t channel)
{
    return request(channel, proto::CmdEnterIdle);
}
int32_t rsiResume(int32_t channel)
{
    return request(channel, proto::CmdResume);
}

int32_t rsiGetUserRecord(int32_t channel, const uint8_t* id, uint8_t* record)
{
    if (!id || !record)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdGetUser, bytes(id, RSI_ID_SIZE), record, RSI_USER_RECORD_SIZE);
}

int32_t rsiHereIsUserRecord(int32_t channel, const uint8_t* record)
{
    if (!record)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdPutUser, bytes(record, RSI_USER_RECORD_SIZE));
}

int32_t rsiRemoveUserRecord(int32_t channel, const uint8_t* id)
{
    if (!id)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdRemoveUser, bytes(id, RSI_ID_SIZE));
}

int32_t rsiGetExtUserRecord(int32_t channel, const uint8_t* id, uint8_t* record)
{
    if (!id || !record)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdGetExtUser, bytes(id, RSI_ID_SIZE), record, RSI_EXT_USER_SIZE);
}

int32_t rsiHereIsExtUserRecord(int32_t channel, const uint8_t* record)
{
    if (!record)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdPutExtUser, bytes(record, RSI_EXT_USER_SIZE));
}

int32_t rsiClearUserDataBase(int32_t channel)
{
    return request(channel, proto::CmdClearUsers);
}

int32_t rsiGetDataBank(int32_t channel, int32_t bank, uint8_t* block)
{
    // The range check also guarantees that the bank number, 0 to 127, fits the single payload
    // byte.
    if (!block || bank < 0 || bank >= RSI_DATA_BANK_COUNT)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdGetDataBank, {uint8_t(bank)}, block, RSI_DATA_BANK_SIZE);
}

int32_t rsiGetReaderInfo(int32_t channel, uint8_t* info)
{
    if (!info)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdGetReaderInfo, {}, info, RSI_READER_INFO_SIZE);
}

// This and the other classification functions work purely on the block passed in: they ignore the
// channel, send nothing, and return 1 or 0 rather than an error code. The block must have been
// filled by a successful rsiGetReaderInfo.
int32_t rsiModelIsHP2K(int32_t, rsiReaderInfoWords info)
{
    return modelCode(info) == proto::ModelHP2K;
}
int32_t rsiModelIsHP3K(int32_t, rsiReaderInfoWords info)
{
    return modelCode(info) == proto::ModelHP3K;
}
int32_t rsiModelIsHP4K(int32_t, rsiReaderInfoWords info)
{
    return modelCode(info) == proto::ModelHP4K;
}
int32_t rsiModelIsHKCR(int32_t, rsiReaderInfoWords info)
{
    return modelCode(info) == proto::ModelHKCR;
}
int32_t rsiModelIsHKII(int32_t, rsiReaderInfoWords info)
{
    return modelCode(info) == proto::ModelHKII;
}
int32_t rsiModelIsSpecial(int32_t, rsiReaderInfoWords info)
{
    return modelCode(info) == proto::ModelSpecial;
}
int32_t rsiMemoryIs128K(int32_t, rsiReaderInfoWords info)
{
    return memoryCode(info) == proto::Memory128K;
}
int32_t rsiMemoryIs256K(int32_t, rsiReaderInfoWords info)
{
    return memoryCode(info) == proto::Memory256K;
}
int32_t rsiMemoryIs640K(int32_t, rsiReaderInfoWords info)
{
    return memoryCode(info) == proto::Memory640K;
}

int32_t rsiGetStatus(int32_t channel, uint8_t* status)
{
    if (!status)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdGetStatus, {}, status, RSI_STATUS_SIZE);
}

int32_t rsiHereIsTime(int32_t channel, const uint8_t* timeRecord)
{
    if (!timeRecord)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdSetTime, bytes(timeRecord, RSI_TIME_SIZE));
}

int32_t rsiEnrollUser(int32_t channel, int32_t mode)
{
    // Sent as four bytes, lowest first: mode 0x0102 becomes 02 01 00 00. The unsigned copy keeps
    // the shifts well defined for negative modes.
    const uint32_t m = uint32_t(mode);
    return request(channel, proto::CmdEnroll, {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16), uint8_t(m >> 24)});
}

int32_t rsiAbortCommand(int32_t channel)
{
    // Goes through the same channel mutex as other requests, so it waits for a call already
    // running on the channel and cannot interrupt it.
    return request(channel, proto::CmdAbort);
}

int32_t rsiGetLastTemplate(int32_t channel, uint8_t* buffer)
{
    if (!buffer)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdGetLastTemplate, {}, buffer, RSI_LAST_TEMPLATE_SIZE);
}

int32_t rsiAddUserMessage(int32_t channel, const uint8_t* messageRecord, uint8_t* result)
{
    if (!messageRecord || !result)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdAddMessage, bytes(messageRecord, RSI_MESSAGE_SIZE), result,
                   RSI_MESSAGE_RESULT_SIZE);
}

int32_t rsiRemoveUserMessage(int32_t channel, const uint8_t* id)
{
    if (!id)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdRemoveMessage, bytes(id, RSI_ID_SIZE));
}

int32_t rsiClearUserMessages(int32_t channel)
{
    return request(channel, proto::CmdClearMessages);
}

int32_t rsiBeep(int32_t channel, int32_t count, int32_t length)
{
    // Both values travel as one byte each; without the check a count of 256 would be sent as 0.
    if (count < 0 || count > 255 || length < 0 || length > 255)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdBeep, {uint8_t(count), uint8_t(length)});
}

int32_t rsiCalibrate(int32_t channel)
{
    return request(channel, proto::CmdCalibrate);
}

int32_t rsiLoadFkeyFromFile(int32_t channel, const char* fileName)
{
    if (!fileName)
        return badArgument("no file name");
    std::vector<uint8_t> data;
    // The file is read before the channel is looked up or locked, so slow storage does not hold up
    // other calls on the channel, and a bad file is reported even when the handle is bad too.
    if (const int32_t r = readFkeyFile(fileName, &data); r != RSI_OK)
        return r;
    // Sends just the bytes the file holds, 1 to 4096 of them, whereas rsiHereIsFkeyData sends a
    // full 4096-byte block under a different command.
    return request(channel, proto::CmdFkeyFile, std::move(data));
}

int32_t rsiGetLogInfo(int32_t channel, uint8_t* info)
{
    if (!info)
        return badArgument("a null pointer or a value out of range");
    return request(channel, proto::CmdGetLogInfo, {}, info, RSI_LOG_INFO_SIZE);
}

// Does not use request() because the answer's length varies: a two-byte record count, low byte
// first, followed by that many 16-byte records. On failure *count is 0 and bank is untouched,
// provided both pointers were given.
int32_t rsiGetLogBank(int32_t channel, uint32_t fromSequence, uint8_t* bank, int32_t* count)
{
    if (!bank || !count)
        return badArgument("a null pointer or a value out of range");
    *count = 0;
    auto ch = channelOf(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    std::lock_guard lock(ch->mutex());
    std::vector<uint8_t> answer;
    const uint32_t f = fromSequence;
    // The limits of 2 and 4098 bytes admit anything from an empty bank to a full one, and the
    // lower limit makes reading the two count bytes below valid.
    const int32_t r =
        ch->transact(proto::CmdGetLogBank, {uint8_t(f), uint8_t(f >> 8), uint8_t(f >> 16), uint8_t(f >> 24)}, &answer,
                     2, 2 + RSI_LOG_BANK_SIZE);
    if (r != RSI_OK)
        return r;
    const std::size_t n = answer[0] | (answer[1] << 8);
    // The count must agree with the length before it is used to copy. Count bytes 03 00 mean 3
    // records, so the answer must be 2 + 3 * 16 = 50 bytes long; a full bank has count bytes 00 01
    // and 4098 bytes.
    if (n > RSI_LOG_RECORDS_PER_BANK || answer.size() != 2 + n * RSI_LOG_RECORD_SIZE)
        return ch->fail(RSI_ERR_PROTOCOL, "rsiGetLogBank: a bank of " + std::to_string(answer.size())
                                              + " bytes does not hold " + std::to_string(n) + " records");
    std::memcpy(bank, answer.data() + 2, n * RSI_LOG_RECORD_SIZE);
    // Fills the unused tail so that no old data of the caller remains behind the last record:
    // after 3 records, 4096 - 48 = 4048 bytes become 0xFF. A full bank leaves 0 bytes to fill.
    std::memset(bank + n * RSI_LOG_RECORD_SIZE, 0xFF, RSI_LOG_BANK_SIZE - n * RSI_LOG_RECORD_SIZE);
    *count = int32_t(n);
    return RSI_OK;
}

// Frees log entries on the terminal, so call it only once the records are stored. After a bank
// whose first record has sequence number 1000 and whose count is 3, the value to pass is 1002;
// after an empty bank there is nothing to acknowledge.
int32_t rsiAcknowledgeLog(int32_t channel, uint32_t upToSequence)
{
    const uint32_t u = upToSequence;
    return request(channel, proto::CmdAcknowledgeLog,
                   {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
}

int32_t rsiHereIsFkeyData(int32_t channel, const uint8_t* block)
{
    if (!block)
        return badArgument("a null pointer or a value out of range");
    // Reads the full RSI_FKEY_DATA_SIZE bytes from block whatever it contains, so a shorter menu
    // must be placed in a buffer of that size.
    return request(channel, proto::CmdFkeyData, bytes(block, RSI_FKEY_DATA_SIZE));
}

} // extern "C"
