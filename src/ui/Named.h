#pragma once
// Gives a widget made in place its objectName, by which tests and style
// sheets find it.

#include <QString>

namespace tv {

template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace tv
