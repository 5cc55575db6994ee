// Why the last call failed, in words: kept per thread (rsiGetLastErrorText
// with channel 0) and per channel, like errno but as text.
#pragma once

#include <cstdint>
#include <string>

namespace tv::rsi {

// Notes the text as the calling thread's last failure and returns code.
int32_t noteThreadFailure(int32_t code, const std::string& text);
std::string threadFailure();

// "3 s", "0.4 s": a time-out in seconds as the texts give it.
std::string secondsText(int ms);
// The system's text for an errno value.
std::string systemErrorText(int error);

} // namespace tv::rsi
