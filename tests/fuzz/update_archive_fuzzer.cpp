// Update archives: an entry name the checks let through stays inside the
// program folder, and unpacking any archive writes nothing outside it (no
// file, folder or link that leads out).
#include "updater/UpdateArchive.h"

#include "FuzzSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using namespace tv;
using tv::fuzz::require;

namespace {

bool inside(const QString& path, const QString& folder)
{
    // The added slash keeps a sibling with the same beginning out: "/program2/x" is not inside
    // "/program". The comparison is textual, so callers clean ".." out of the path first.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static tv::fuzz::ScratchFile scratch(QStringLiteral("updates.zip"));
    static const QString root = scratch.folder() + QStringLiteral("/root");
    static const QString base = root + QStringLiteral("/program");

    tv::fuzz::Input input(data, size);
    const QString name = QString::fromUtf8(input.until('\n'));
    // For the name "a/../../x" the cleaned path is "/x", which fails the check if the name was
    // accepted.
    if (UnsafeEntryReason(name).isEmpty())
        require(inside(QDir::cleanPath(QStringLiteral("/program/") + name), QStringLiteral("/program")),
                "an accepted entry name stays inside the folder", name);

    // Leftovers of an earlier input would be blamed on this one, so the tree is rebuilt each time.
    // The archive lies beside root, not in it, and stays out of the listing below.
    QDir(root).removeRecursively();
    QDir().mkpath(base);
    const ExtractResult result = ExtractUpdateArchive(scratch.write(input.rest()), base, 1 << 20);
    require(result.ok || result.message.startsWith(QLatin1String("Error: ")), "a refused archive says why",
            result.message);

    const QStringList top = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    require(top == QStringList{QStringLiteral("program")}, "nothing is written beside the folder", top.join(u' '));
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    // Without the FollowSymlinks flag the walk reports links but does not descend into them.
    QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink()) {
            const QString target = QDir::cleanPath(entry.symLinkTarget());
            // The temporary folder may itself be reached through a link, so a target under either
            // spelling of the base is accepted.
            require(inside(target, base) || inside(target, canonicalBase), "a link stays inside the folder",
                    entry.filePath() + QStringLiteral(" -> ") + entry.symLinkTarget());
        }
    }
    return 0;
}
