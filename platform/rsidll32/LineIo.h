// Blocking reads and writes with deadlines on a socket or serial file
// descriptor, and opening TCP connections and serial lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tv::rsi {

using Clock = std::chrono::steady_clock;

enum class ReadResult { Data, Timeout, Closed };
enum class DrainResult { Quiet, StillSending, Closed };

// Writes all bytes before the deadline; false on error, close or time-out.
bool writeAll(int fd, bool isSocket, const uint8_t* data, std::size_t size, Clock::time_point deadline);
// Waits up to timeoutMs for some bytes; *got is set for ReadResult::Data.
ReadResult readSome(int fd, uint8_t* buffer, std::size_t size, int timeoutMs, std::size_t* got);
// Reads and throws away what is waiting, at most maxBytes and until the
// deadline: StillSending when more was waiting after that.
DrainResult discardPending(int fd, std::size_t maxBytes, Clock::time_point deadline);

// A connected TCP socket, or -1 with the reason (refused, timed out, not
// resolvable, ...) in *reason.
int connectTcp(const std::string& host, int port, int timeoutMs, std::string* reason);
// An open serial line in raw 8N1 mode at the bit rate, or -1 with the
// system's reason in *reason.
int openSerialLine(const std::string& path, int bitRate, std::string* reason);
bool isSupportedBitRate(int bitRate);

} // namespace tv::rsi
