// The exported rsi* functions: argument checks, the channel table and one
// link request per call.
#include "rsidll32.h"

#include "ChannelTable.h"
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
namespace proto = tv::link;

namespace {

// One request on the channel; copies an answer of answerSize bytes to out.
int32_t request(int32_t channel, uint8_t command, std::vector<uint8_t> payload = {}, uint8_t* out = nullptr,
                long answerSize = 0)
{
    auto ch = ChannelTable::instance().find(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    std::lock_guard lock(ch->mutex());
    std::vector<uint8_t> answer;
    const int32_t r = ch->transact(command, payload, &answer, answerSize);
    if (r == RSI_OK && out && answerSize > 0)
        std::memcpy(out, answer.data(), std::size_t(answerSize));
    return r;
}

std::vector<uint8_t> bytes(const uint8_t* p, std::size_t n)
{
    return std::vector<uint8_t>(p, p + n);
}

// The bytes of a function-key file: a regular file (a link to one is
// followed) of 1 ... RSI_FKEY_DATA_SIZE bytes. Anything else (a FIFO, a
// device, a directory) is refused before it is opened, and the opened file
// must still be that regular file, so nothing can make the call wait.
bool readFkeyFile(const char* path, std::vector<uint8_t>* data)
{
    struct stat before {};
    if (::stat(path, &before) != 0 || !S_ISREG(before.st_mode) || before.st_size < 1
        || before.st_size > RSI_FKEY_DATA_SIZE)
        return false;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    bool ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == before.st_dev
              && opened.st_ino == before.st_ino;
    // One byte more than allowed tells a file that grew since the check.
    data->resize(RSI_FKEY_DATA_SIZE + 1);
    std::size_t got = 0;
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
    data->resize(got);
    return ok && got >= 1 && got <= RSI_FKEY_DATA_SIZE;
}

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

int32_t rsiInstallChannel(int32_t comIndex)
{
    const std::string path = tv::rsi::LinkSettings::serialDevicePath(comIndex);
    if (path.empty() || ::access(path.c_str(), R_OK | W_OK) != 0)
        return 0;
    // Whether the line gets a modem is known only when it is opened.
    return ChannelTable::instance().add(std::make_shared<LinkChannel>(LinkChannel::Kind::Direct, comIndex, path),
                                        comIndex);
}

int32_t rsiOpenDirectChannel(int32_t channel, int32_t bitRate)
{
    auto ch = ChannelTable::instance().find(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    std::lock_guard lock(ch->mutex());
    return ch->openDirect(bitRate);
}

int32_t rsiSetModemInitString(int32_t channel, const char* initString)
{
    if (!initString)
        return RSI_ERR_ARGUMENT;
    auto ch = ChannelTable::instance().find(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    std::lock_guard lock(ch->mutex());
    ch->becomeModem();
    return ch->setModemInitString(initString);
}

int32_t rsiOpenModemChannel(int32_t channel, int32_t bitRate, const char* telephone, int32_t /*mode*/)
{
    if (!telephone)
        return RSI_ERR_ARGUMENT;
    auto ch = ChannelTable::instance().find(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    std::lock_guard lock(ch->mutex());
    ch->becomeModem();
    return ch->dial(bitRate, telephone);
}

int32_t rsiCloseChannel(int32_t channel)
{
    auto ch = ChannelTable::instance().take(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    std::lock_guard lock(ch->mutex());
    ch->close();
    return RSI_OK;
}

int32_t rsiStartupWsock(void)
{
    // Lets a site or a test simulate a network layer that does not start.
    if (const char* v = std::getenv("TV_RSI_WSOCK_UNAVAILABLE"); v && *v && std::strcmp(v, "0") != 0)
        return RSI_ERR_IO;
    return RSI_OK;
}

int32_t rsiInitWsock(const char* host, int32_t port)
{
    if (!host)
        return 0;
    const int fd = tv::rsi::connectTcp(host, port, tv::rsi::LinkSettings::connectTimeoutMs());
    if (fd < 0)
        return 0;
    auto ch = std::make_shared<LinkChannel>(LinkChannel::Kind::Tcp, -1, std::string());
    ch->attachSocket(fd);
    return ChannelTable::instance().add(std::move(ch), -1);
}

int32_t rsiCloseWsock(int32_t channel)
{
    return rsiCloseChannel(channel);
}

int32_t rsiSetHandReader(int32_t channel, int32_t readerId, int32_t /*flags*/)
{
    auto ch = ChannelTable::instance().find(channel);
    if (!ch)
        return RSI_ERR_CHANNEL;
    std::lock_guard lock(ch->mutex());
    ch->setReaderId(uint32_t(readerId));
    return ch->transact(proto::CmdSelectReader, {}, nullptr, 0);
}

int32_t rsiTextToID(const char* text, uint8_t* id)
{
    if (!text || !id)
        return RSI_ERR_ARGUMENT;
    const std::size_t len = std::strlen(text);
    if (len < 1 || len > 10)
        return RSI_ERR_ARGUMENT;
    char digits[11];
    std::memset(digits, '0', 10);
    digits[10] = '\0';
    for (std::size_t i = 0; i < len; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return RSI_ERR_ARGUMENT;
        digits[10 - len + i] = text[i];
    }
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
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdGetUser, bytes(id, RSI_ID_SIZE), record, RSI_USER_RECORD_SIZE);
}

int32_t rsiHereIsUserRecord(int32_t channel, const uint8_t* record)
{
    if (!record)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdPutUser, bytes(record, RSI_USER_RECORD_SIZE));
}

int32_t rsiRemoveUserRecord(int32_t channel, const uint8_t* id)
{
    if (!id)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdRemoveUser, bytes(id, RSI_ID_SIZE));
}

int32_t rsiGetExtUserRecord(int32_t channel, const uint8_t* id, uint8_t* record)
{
    if (!id || !record)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdGetExtUser, bytes(id, RSI_ID_SIZE), record, RSI_EXT_USER_SIZE);
}

int32_t rsiHereIsExtUserRecord(int32_t channel, const uint8_t* record)
{
    if (!record)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdPutExtUser, bytes(record, RSI_EXT_USER_SIZE));
}

int32_t rsiClearUserDataBase(int32_t channel)
{
    return request(channel, proto::CmdClearUsers);
}

int32_t rsiGetDataBank(int32_t channel, int32_t bank, uint8_t* block)
{
    if (!block || bank < 0 || bank >= RSI_DATA_BANK_COUNT)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdGetDataBank, {uint8_t(bank)}, block, RSI_DATA_BANK_SIZE);
}

int32_t rsiGetReaderInfo(int32_t channel, uint8_t* info)
{
    if (!info)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdGetReaderInfo, {}, info, RSI_READER_INFO_SIZE);
}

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
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdGetStatus, {}, status, RSI_STATUS_SIZE);
}

int32_t rsiHereIsTime(int32_t channel, const uint8_t* timeRecord)
{
    if (!timeRecord)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdSetTime, bytes(timeRecord, RSI_TIME_SIZE));
}

int32_t rsiEnrollUser(int32_t channel, int32_t mode)
{
    const uint32_t m = uint32_t(mode);
    return request(channel, proto::CmdEnroll, {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16), uint8_t(m >> 24)});
}

int32_t rsiAbortCommand(int32_t channel)
{
    return request(channel, proto::CmdAbort);
}

int32_t rsiGetLastTemplate(int32_t channel, uint8_t* buffer)
{
    if (!buffer)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdGetLastTemplate, {}, buffer, RSI_LAST_TEMPLATE_SIZE);
}

int32_t rsiAddUserMessage(int32_t channel, const uint8_t* messageRecord, uint8_t* result)
{
    if (!messageRecord || !result)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdAddMessage, bytes(messageRecord, RSI_MESSAGE_SIZE), result,
                   RSI_MESSAGE_RESULT_SIZE);
}

int32_t rsiRemoveUserMessage(int32_t channel, const uint8_t* id)
{
    if (!id)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdRemoveMessage, bytes(id, RSI_ID_SIZE));
}

int32_t rsiClearUserMessages(int32_t channel)
{
    return request(channel, proto::CmdClearMessages);
}

int32_t rsiBeep(int32_t channel, int32_t count, int32_t length)
{
    if (count < 0 || count > 255 || length < 0 || length > 255)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdBeep, {uint8_t(count), uint8_t(length)});
}

int32_t rsiCalibrate(int32_t channel)
{
    return request(channel, proto::CmdCalibrate);
}

int32_t rsiLoadFkeyFromFile(int32_t channel, const char* fileName)
{
    if (!fileName)
        return RSI_ERR_ARGUMENT;
    std::vector<uint8_t> data;
    if (!readFkeyFile(fileName, &data))
        return RSI_ERR_FILE;
    return request(channel, proto::CmdFkeyFile, std::move(data));
}

int32_t rsiHereIsFkeyData(int32_t channel, const uint8_t* block)
{
    if (!block)
        return RSI_ERR_ARGUMENT;
    return request(channel, proto::CmdFkeyData, bytes(block, RSI_FKEY_DATA_SIZE));
}

} // extern "C"
