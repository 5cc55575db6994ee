#pragma once
// The terminal's 4096-byte function-key data block: building it from a menu and reading it back.

#include "FkeyMenu.h"

#include <QByteArray>
#include <QString>

namespace tv {

class FkeyBlock {
public:
    // The block with no menus (it clears the terminal's function-key menus).
    static QByteArray clearBlock();

    // The block for a menu, keys in F-number order; empty with *error set when the
    // menu breaks a limit of the block.
    static QByteArray encode(const FkeyMenu& menu, QString* error = nullptr);

    // Reads a block back; false with *error set when it is not a well-formed block.
    static bool decode(const QByteArray& block, FkeyMenu* menu = nullptr, QString* error = nullptr);

    // Checks a menu against the block's limits; false with *error set on the first fault.
    static bool check(const FkeyMenu& menu, QString* error = nullptr);
};

} // namespace tv
