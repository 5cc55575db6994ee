// The terminal's side of one link connection: decodes requests, has the
// terminal answer them and writes the answers, with the connection faults.
#pragma once

#include "EmulatedTerminal.h"
#include "LinkFrame.h"

#include <chrono>
#include <functional>

namespace tv::emu {

class LinkResponder {
public:
    using Writer = std::function<bool(const uint8_t*, std::size_t)>;

    explicit LinkResponder(EmulatedTerminal& terminal);

    // False when the connection is to be dropped now.
    bool onBytes(const uint8_t* data, std::size_t size, const Writer& write);
    void reset();
    // Sound requests received since the last reset, for any reader.
    int requestCount() const { return m_requests; }

private:
    EmulatedTerminal& m_terminal;
    link::FrameDecoder m_decoder;
    int m_requests = 0;
    int m_answers = 0;
    // Paced line: when the emulated line has carried every byte so far.
    std::chrono::steady_clock::time_point m_lineFree{};
};

} // namespace tv::emu
