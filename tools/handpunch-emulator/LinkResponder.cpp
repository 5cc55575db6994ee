#include "LinkResponder.h"

#include <chrono>
#include <thread>

namespace tv::emu {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::microseconds lineTime(std::size_t bytes, int bitRate)
{
    return std::chrono::microseconds(static_cast<long long>(bytes) * 10 * 1000000 / bitRate);
}

// Writes at the pace of a serial line of the given bit rate (0: at once),
// the line carrying its first byte at `start`. Every chunk is due at an
// absolute time, so a late wake-up never adds up. Returns when the last
// chunk is written; the line is busy until start + lineTime(count).
bool pacedWrite(const LinkResponder::Writer& write, const std::vector<uint8_t>& bytes, std::size_t count, int bitRate,
                Clock::time_point start)
{
    if (bitRate <= 0)
        return write(bytes.data(), count);
    const std::size_t chunk = std::max<std::size_t>(1, std::size_t(bitRate) / 10 / 200);
    for (std::size_t done = 0; done < count;) {
        std::this_thread::sleep_until(start + lineTime(done, bitRate));
        const std::size_t n = std::min(chunk, count - done);
        if (!write(bytes.data() + done, n))
            return false;
        done += n;
    }
    return true;
}

} // namespace

LinkResponder::LinkResponder(EmulatedTerminal& terminal) : m_terminal(terminal) {}

void LinkResponder::reset()
{
    m_decoder.reset();
    m_requests = 0;
    m_answers = 0;
}

bool LinkResponder::onBytes(const uint8_t* data, std::size_t size, const Writer& write)
{
    m_decoder.feed(data, size);
    link::Frame request;
    for (;;) {
        const auto event = m_decoder.next(request);
        if (event == link::FrameDecoder::Event::None)
            return true;
        if (event != link::FrameDecoder::Event::Frame || request.kind != link::KindRequest)
            continue; // a terminal stays silent on a damaged request
        const TerminalFaults faults = m_terminal.faults();
        const auto latency = std::chrono::milliseconds(m_terminal.latencyMs());
        ++m_requests;
        const std::size_t requestBytes = link::HeaderSize + request.payload.size() + link::TrailerSize;
        const auto answer = m_terminal.handle(request);
        if (!answer) {
            m_terminal.addLineBytes(qint64(requestBytes));
            continue;
        }
        std::vector<uint8_t> bytes = link::encodeFrame(*answer);
        m_terminal.addLineBytes(qint64(requestBytes + bytes.size()));
        if (faults.lineBitRate <= 0 && latency.count() > 0)
            std::this_thread::sleep_for(latency);
        // On a paced line the request takes the line once it is free, then
        // the answer follows it.
        Clock::time_point answerStart{};
        if (faults.lineBitRate > 0) {
            const auto requestTime = lineTime(requestBytes, faults.lineBitRate);
            answerStart = std::max(Clock::now(), m_lineFree) + requestTime + latency;
            m_lineFree = answerStart + lineTime(bytes.size(), faults.lineBitRate);
        }
        if (faults.dropAfterRequests > 0 && m_requests > faults.dropAfterRequests) {
            pacedWrite(write, bytes, bytes.size() / 2, faults.lineBitRate, answerStart);
            return false;
        }
        if (++m_answers == faults.corruptAnswer)
            bytes.back() ^= 0x5A;
        if (!pacedWrite(write, bytes, bytes.size(), faults.lineBitRate, answerStart))
            return false;
    }
}

} // namespace tv::emu
