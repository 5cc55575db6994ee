#pragma once

namespace tv {

// Waits at least `milliseconds` while pending events keep being handled, so
// windows keep painting and timers keep firing. Event handlers of other parts
// of the program may run inside the wait.
void WaitProcessingMessages(int milliseconds);

} // namespace tv
