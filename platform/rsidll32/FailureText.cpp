#include "FailureText.h"

#include <cstdio>
#include <cstring>

namespace tv::rsi {

namespace {

thread_local std::string t_lastFailure;

} // namespace

int32_t noteThreadFailure(int32_t code, const std::string& text)
{
    t_lastFailure = text;
    return code;
}

std::string threadFailure()
{
    return t_lastFailure;
}

std::string secondsText(int ms)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", ms / 1000.0);
    return buf;
}

std::string systemErrorText(int error)
{
    char buf[256];
    // The GNU strerror_r returns its text (maybe a static one), not an int.
    return ::strerror_r(error, buf, sizeof buf);
}

} // namespace tv::rsi
