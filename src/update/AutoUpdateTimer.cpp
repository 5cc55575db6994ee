/*
 * Waits ten seconds by default after the window is shown, then runs one update check through the
 * functions wired in from outside and asks the user whether to start the updater. An unset
 * isBoxChecked counts as checked; the other two functions are skipped when unset.
 */
#include "update/AutoUpdateTimer.h"

#include "base/DialogSeam.h"

namespace tv {

// Kilobytes are rounded down: 1536 bytes show as 1.
QString NewVersionMessage(const UpdateCheckResult& r)
{
    return QStringLiteral("A New Version of Tallyvane is available for download!\r\n\r\nCurrent Version: %1\r\n"
                          "New Version: %2\r\nUpdate Size: %3\r\n\r\nWould you like to run the Online Update Now?")
        .arg(r.currentVersion, r.serverVersion)
        .arg(r.size / 1024);
}

AutoUpdateTimer::AutoUpdateTimer(QObject* parent) : QObject(parent)
{
    TimerAutoUpdate.setSingleShot(true);
    TimerAutoUpdate.setInterval(10000);
    connect(&TimerAutoUpdate, &QTimer::timeout, this, &AutoUpdateTimer::TimerAutoUpdateTimer);
}

void AutoUpdateTimer::windowShown(bool boxChecked)
{
    if (boxChecked)
        TimerAutoUpdate.start();
}

void AutoUpdateTimer::TimerAutoUpdateTimer()
{
    // The slot is public, so a direct call while the timer still runs must not be followed by a
    // second check.
    TimerAutoUpdate.stop();
    if (isBoxChecked && !isBoxChecked())
        return;
    if (!checkForUpdate)
        return;
    const UpdateCheckResult result = checkForUpdate();
    if (!result.available)
        return;
    if (Dialogs().message(MsgIcon::Information, MsgButtons::YesNo, NewVersionMessage(result)) == MsgResult::Yes
        && runOnlineUpdate)
        runOnlineUpdate();
}

} // namespace tv
