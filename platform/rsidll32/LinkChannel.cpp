/*
 * Opens a line to a hand reader and runs request/answer exchanges over it. A TCP channel is handed
 * a connected socket, a direct serial line goes online once opened, and a modem line only after
 * dialling ends in CONNECT. transact() refuses to work until the channel is online, and after a
 * lost connection it keeps refusing because m_broken is set. Failures pass through fail(), which
 * stores the text and yields the code to return. The methods do not lock mutex() themselves, so
 * the caller has to hold it across a call.
 */
#include "LinkChannel.h"

#include "FailureText.h"
#include "LineIo.h"
#include "LinkCodes.h"
#include "LinkFrame.h"
#include "LinkSettings.h"
#include "rsidll32.h"

#include <algorithm>
#include <cctype>
#include <thread>
#include <unistd.h>

namespace tv::rsi {

namespace {

// Bytes of silence or garbage tolerated before an answer counts as lost.
constexpr std::size_t GarbageLimit = 2 * link::MaxFrameSize;
// Bit rate assumed for the overall time limit when the line speed is unknown.
constexpr int SlowestTcpBitRate = 1200;

// Compares by prefix, because a modem may add details to its reply: "CONNECT 9600" counts as
// CONNECT. Lines such as "RING" match nothing, and modemCommand() reads on past them.
bool isFinalModemReply(const std::string& line)
{
    static const char* const finals[] = {"OK",   "ERROR",       "CONNECT",      "NO CARRIER",
                                         "BUSY", "NO DIALTONE", "NO DIAL TONE", "NO ANSWER"};
    for (const char* f : finals)
        if (line.rfind(f, 0) == 0)
            return true;
    return false;
}

} // namespace

// Opens nothing: m_fd stays -1 until attachSocket() or openLine() supplies a descriptor.
LinkChannel::LinkChannel(Kind kind, int comIndex, std::string devicePath, std::string where)
    : m_kind(kind), m_comIndex(comIndex), m_devicePath(std::move(devicePath)), m_where(std::move(where))
{}

// Can block for seconds on a connected modem line, since close() then hangs up first.
LinkChannel::~LinkChannel()
{
    close();
}

// Takes only the failure lock, so another thread can fetch the text while a long transact() holds
// the channel mutex. The result is a copy, made before the lock is released.
std::string LinkChannel::lastFailure() const
{
    std::lock_guard lock(m_failureMutex);
    return m_lastFailure;
}

// The inner block releases the lock before the thread's own failure is noted. Callers return the
// result directly, so one statement both records the reason and ends the call.
int32_t LinkChannel::fail(int32_t code, const std::string& text)
{
    {
        std::lock_guard lock(m_failureMutex);
        m_lastFailure = text;
    }
    return noteThreadFailure(code, text);
}

// Gives for example "reader 3 at host:port" for TCP and "reader 3 on COM1 (/dev/ttyS0)" for a
// serial line.
std::string LinkChannel::readerText() const
{
    return "reader " + std::to_string(m_readerId) + (m_kind == Kind::Tcp ? " at " : " on ") + m_where;
}

// The channel owns the descriptor from here on, and close() closes it. m_bitRate stays unset for a
// socket; transact() uses SlowestTcpBitRate instead.
int32_t LinkChannel::attachSocket(int fd)
{
    m_fd = fd;
    m_online = true;
    return RSI_OK;
}

// Reuses a line that is already open at the same rate. Another rate means closing and reopening,
// because the rate is set while opening. If that fails, m_bitRate still holds the old rate, but
// m_fd is -1 and so the shortcut is not taken next time.
int32_t LinkChannel::openLine(int bitRate)
{
    if (!isSupportedBitRate(bitRate))
        return fail(RSI_ERR_ARGUMENT, std::to_string(bitRate) + " bit/s is not a bit rate of a serial line");
    if (m_fd >= 0 && m_bitRate == bitRate)
        return RSI_OK;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    std::string reason;
    m_fd = openSerialLine(m_devicePath, bitRate, &reason);
    if (m_fd < 0)
        return fail(RSI_ERR_IO, m_where + ": " + reason);
    m_bitRate = bitRate;
    m_broken = false;
    return RSI_OK;
}

// m_online follows the result, so a failed reopening also takes the channel offline for
// transact().
int32_t LinkChannel::openDirect(int bitRate)
{
    if (m_kind != Kind::Direct)
        return fail(RSI_ERR_CHANNEL, m_where + " is a modem line");
    const int32_t r = openLine(bitRate);
    m_online = r == RSI_OK;
    return r;
}

// Sends one command and reads lines until a final reply arrives, which goes to *reply. RSI_OK
// means only that the modem answered: the reply may be ERROR or BUSY, and the caller has to check
// it. Draining, sending and waiting share one deadline counted from the start.
int32_t LinkChannel::modemCommand(const std::string& command, int timeoutMs, std::string* reply)
{
    const std::string modem = "the modem on " + m_where;
    const auto start = Clock::now();
    // Old input has to go first, or a late OK to an earlier command would be taken for the answer
    // to this one.
    const DrainResult drained = discardPending(m_fd, GarbageLimit, start + std::chrono::milliseconds(timeoutMs));
    if (drained == DrainResult::Closed)
        return fail(RSI_ERR_IO, modem + " is gone");
    if (drained == DrainResult::StillSending)
        return fail(RSI_ERR_MODEM, modem + " does not fall silent");
    const std::string line = command + "\r";
    if (!writeAll(m_fd, false, reinterpret_cast<const uint8_t*>(line.data()), line.size(),
                  start + std::chrono::milliseconds(timeoutMs)))
        return fail(RSI_ERR_IO, modem + " takes no commands");
    std::string pending;
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        uint8_t buf[256];
        std::size_t got = 0;
        // The cast cuts off fractions of a millisecond, so the last moment before the deadline
        // gives 0; the wait is then raised to 1 ms.
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        const ReadResult r = readSome(m_fd, buf, sizeof buf, std::max(left, 1), &got);
        if (r == ReadResult::Timeout)
            break;
        if (r == ReadResult::Closed)
            return fail(RSI_ERR_IO, modem + " is gone");
        pending.append(reinterpret_cast<const char*>(buf), got);
        // Bounds the memory that a line without line ends can use up.
        if (pending.size() > 4096)
            return fail(RSI_ERR_MODEM, modem + " sends no answer but noise");
        std::size_t eol;
        // Either CR or LF ends a line, so "\r\nOK\r\n" yields two empty texts and then OK. An
        // unfinished line stays in pending until the next read completes it.
        while ((eol = pending.find_first_of("\r\n")) != std::string::npos) {
            std::string text = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            // A modem with echo switched on sends the command back first; that line is no reply.
            if (text.empty() || text == command)
                continue;
            if (isFinalModemReply(text)) {
                *reply = text;
                return RSI_OK;
            }
        }
    }
    return fail(RSI_ERR_TIMEOUT, "no answer from " + modem + " within " + secondsText(timeoutMs) + " to " + command);
}

// Checks the string, opens the line if needed and sends the string at once. It is remembered only
// after the modem has answered exactly OK.
int32_t LinkChannel::setModemInitString(const std::string& init)
{
    if (m_kind != Kind::Modem)
        return fail(RSI_ERR_CHANNEL, m_where + " is a direct line");
    // The printable range leaves out CR, so the string cannot end early and start a second command
    // line.
    const bool printable = std::all_of(init.begin(), init.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
    if (init.size() < 2 || init.size() > 60 || !printable || (init[0] != 'A' && init[0] != 'a')
        || (init[1] != 'T' && init[1] != 't'))
        return fail(RSI_ERR_ARGUMENT, "a modem init string starts with AT and holds at most 60 printable characters");
    // An earlier rate is kept so that an open line is not reopened; without one, 9600 is used.
    // dial() reopens the line if it asks for another rate.
    const int32_t opened = openLine(m_bitRate ? m_bitRate : 9600);
    if (opened != RSI_OK)
        return opened;
    std::string reply;
    const int32_t r = modemCommand(init, LinkSettings::modemReplyTimeoutMs(), &reply);
    if (r != RSI_OK)
        return r;
    if (reply != "OK")
        return fail(RSI_ERR_MODEM, "the modem on " + m_where + " answered " + reply + " to " + init);
    m_modemInit = init;
    return RSI_OK;
}

// Goes online only when the modem reports CONNECT. The number is checked before the line is
// touched, and each later step returns early on failure.
int32_t LinkChannel::dial(int bitRate, const std::string& telephone)
{
    if (m_kind != Kind::Modem)
        return fail(RSI_ERR_CHANNEL, m_where + " is a direct line");
    // Only dial-string characters: anything else could smuggle further
    // commands to the modem.
    const bool valid =
        !telephone.empty() && telephone.size() <= 40
        && std::all_of(telephone.begin(), telephone.end(), [](unsigned char c) {
               return std::isdigit(c) || std::string_view(" ,*#+-()wWpPtT").find(char(c)) != std::string_view::npos;
           });
    if (!valid)
        return fail(RSI_ERR_ARGUMENT, "not a telephone number (digits and ,*#+-() wWpPtT only, at most 40)");
    const int32_t opened = openLine(bitRate);
    if (opened != RSI_OK)
        return opened;
    std::string reply;
    // A plain AT shows within the short reply time-out whether a modem is listening at all, so a
    // dead line does not cost the much longer dialling time.
    int32_t r = modemCommand("AT", LinkSettings::modemReplyTimeoutMs(), &reply);
    if (r != RSI_OK)
        return r;
    if (reply != "OK")
        return fail(RSI_ERR_MODEM, "the modem on " + m_where + " answered " + reply + " to AT");
    const int dialMs = LinkSettings::dialTimeoutMs();
    const std::string dialling = "dialling " + telephone + " on " + m_where + ": ";
    r = modemCommand("ATD" + telephone, dialMs, &reply);
    // Silence while dialling is reported as a modem failure with its own text, not as
    // RSI_ERR_TIMEOUT.
    if (r == RSI_ERR_TIMEOUT)
        return fail(RSI_ERR_MODEM, dialling + "no CONNECT within " + secondsText(dialMs));
    if (r != RSI_OK)
        return r;
    // BUSY, NO CARRIER, NO DIALTONE, NO ANSWER or ERROR: the modem's own words.
    if (reply.rfind("CONNECT", 0) != 0)
        return fail(RSI_ERR_MODEM, dialling + reply);
    // From here transact() may use the line, and close() will hang up first.
    m_online = true;
    return RSI_OK;
}

// Leaves data mode with +++ and then sends ATH0. The modem takes the three characters as an escape
// only with silence around them, hence the pause on both sides; without it they would pass as data
// to the far end. The reply is ignored because the line is closed either way.
void LinkChannel::hangUp()
{
    const auto guard = std::chrono::milliseconds(LinkSettings::modemGuardMs());
    std::this_thread::sleep_for(guard);
    static const uint8_t escape[] = {'+', '+', '+'};
    if (!writeAll(m_fd, false, escape, sizeof escape, Clock::now() + guard))
        return;
    std::this_thread::sleep_for(guard);
    std::string reply;
    modemCommand("ATH0", LinkSettings::modemReplyTimeoutMs(), &reply);
}

// Does nothing when no descriptor is open, so repeated calls and the destructor are harmless.
// Hanging up needs the open descriptor and therefore comes before ::close; it is left out on a
// broken line, which can carry no commands.
void LinkChannel::close()
{
    if (m_fd < 0)
        return;
    if (m_kind == Kind::Modem && m_online && !m_broken)
        hangUp();
    ::close(m_fd);
    m_fd = -1;
    m_online = false;
    m_bitRate = 0;
}

// Drains the line, sends one frame and decodes what arrives until the matching answer, an error or
// a time-out. *answer is written only on success and may be null when the payload is not wanted.
// Time-outs and damaged answers leave the channel usable; a closed connection or failed sending
// sets m_broken.
int32_t LinkChannel::transact(uint8_t command, const std::vector<uint8_t>& request, std::vector<uint8_t>* answer,
                              std::size_t minSize, std::size_t maxSize)
{
    if (m_fd < 0 || !m_online)
        return fail(RSI_ERR_CHANNEL, m_where + " is not open");
    if (m_broken)
        return fail(RSI_ERR_IO, "the connection to " + m_where + " is broken; close the channel");
    if (request.size() > link::MaxPayload)
        return fail(RSI_ERR_ARGUMENT, "request too long");
    const int silenceMs = LinkSettings::answerTimeoutMs();
    // What waits on the line is stale; a line that does not fall silent
    // within the answer time-out is flooded, and the request is not sent.
    const DrainResult drained = discardPending(m_fd, GarbageLimit, Clock::now() + std::chrono::milliseconds(silenceMs));
    if (drained == DrainResult::Closed) {
        m_broken = true;
        return fail(RSI_ERR_IO, m_where + " closed the connection");
    }
    if (drained == DrainResult::StillSending)
        return fail(RSI_ERR_PROTOCOL, m_where + " does not fall silent: more than " + std::to_string(GarbageLimit)
                                          + " bytes waiting before the request");

    link::Frame out;
    out.kind = link::KindRequest;
    out.command = command;
    out.readerId = m_readerId;
    // Each request gets a new number, wrapping from 65535 to 0, so that a late answer to an
    // earlier request can be told apart.
    out.sequence = ++m_sequence;
    out.payload = request;
    const std::vector<uint8_t> bytes = link::encodeFrame(out);

    const int rate = m_kind == Kind::Tcp ? SlowestTcpBitRate : m_bitRate;
    const std::size_t answerBytes = link::HeaderSize + std::min(maxSize, link::MaxPayload) + link::TrailerSize;
    // With start and stop bit a byte takes 10 bits on the line. An empty request (18 bytes) with a
    // largest answer of 4218 bytes makes 4236 bytes, which is 35300 ms at 1200 bit/s and 4412 ms
    // at 9600. The answer time-out is added on top.
    const long long lineMs = (long long)(bytes.size() + answerBytes) * 10 * 1000 / rate;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(silenceMs + lineMs);

    if (!writeAll(m_fd, m_kind == Kind::Tcp, bytes.data(), bytes.size(), deadline)) {
        // Part of the frame may already be out, so the line is not used for another request.
        m_broken = true;
        return fail(RSI_ERR_IO, "sending to " + m_where + " failed");
    }

    const std::string what = std::string(link::commandName(command)) + ": ";
    // A new decoder for each request, so no half frame from an earlier exchange is carried over.
    link::FrameDecoder decoder;
    std::size_t ignoredFrameBytes = 0, received = 0;
    uint8_t buf[4096];
    for (;;) {
        const auto now = Clock::now();
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        std::size_t got = 0;
        // Two limits apply: no single silence may exceed the answer time-out, and the whole
        // exchange has to end by the deadline even if bytes keep trickling in.
        const ReadResult r = now >= deadline
                                 ? ReadResult::Timeout
                                 : readSome(m_fd, buf, sizeof buf, std::min(silenceMs, std::max(left, 1)), &got);
        if (r == ReadResult::Timeout) {
            // received counts raw bytes, noise included, and so separates a silent reader from an
            // answer that broke off.
            if (received == 0)
                return fail(RSI_ERR_TIMEOUT,
                            what + "no answer within " + secondsText(silenceMs) + " from " + readerText());
            return fail(RSI_ERR_TIMEOUT, what + "the answer from " + readerText() + " stopped after "
                                             + std::to_string(received) + " bytes");
        }
        if (r == ReadResult::Closed) {
            m_broken = true;
            return fail(RSI_ERR_IO, what + m_where + " closed the connection");
        }
        received += got;
        decoder.feed(buf, got);
        link::Frame in;
        // One read may hold several frames, so the decoder is emptied before reading again.
        for (;;) {
            const auto event = decoder.next(in);
            if (event == link::FrameDecoder::Event::None)
                break;
            if (event == link::FrameDecoder::Event::BadChecksum)
                return fail(RSI_ERR_PROTOCOL, what + "damaged answer (wrong checksum) from " + readerText());
            if (event != link::FrameDecoder::Event::Frame)
                return fail(RSI_ERR_PROTOCOL, what + "damaged answer (length above the limit) from " + readerText());
            // Echoed requests and late answers are passed over. The decoder does not count intact
            // frames as skipped, so their size is added here to keep the noise limit effective.
            if (in.kind != link::KindAnswer || in.sequence != out.sequence) {
                ignoredFrameBytes += link::HeaderSize + in.payload.size() + link::TrailerSize;
                continue;
            }
            if (in.command != command)
                return fail(RSI_ERR_PROTOCOL, what + readerText() + " answered another command");
            if (in.readerId != m_readerId)
                return fail(RSI_ERR_READER,
                            what + "reader " + std::to_string(in.readerId) + " answered instead of " + readerText());
            // The terminal's status is folded into the return code: StatusBusy (7) becomes
            // RSI_ERR_TERMINAL + 7.
            if (in.status != 0)
                return fail(RSI_ERR_TERMINAL + in.status, what + readerText()
                                                              + " refused the request: " + link::statusText(in.status)
                                                              + " (status " + std::to_string(in.status) + ")");
            // Callers can rely on these bounds when they pick fields out of the payload.
            if (in.payload.size() < minSize || in.payload.size() > maxSize)
                return fail(RSI_ERR_PROTOCOL,
                            what + "answer of " + std::to_string(in.payload.size()) + " bytes from " + readerText());
            if (answer)
                *answer = std::move(in.payload);
            return RSI_OK;
        }
        // Ends the exchange after more than 8436 useless bytes instead of listening to a
        // chattering line until the deadline.
        if (decoder.skippedBytes() + ignoredFrameBytes > GarbageLimit)
            return fail(RSI_ERR_PROTOCOL, what + "more than " + std::to_string(GarbageLimit) + " bytes of noise from "
                                              + m_where + " and no answer");
    }
}

} // namespace tv::rsi
