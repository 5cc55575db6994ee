#pragma once
// SIGINT and SIGTERM for the commands that work terminals: while a
// StopSignals lives, the first signal only asks the work to end at its next
// step (what was committed stays); a second one ends the program at once.

namespace tv::admin {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal received so far, 0 when none.
    static int received();
    // The exit status of a command ended by that signal (128 + its number).
    static int exitStatus() { return 128 + received(); }
};

} // namespace tv::admin
