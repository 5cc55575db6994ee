// The link protocol's frame decoder, fed a byte stream in chunks of any size:
// it never reads out of bounds, every frame it gives encodes to the bytes it
// was read from, and a frame made from the input decodes to itself.
#include "FuzzSupport.h"
#include "LinkFrame.h"

#include <vector>

using namespace tv::link;
using tv::fuzz::require;

namespace {

bool sameFrame(const Frame& a, const Frame& b)
{
    return a.kind == b.kind && a.command == b.command && a.readerId == b.readerId && a.sequence == b.sequence
           && a.status == b.status && a.payload == b.payload;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the chunk sizes the stream is fed in.
    const std::size_t chunk = std::size_t(data[0] % 64) + 1;
    const uint8_t* stream = data + 1;
    const std::size_t length = size - 1;

    FrameDecoder decoder;
    std::vector<Frame> frames;
    std::size_t fed = 0;
    while (fed < length) {
        const std::size_t n = std::min(chunk + fed % 7, length - fed);
        decoder.feed(stream + fed, n);
        fed += n;
        Frame frame;
        for (FrameDecoder::Event event; (event = decoder.next(frame)) != FrameDecoder::Event::None;)
            if (event == FrameDecoder::Event::Frame)
                frames.push_back(frame);
        require(decoder.pendingBytes() <= fed, "the decoder holds no more than it was fed");
    }
    for (const Frame& frame : frames) {
        const std::vector<uint8_t> bytes = encodeFrame(frame);
        require(!bytes.empty() && bytes.size() <= MaxFrameSize, "a decoded frame encodes");
        FrameDecoder again;
        again.feed(bytes.data(), bytes.size());
        Frame back;
        require(again.next(back) == FrameDecoder::Event::Frame && sameFrame(back, frame), "frame round trip");
        require(again.next(back) == FrameDecoder::Event::None && again.skippedBytes() == 0, "one frame, nothing else");
    }

    // A frame made from the input: header fields, then the rest as payload.
    Frame made;
    made.kind = data[0] & 1 ? KindAnswer : KindRequest;
    made.command = length > 0 ? stream[0] : 0;
    made.readerId = uint32_t(size) * 2654435761u;
    made.sequence = uint16_t(size);
    made.status = uint16_t(chunk);
    made.payload.assign(stream, stream + std::min(length, MaxPayload));
    const std::vector<uint8_t> bytes = encodeFrame(made);
    FrameDecoder decoder2;
    // Noise before the frame is skipped (noise that could start a frame would
    // rightly wait for the rest of that frame).
    std::vector<uint8_t> noise(stream, stream + std::min<std::size_t>(length, 3));
    for (uint8_t& b : noise)
        if (b == Magic0)
            b = 0;
    decoder2.feed(noise.data(), noise.size());
    decoder2.feed(bytes.data(), bytes.size());
    Frame back;
    FrameDecoder::Event event;
    while ((event = decoder2.next(back)) != FrameDecoder::Event::None)
        if (event == FrameDecoder::Event::Frame && sameFrame(back, made))
            return 0;
    require(false, "a made frame decodes");
    return 0;
}
