#pragma once
// Converts a function-key menu text file into the .BIN block beside it.

#include "FkeyMenu.h"

#include <QString>

namespace tv {

class FkeyConverter {
public:
    enum class Outcome { Converted = 0, MalformedMenu = 1, FileError = 3 };

    struct Result {
        Outcome outcome = Outcome::FileError;
        QString binPath; // where the block is (or would have been) written
        QString message; // the reason when not converted, "file:line: text" for a malformed menu
        FkeyMenu menu;   // the menu read, when converted
    };

    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // The output file: the text file's path with its last extension replaced by ".BIN".
    static QString binPathFor(const QString& textPath);

    // Reads, checks and converts the menu; the .BIN appears complete or not at all.
    // A malformed menu removes an older .BIN of the same name so it cannot be sent instead.
    static Result convertFile(const QString& textPath);
};

} // namespace tv
