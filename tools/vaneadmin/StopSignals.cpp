/*
 * Turns SIGINT and SIGTERM into a number that running work can poll, and puts the previous
 * handlers back when the StopSignals object is destroyed.
 */
#include "StopSignals.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace tv::admin {

namespace {

std::atomic<int> g_signal{0};
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};

void onSignal(int number)
{
    // exchange() returns the earlier value, so 0 marks the first signal. _exit(), unlike exit(),
    // may be called in a handler.
    if (g_signal.exchange(number) != 0)
        ::_exit(128 + number);
}

} // namespace

StopSignals::StopSignals()
{
    g_signal = 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
}

int StopSignals::received()
{
    return g_signal.load();
}

} // namespace tv::admin
