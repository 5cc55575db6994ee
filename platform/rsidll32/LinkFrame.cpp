/*
 * Turns frames into bytes and finds them again in a stream that may hold noise, cut-off frames or
 * damage. A frame is a 14-byte header, the payload and a 4-byte CRC-32 over both, with numbers
 * stored low byte first. The receiver calls feed() with whatever has arrived and then next() until
 * it returns None; incomplete data waits in the buffer for the next feed().
 */
#include "LinkFrame.h"

#include <cstring>
#include <zlib.h>

namespace tv::link {

namespace {

// Low byte first: 0x1234 goes out as 0x34, 0x12.
void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Puts the value together byte by byte, so p needs no alignment and the host's byte order does not
// matter.
uint16_t get16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Whether a whole frame with a sound checksum starts at p (avail bytes there).
bool soundFrameAt(const uint8_t* p, std::size_t avail)
{
    if (avail < HeaderSize + TrailerSize || p[0] != Magic0 || p[1] != Magic1
        || (p[2] != KindRequest && p[2] != KindAnswer))
        return false;
    // The size test above guarantees that the length field is there to read; the next test does
    // the same for payload and trailer before the checksum is calculated.
    const std::size_t length = get16(p + 12);
    return length <= MaxPayload && avail >= HeaderSize + length + TrailerSize
           && checksum(p, HeaderSize + length) == get32(p + HeaderSize + length);
}

} // namespace

uint32_t checksum(const uint8_t* data, std::size_t size)
{
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), data, uInt(size)));
}

std::vector<uint8_t> encodeFrame(const Frame& frame)
{
    if (frame.payload.size() > MaxPayload)
        return {};
    std::vector<uint8_t> out;
    out.reserve(HeaderSize + frame.payload.size() + TrailerSize);
    out.push_back(Magic0);
    out.push_back(Magic1);
    out.push_back(frame.kind);
    out.push_back(frame.command);
    put32(out, frame.readerId);
    put16(out, frame.sequence);
    put16(out, frame.status);
    put16(out, uint16_t(frame.payload.size()));
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    // The checksum is calculated before put32() appends to out, so it covers header and payload
    // but not itself.
    put32(out, checksum(out.data(), out.size()));
    return out;
}

void FrameDecoder::feed(const uint8_t* data, std::size_t size)
{
    // Consumed bytes are removed only once they make up at least half of the buffer, so the
    // remaining ones are not moved on every call.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
}

void FrameDecoder::reset()
{
    m_buffer.clear();
    m_start = 0;
    m_skipped = 0;
}

void FrameDecoder::drop(std::size_t count, bool countAsSkipped)
{
    m_start += count;
    if (countAsSkipped)
        m_skipped += count;
}

// Fills frame only when it returns Event::Frame. After an error event, decoding can go on with the
// next call.
FrameDecoder::Event FrameDecoder::next(Frame& frame)
{
    for (;;) {
        const std::size_t avail = m_buffer.size() - m_start;
        if (avail == 0)
            return Event::None;
        const uint8_t* p = m_buffer.data() + m_start;
        if (p[0] != Magic0) {
            drop(1, true);
            continue;
        }
        // Magic and kind take three bytes; with fewer, no decision is possible yet and the bytes
        // are kept.
        if (avail < 3)
            return Event::None;
        if (p[1] != Magic1 || (p[2] != KindRequest && p[2] != KindAnswer)) {
            drop(1, true);
            continue;
        }
        if (avail < HeaderSize)
            return Event::None;
        const std::size_t length = get16(p + 12);
        if (length > MaxPayload) {
            drop(1, true);
            return Event::Oversized;
        }
        const std::size_t total = HeaderSize + length + TrailerSize;
        if (avail < total) {
            // A start whose frame never completes (a stray or cut-off header)
            // must not swallow what follows: it is given up as soon as a
            // sound frame is waiting behind it.
            const uint8_t* later = p + 1;
            // Tries each later 'H' as a possible start. When later reaches the end of the data,
            // memchr searches zero bytes and returns null, which ends the loop.
            while ((later = static_cast<const uint8_t*>(std::memchr(later, Magic0, avail - std::size_t(later - p))))) {
                if (soundFrameAt(later, avail - std::size_t(later - p)))
                    break;
                ++later;
            }
            if (!later)
                return Event::None;
            drop(std::size_t(later - p), true);
            continue;
        }
        if (checksum(p, HeaderSize + length) != get32(p + HeaderSize + length)) {
            // Only one byte is dropped because the length field itself may be damaged, and a good
            // frame may start inside the supposed one.
            drop(1, true);
            return Event::BadChecksum;
        }
        frame.kind = p[2];
        frame.command = p[3];
        frame.readerId = get32(p + 4);
        frame.sequence = get16(p + 8);
        frame.status = get16(p + 10);
        // The payload is copied, since a later feed() may move the buffer.
        frame.payload.assign(p + HeaderSize, p + HeaderSize + length);
        drop(total, false);
        return Event::Frame;
    }
}

} // namespace tv::link
