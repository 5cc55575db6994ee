/*
 * Unpacks a zip archive over a folder in three passes, so that a failure part way can be rolled
 * back. The first pass collects the entries in a list and refuses bad names, links and sizes
 * before anything is written. The second writes files and links under temporary names, and the
 * third renames them into place while moving old files to backups. When a rename fails, putBack
 * has to run before rollback, because a newly made folder can only be removed once the new files
 * in it are gone.
 */
#include "updater/UpdateArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace tv {

namespace {

// Uses zip_discard rather than zip_close: the archive is only read, so there is nothing to write
// back.
struct ZipClose {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// What the checking pass learns about one entry; the later passes work from these. readEntry opens
// by index, so two entries with the same name stay distinct.
struct Entry {
    zip_uint64_t index = 0;
    QString name; // cleaned relative path
    bool directory = false;
    bool symlink = false;
    QByteArray linkTarget;
    zip_uint64_t size = 0;
    int mode = -1; // Unix permission bits, -1 when the archive has none
};

enum class LinkPath { Inside, Outside, ThroughLink };

// Follows a link's target step by step from the program folder, as the file
// system would: through the link's own folders, then the target's parts. Each
// step must stay inside the folder, and no step may be a link (one of the
// archive's or one already on disk), since a link's ".." would climb from
// where it points rather than from where it sits.
LinkPath followLink(const QString& linkName, const QString& target, const QSet<QString>& archiveLinks,
                    const QString& base)
{
    // The link's own name is dropped, since a relative target counts from the folder holding the
    // link. For bin/a with target ../lib/b the parts are bin, .., lib, b and the walk ends at
    // lib/b, Inside. With target ../../b the second .. finds path empty, so the result is Outside.
    QStringList parts = linkName.split(QLatin1Char('/'));
    parts.removeLast();
    parts += target.split(QLatin1Char('/'));
    QStringList path;
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QStringLiteral("."))
            continue;
        if (part == QStringLiteral("..")) {
            if (path.isEmpty())
                return LinkPath::Outside;
            path.removeLast();
            continue;
        }
        path << part;
        const QString relative = path.join(QLatin1Char('/'));
        // The last part is tested like those before it, so a link whose target is itself a link is
        // refused too. A target that does not exist passes.
        if (archiveLinks.contains(relative) || QFileInfo(base + QLatin1Char('/') + relative).isSymLink())
            return LinkPath::ThroughLink;
    }
    return LinkPath::Inside;
}

// Whether a folder above the entry is one of the archive's links.
bool isBelowLink(const QString& name, const QSet<QString>& archiveLinks)
{
    // For a/b/c this tests a, then a/b, but not the full name, so a link does not count as lying
    // below itself.
    for (qsizetype slash = name.indexOf(QLatin1Char('/')); slash >= 0;
         slash = name.indexOf(QLatin1Char('/'), slash + 1))
        if (archiveLinks.contains(name.left(slash)))
            return true;
    return false;
}

QString zipError(zip_t* z)
{
    return QString::fromLocal8Bit(zip_strerror(z));
}

// Streams one entry to sink in blocks of up to 64 KB and fails when it yields more than limit
// bytes. The total is checked before a block is passed on, so sink never receives more than limit.
// Blocks handed over before a failure stay with the caller, who has to discard them.
bool readEntry(zip_t* z, const Entry& e, qint64 limit, const std::function<bool(const char*, qint64)>& sink,
               QString& error)
{
    std::unique_ptr<zip_file_t, ZipFileClose> f(zip_fopen_index(z, e.index, 0));
    if (!f) {
        error = zipError(z);
        return false;
    }
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), buffer, sizeof buffer);
        if (n < 0) {
            error = QString::fromLocal8Bit(zip_file_strerror(f.get()));
            return false;
        }
        if (n == 0)
            break;
        total += n;
        if (total > limit) {
            error = QStringLiteral("the entry is larger than the archive says");
            return false;
        }
        if (!sink(buffer, n)) {
            error = QStringLiteral("write failed");
            return false;
        }
    }
    return true;
}

} // namespace

// Meant for the raw name, before QDir::cleanPath could hide a climb. Only whole parts count as
// climbing: a/../b is refused although it would stay inside, while a..b passes.
QString UnsafeEntryReason(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("an entry without a name");
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("a backslash in the path");
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("an absolute path");
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(name).hasMatch())
        return QStringLiteral("a drive prefix");
    if (name.contains(QChar(0)))
        return QStringLiteral("a control character in the path");
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")))
        return QStringLiteral("a path that climbs out of the program folder");
    return QString();
}

// The returns before the staging loop need no rollback, because nothing has been written by then.
// baseFolder is expected to exist, since makeFolder creates only folders below it.
ExtractResult ExtractUpdateArchive(const QString& archivePath, const QString& baseFolder, qint64 maxExpandedBytes)
{
    ExtractResult result;
    int code = 0;
    std::unique_ptr<zip_t, ZipClose> z(
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!z) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        result.message = QStringLiteral("Error: The update archive cannot be opened: ")
                         + QString::fromLocal8Bit(zip_error_strerror(&err));
        zip_error_fini(&err);
        return result;
    }

    // Check every entry before writing anything.
    QList<Entry> entries;
    qint64 expanded = 0;
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            result.message = QStringLiteral("Error: The update archive is damaged: ") + zipError(z.get());
            return result;
        }
        const QString raw = QString::fromUtf8(st.name);
        const QString reason = UnsafeEntryReason(raw);
        if (!reason.isEmpty()) {
            result.message = QStringLiteral("Error: The update archive was refused, it holds %1: %2").arg(reason, raw);
            return result;
        }
        Entry e;
        e.index = zip_uint64_t(i);
        e.directory = raw.endsWith(QLatin1Char('/'));
        // Drops a trailing slash and . parts, so lib/ and ./lib both become lib and link names can
        // be compared with folder paths later. The trailing slash therefore has to be looked at
        // before this, on the raw name.
        e.name = QDir::cleanPath(raw);
        // A missing size counts as 0, which is also the read limit later, so such a file fails as
        // soon as it delivers data.
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(z.get(), e.index, 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX) {
            // Unix archives keep the file mode in the upper 16 bits: 0x81ED0000 gives 0x81ED,
            // octal 100755, a regular file with permissions 755.
            const mode_t mode = attributes >> 16;
            if (S_ISLNK(mode))
                e.symlink = true;
            else if (S_ISDIR(mode))
                e.directory = true;
            // Only the nine permission bits are kept, so a set-user-ID bit is dropped. If none is
            // set, mode stays -1 and no chmod follows.
            if (mode & 0777)
                e.mode = int(mode & 0777);
        }
        if (e.name == QStringLiteral("."))
            continue;
        // A zip stores a link's target as the entry's data. It is read now, up to 4096 bytes,
        // because the target has to be judged before anything is written.
        if (e.symlink) {
            QString error;
            if (!readEntry(
                    z.get(), e, 4096,
                    [&](const char* d, qint64 n) {
                        e.linkTarget.append(d, n);
                        return true;
                    },
                    error)) {
                result.message = QStringLiteral("Error: The update archive is damaged (%1): %2").arg(raw, error);
                return result;
            }
            const QString target = QString::fromUtf8(e.linkTarget);
            if (target.isEmpty() || QDir::isAbsolutePath(target) || target.contains(QLatin1Char('\\'))) {
                result.message = QStringLiteral("Error: The update archive was refused, it holds a link pointing "
                                                "out of the program folder: %1")
                                     .arg(raw);
                return result;
            }
        }
        // Adds up the announced sizes; readEntry later stops a file that delivers more than it
        // announced. The default limit of 1 << 30 appears as 1024 MB in the message.
        expanded += qint64(e.size);
        if (expanded > maxExpandedBytes) {
            result.message = QStringLiteral("Error: The update archive was refused, it expands to more than %1 MB.")
                                 .arg(maxExpandedBytes >> 20);
            return result;
        }
        entries << e;
    }

    const QString base = QDir(baseFolder).absolutePath();
    // All link names are collected before any entry is judged, because an entry may precede the
    // link it lies below or leads through.
    QSet<QString> archiveLinks;
    for (const Entry& e : entries)
        if (e.symlink)
            archiveLinks.insert(e.name);
    for (const Entry& e : entries) {
        if (isBelowLink(e.name, archiveLinks)) {
            result.message =
                QStringLiteral("Error: The update archive was refused, it holds an entry below a link: ") + e.name;
            return result;
        }
        if (!e.symlink)
            continue;
        switch (followLink(e.name, QString::fromUtf8(e.linkTarget), archiveLinks, base)) {
        case LinkPath::Inside: break;
        case LinkPath::Outside:
            result.message = QStringLiteral("Error: The update archive was refused, it holds a link pointing out of "
                                            "the program folder: ")
                             + e.name;
            return result;
        case LinkPath::ThroughLink:
            result.message = QStringLiteral("Error: The update archive was refused, it holds a link that leads "
                                            "through another link: ")
                             + e.name;
            return result;
        }
    }
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    QStringList createdFolders;
    struct Staged {
        QString temp;
        QString target;
        QString name;
    };
    QList<Staged> staged;
    // Undoes the staging pass. Folders were recorded parent first, so they are removed in reverse;
    // rmdir takes only empty ones.
    const auto rollback = [&] {
        for (const Staged& s : staged)
            QFile::remove(s.temp);
        for (auto it = createdFolders.crbegin(); it != createdFolders.crend(); ++it)
            QDir().rmdir(*it);
    };
    // Creates missing folders one at a time, so that just those made here are recorded for
    // rollback. An empty path means base itself. A part that exists as a file or a dangling link
    // is a failure.
    const auto makeFolder = [&](const QString& relative) -> bool {
        QString path = base;
        for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            path += QLatin1Char('/') + part;
            const QFileInfo info(path);
            if (info.isDir())
                continue;
            if (info.exists() || info.isSymLink() || !QDir().mkdir(path))
                return false;
            createdFolders << path;
        }
        // An existing link inside the folder must not lead the files elsewhere.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // The added slash keeps siblings out: with base /opt/app, /opt/app/lib passes but
        // /opt/app2 does not.
        return canonical == canonicalBase || canonical.startsWith(canonicalBase + QLatin1Char('/'));
    };

    int serial = 0;
    for (const Entry& e : entries) {
        if (e.directory) {
            if (!makeFolder(e.name)) {
                rollback();
                result.message = QStringLiteral("Error: Unable to create the folder: ") + e.name;
                return result;
            }
            continue;
        }
        const QString folder = QFileInfo(e.name).path();
        if (!makeFolder(folder == QStringLiteral(".") ? QString() : folder)) {
            rollback();
            result.message = QStringLiteral("Error: Unable to create the folder for: ") + e.name;
            return result;
        }
        const QString target = base + QLatin1Char('/') + e.name;
        // The temporary lies in the target's own folder, so the later rename stays within one file
        // system. The serial number keeps two entries with the same name apart.
        const QString temp = QFileInfo(target).path()
                             + QStringLiteral("/.%1.tvupdate-%2-%3")
                                   .arg(QFileInfo(target).fileName())
                                   .arg(qint64(::getpid()))
                                   .arg(++serial);
        // Recorded before the file is created, so rollback also removes one that was only partly
        // written.
        staged << Staged{temp, target, e.name};
        QString error;
        if (e.symlink) {
            QFile::remove(temp);
            if (::symlink(e.linkTarget.constData(), QFile::encodeName(temp).constData()) != 0) {
                rollback();
                result.message = QStringLiteral("Error: Unable to write: ") + e.name;
                return result;
            }
            continue;
        }
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            rollback();
            result.message = QStringLiteral("Error: Unable to write: ") + e.name;
            return result;
        }
        const bool ok = readEntry(
            z.get(), e, qint64(e.size), [&](const char* d, qint64 n) { return out.write(d, n) == n; }, error);
        // Buffered data may fail only when it is written out, so the flush counts as well.
        const bool flushed = out.flush();
        out.close();
        if (!ok || !flushed) {
            rollback();
            result.message = QStringLiteral("Error: The update archive is damaged (%1): %2").arg(e.name, error);
            return result;
        }
        // Done under the temporary name, so the file appears at its target with its permissions
        // already set.
        if (e.mode >= 0)
            ::chmod(QFile::encodeName(temp).constData(), mode_t(e.mode));
    }

    // Put every file in place, moving what it replaces aside first. When one
    // cannot be put in place, what was already replaced is put back, so the
    // folder is either wholly updated or as it was.
    struct Replaced {
        QString target;
        QString backup; // empty when nothing was there
    };
    QList<Replaced> replaced;
    // Undoes the replacements newest first and returns the targets it could not restore. The order
    // matters when a name occurs twice: the second entry's backup is the first entry's new file,
    // so it goes back first, and then the original takes its place.
    const auto putBack = [&] {
        QStringList lost;
        for (auto it = replaced.crbegin(); it != replaced.crend(); ++it) {
            const QByteArray target = QFile::encodeName(it->target);
            const bool ok = it->backup.isEmpty()
                                ? ::unlink(target.constData()) == 0
                                : ::rename(QFile::encodeName(it->backup).constData(), target.constData()) == 0;
            if (!ok)
                lost << it->target;
        }
        return lost;
    };
    for (const Staged& s : staged) {
        const QByteArray target = QFile::encodeName(s.target);
        struct stat st;
        // lstat looks at a link itself, so a link at the target is moved aside as a link, even a
        // dangling one, and what it points to stays untouched. A folder in the way is a failure.
        const bool exists = ::lstat(target.constData(), &st) == 0;
        QString backup;
        bool ok = !exists || !S_ISDIR(st.st_mode);
        if (ok && exists) {
            backup = QFileInfo(s.target).path()
                     + QStringLiteral("/.%1.tvupdate-old-%2-%3")
                           .arg(QFileInfo(s.target).fileName())
                           .arg(qint64(::getpid()))
                           .arg(++serial);
            ok = ::rename(target.constData(), QFile::encodeName(backup).constData()) == 0;
            if (!ok)
                backup.clear();
        }
        if (ok && ::rename(QFile::encodeName(s.temp).constData(), target.constData()) != 0) {
            ok = false;
            // This entry is not in replaced yet, so putBack would miss it; its old file goes back
            // here.
            if (!backup.isEmpty())
                ::rename(QFile::encodeName(backup).constData(), target.constData());
        }
        if (!ok) {
            result.notReplaced << s.name;
            const QStringList lost = putBack();
            rollback();
            result.message = QStringLiteral("Error: Unable to replace: ") + s.name;
            if (lost.isEmpty())
                result.message += QStringLiteral(". No file was changed.");
            else
                result.message += QStringLiteral(". Unable to put back: ") + lost.join(QStringLiteral(", "))
                                  + QStringLiteral(" (the old files are kept beside them as .*.tvupdate-old-*).");
            return result;
        }
        replaced << Replaced{s.target, backup};
    }
    // Backups are deleted only now, when no later rename can need them.
    for (const Replaced& r : replaced)
        if (!r.backup.isEmpty())
            QFile::remove(r.backup);
    result.ok = true;
    result.message = QStringLiteral("Done! Updates have been applied successfully.");
    return result;
}

} // namespace tv
