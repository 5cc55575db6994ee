#pragma once
// The terminal communication library rsidll32, bound at run time by name
// from the program folder: one function pointer per library function.

#include "rsidll32.h"

#include <QString>

namespace tv {

struct RsiLibrary {
#define TV_RSI_POINTER(result, name, params) result(*name) params = nullptr;
    RSIDLL32_FUNCTIONS(TV_RSI_POINTER)
    // Our library's additions; null with a library that lacks them.
    RSIDLL32_EXTENSION_FUNCTIONS(TV_RSI_POINTER)
#undef TV_RSI_POINTER

    bool bound = false;
};

// The library file the program loads: ProgramFolder + "librsidll32.so".
QString RsiLibraryPath(const QString& programFolder);

// Loads the library at `path` and binds every function into `library` (the
// additions of our own library only where the library has them). On
// failure `library` stays as it was and `missingWhat` says which library or
// function is missing, as a sentence for the operator.
bool BindRsiLibrary(const QString& path, RsiLibrary& library, QString* missingWhat);

// Binds the program folder's library; on failure `message` is the text the
// desk shows before it ends.
bool BindRsiLibraryAtStartup(const QString& programFolder, RsiLibrary& library, QString* message);

} // namespace tv
