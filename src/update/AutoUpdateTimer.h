#pragma once
// The automatic update check: a one-shot timer armed when the main window is
// shown with "Auto Check for Online Updates (Recommended)" checked; when it
// fires and the box is still checked, a newer version is offered.

#include "update/UpdateCheck.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace tv {

// "A New Version of Tallyvane is available ..." with the size in whole kilobytes.
QString NewVersionMessage(const UpdateCheckResult& result);

class AutoUpdateTimer : public QObject {
    Q_OBJECT
public:
    explicit AutoUpdateTimer(QObject* parent = nullptr);

    // What the main window wires in.
    std::function<bool()> isBoxChecked;
    std::function<UpdateCheckResult()> checkForUpdate;
    std::function<void()> runOnlineUpdate;

    void setInterval(int milliseconds) { TimerAutoUpdate.setInterval(milliseconds); }
    bool isActive() const { return TimerAutoUpdate.isActive(); }

    // FormShow: arms the timer when the box is checked at that moment.
    void windowShown(bool boxChecked);

public slots:
    void TimerAutoUpdateTimer();

private:
    QTimer TimerAutoUpdate;
};

} // namespace tv
