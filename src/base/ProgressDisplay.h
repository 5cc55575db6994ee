#pragma once
// Where long engine work shows its progress: a gauge with a text beside it.
// The main window's status bar is one; tests and the command line have their own.

#include <QString>

namespace tv {

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void showGauge(int maximum, const QString& progressText) = 0;
    virtual void setGaugeValue(int value) = 0;
    virtual void hideGauge() = 0;
};

} // namespace tv
