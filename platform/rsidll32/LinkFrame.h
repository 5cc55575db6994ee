// Frame codec of the terminal link protocol (docs/link-protocol.md), shared by
// rsidll32 and the terminal emulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tv::link {

constexpr uint8_t Magic0 = 0x48;      // 'H'
constexpr uint8_t Magic1 = 0x50;      // 'P'
constexpr uint8_t KindRequest = 0x51; // 'Q'
constexpr uint8_t KindAnswer = 0x41;  // 'A'
constexpr std::size_t HeaderSize = 14;
constexpr std::size_t TrailerSize = 4;
constexpr std::size_t MaxPayload = 4200;
constexpr std::size_t MaxFrameSize = HeaderSize + MaxPayload + TrailerSize;

struct Frame {
    uint8_t kind = KindRequest;
    uint8_t command = 0;
    uint32_t readerId = 0;
    uint16_t sequence = 0;
    uint16_t status = 0;
    std::vector<uint8_t> payload;
};

uint32_t checksum(const uint8_t* data, std::size_t size);

// The bytes of one frame on the line. Payloads above MaxPayload are not
// encodable: the result is then empty.
std::vector<uint8_t> encodeFrame(const Frame& frame);

// Splits a byte stream into frames. Bytes that cannot start a frame are
// skipped and counted; a frame with a wrong checksum or an oversized length is
// reported and dropped, and decoding resumes right after its first byte. A
// frame start that is still incomplete is skipped as soon as a whole frame
// with a sound checksum follows it, so a stray or cut-off header never holds
// back the frames behind it.
class FrameDecoder {
public:
    enum class Event { None, Frame, BadChecksum, Oversized };

    void feed(const uint8_t* data, std::size_t size);
    Event next(Frame& frame);
    std::size_t skippedBytes() const { return m_skipped; }
    std::size_t pendingBytes() const { return m_buffer.size() - m_start; }
    void reset();

private:
    void drop(std::size_t count, bool countAsSkipped);

    std::vector<uint8_t> m_buffer;
    std::size_t m_start = 0;
    std::size_t m_skipped = 0;
};

} // namespace tv::link
