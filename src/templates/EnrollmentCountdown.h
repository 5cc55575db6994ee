#pragma once
// The count-down window of a remote enrollment as the enrollment drives it: a
// caption, a label and a gauge of the milliseconds left, and the operator's
// Cancel as a stop flag that the enrollment reads.

#include <QString>

namespace tv {

class EnrollmentCountdown {
public:
    virtual ~EnrollmentCountdown() = default;
    // Clears the stop flag, fills the window (gauge full at `maximumMs`) and shows it.
    virtual void startCountdown(const QString& caption, const QString& label, int maximumMs) = 0;
    virtual void showRemaining(const QString& label, int remainingMs) = 0;
    // Raised by the window's Cancel.
    virtual bool stopRaised() const = 0;
    virtual void closeCountdown() = 0;
};

} // namespace tv
