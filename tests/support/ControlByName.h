#pragma once
// Windows keep their widgets private; tests find them by their objectName.

#include <QObject>
#include <QString>

namespace tv::test {

// The child of `window` named `name`; ends the test program when there is none
// (a renamed control is a fault of the window, not a case to skip).
template <typename T>
T* control(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no %s named %s", qPrintable(window.objectName()), T::staticMetaObject.className(), name);
    return found;
}

} // namespace tv::test
