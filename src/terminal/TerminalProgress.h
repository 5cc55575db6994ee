#pragma once
// The progress callbacks of the user-store download and of remote enrollment;
// setting the flag stops the download or aborts the enrollment.

#include <functional>

namespace tv {

using DownloadProgressEvent =
    std::function<void(int bank, int usersRead, int kilobytesRead, int recordsPerBank, bool& stop)>;

using EnrollProgressEvent = std::function<void(int totalMs, int remainingMs, bool statusFailed, bool& cancel)>;

} // namespace tv
