#pragma once
// The controls of a window by their object names, as the operator's design
// names them (bsSkinButtonClose, VSTMachines, ...).

#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace tv::test {

// The child of `parent` named `name`; a missing control ends the test program
// with its name instead of a crash further on.
template <typename T>
T* child(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "%s has no control \"%s\"\n", qPrintable(parent.objectName()), name);
        std::abort();
    }
    return found;
}

} // namespace tv::test
