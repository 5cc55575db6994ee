/*
 * Loads the terminal library and looks up its functions by name. BindRsiLibraryAtStartup builds
 * the path, lets BindRsiLibrary do the work and adds the closing sentence for the operator. A
 * missing required function fails the whole binding, while a missing extension function just
 * leaves its pointer null, so callers must test those before use.
 */
#include "terminal/RsiLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace tv {

QString RsiLibraryPath(const QString& programFolder)
{
    // Adds no separator, so `programFolder` must end with one.
    return programFolder + QStringLiteral("librsidll32.so");
}

bool BindRsiLibrary(const QString& path, RsiLibrary& library, QString* missingWhat)
{
    auto fail = [&](const QString& text) {
        if (missingWhat)
            *missingWhat = text;
        return false;
    };
    // The handle stays open for the life of the process: the functions are
    // used until the program ends.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() may return null, hence the fallback text.
        const char* reason = ::dlerror();
        return fail(QStringLiteral("The terminal communication library \"%1\" could not be loaded: %2")
                        .arg(path, QString::fromLocal8Bit(reason ? reason : "unknown error")));
    }
    // Filled apart from `library`, so a failure halfway leaves the caller's pointers as they were.
    RsiLibrary bound;
// Expands once per function inside this body, so its return leaves BindRsiLibrary at the first
// missing name, after closing the handle.
#define TV_RSI_BIND(result, name, params)                                                                              \
    bound.name = reinterpret_cast<result(*) params>(::dlsym(handle, #name));                                           \
    if (!bound.name) {                                                                                                 \
        ::dlclose(handle);                                                                                             \
        return fail(QStringLiteral("The terminal communication library \"%1\" has no function \"%2\".")                \
                        .arg(path, QStringLiteral(#name)));                                                            \
    }
    RSIDLL32_FUNCTIONS(TV_RSI_BIND)
#undef TV_RSI_BIND
#define TV_RSI_BIND_OPTIONAL(result, name, params)                                                                     \
    bound.name = reinterpret_cast<result(*) params>(::dlsym(handle, #name));
    RSIDLL32_EXTENSION_FUNCTIONS(TV_RSI_BIND_OPTIONAL)
#undef TV_RSI_BIND_OPTIONAL
    bound.bound = true;
    // Hands over all pointers together with `bound`, which is therefore true only with the
    // required functions in place.
    library = bound;
    return true;
}

bool BindRsiLibraryAtStartup(const QString& programFolder, RsiLibrary& library, QString* message)
{
    QString missing;
    if (BindRsiLibrary(RsiLibraryPath(programFolder), library, &missing))
        return true;
    // The message joins the reason, which names the library or function, with the notice that the
    // program ends.
    if (message)
        *message = missing + QStringLiteral("\nThe program cannot run without it and will close now.");
    return false;
}

} // namespace tv
