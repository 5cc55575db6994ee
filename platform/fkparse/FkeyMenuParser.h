#pragma once
// Reads the plain-text function-key menu format of docs/fkey-menu-format.md.

#include "FkeyMenu.h"

#include <QByteArray>
#include <QString>

namespace tv {

struct FkeyMenuError {
    int line = 0; // 1-based line of the menu file the fault is on
    QString message;
};

class FkeyMenuParser {
public:
    static constexpr int MaxLineLength = 256;

    // Parses a whole menu file; false with *error set at the first fault.
    static bool parse(const QByteArray& text, FkeyMenu* menu, FkeyMenuError* error);
};

} // namespace tv
