#pragma once
// The progress window the template commands share (value changes, off-line
// unassign, template files): a caption, a gauge and a Cancel button. Cancel
// closes the window and raises the stop flag, which the command reads between
// its steps; the window closes by itself when the gauge reaches its maximum.

#include <QString>

namespace tv {

class TemplateProgress {
public:
    virtual ~TemplateProgress() = default;
    // Caption, gauge at 0 of `maximum`, stop flag cleared; shows the window.
    virtual void begin(const QString& caption, int maximum) = 0;
    // Advances the gauge by one and lets pending events run.
    virtual void advance() = 0;
    // Raised by Cancel since the last begin().
    virtual bool stopRaised() const = 0;
    // Closes the window before the gauge is full (a command that ended early).
    virtual void finish() = 0;
};

// What a template command reports when the operator stopped it.
inline QString InterruptedByUserText()
{
    return QStringLiteral("Interrupted by the User!");
}

} // namespace tv
