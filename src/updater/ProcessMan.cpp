/*
 * Finds out whether a program is running by matching processes from /proc with its executable file
 * and then looking for their visible windows. FindProgramWindows leads: it turns the given path
 * into an executable, through ResolveShortcut or FindAssociatedExecutable where needed, takes
 * windows and processes from the supplied sources or from the system, and filters them. The
 * desktop lookups read their files through readGroup and stop at the first hit, so the order of
 * the folders is their precedence.
 */
#include "updater/ProcessMan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <algorithm>

namespace tv {

namespace {

// The executable's full path, as the system reports it (with symbolic links
// resolved); a file replaced since the start still counts under its path.
QString exePathOf(const QString& procDir)
{
    QString link = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    // Linux adds this mark to the link target once the file is unlinked; it is ten characters with
    // its leading blank, so "/opt/a/run (deleted)" becomes "/opt/a/run".
    if (link.endsWith(QStringLiteral(" (deleted)")))
        link.chop(10);
    return link;
}

// Falls back in steps when the exe link cannot be read, as with other users' processes: first the
// program word of the command line, then comm. Linux cuts comm to 15 characters, so it comes last.
QString exeNameOf(const QString& procDir, const QString& exePath)
{
    if (!exePath.isEmpty())
        return QFileInfo(exePath).fileName();
    QFile cmdline(procDir + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray all = cmdline.read(4096);
        // The arguments in cmdline are separated by NUL bytes, so the text before the first one is
        // the program.
        const QByteArray first = all.left(all.indexOf('\0'));
        if (!first.isEmpty())
            return QFileInfo(QFile::decodeName(first)).fileName();
    }
    QFile comm(procDir + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return QString();
}

// Key=value lines of one [group] of a desktop-entry style file.
QHash<QString, QString> readGroup(const QString& path, const QString& group)
{
    QHash<QString, QString> values;
    QFile f(path);
    // An unreadable or missing file gives an empty table, which callers treat like a file without
    // the wanted key.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    bool inGroup = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        // Only the first equals sign splits, so a value may contain more of them; a line without a
        // key is skipped. A key repeated within the group keeps its last value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inGroup && eq > 0 && !line.startsWith(QLatin1Char('#')))
            values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

// Takes the program from an Exec line, dropping its quotes: "/opt/my app/run" %f in quotes as
// shown gives /opt/my app/run. Inside quotes a backslash keeps the next character literally, so an
// escaped quote does not end the quoted part.
QString firstCommandWord(const QString& exec)
{
    QString word;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('\\') && quoted && i + 1 < exec.size()) {
            word += exec.at(++i);
        } else if (c.isSpace() && !quoted) {
            if (!word.isEmpty())
                break;
        } else {
            word += c;
        }
    }
    return word;
}

// The user's own folder comes before the system ones, so a desktop file there hides a system one
// with the same id.
QStringList dataDirs()
{
    QStringList dirs;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    dirs << home;
    dirs << qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

QStringList configDirs()
{
    QStringList dirs;
    dirs << qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    dirs << qEnvironmentVariable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"))
                .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

QString desktopFilePath(const QString& id)
{
    for (const QString& d : dataDirs()) {
        const QString p = d + QStringLiteral("/applications/") + id;
        if (QFileInfo(p).isFile())
            return p;
    }
    return QString();
}

} // namespace

bool SnapshotProcesses(TProcessList& list, const QString& procRoot)
{
    // Cleared before anything can fail, so a false result leaves an empty list and not an earlier
    // snapshot.
    list.clear();
    QDir proc(procRoot);
    if (!proc.exists())
        return false;
    for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const quint32 pid = name.toUInt(&ok);
        // Process folders have numeric names; others such as "sys" are no processes.
        if (!ok)
            continue;
        const QString path = exePathOf(proc.filePath(name));
        const QString exe = exeNameOf(proc.filePath(name), path);
        // A process that ends between the listing and these reads leaves no name and is dropped.
        if (!exe.isEmpty())
            list << TProcessEntry{pid, exe, path};
    }
    // The folder listing is ordered as text, with 10 before 9. FindProgramWindows takes the first
    // match as the lowest id and needs this numeric order.
    std::sort(list.begin(), list.end(),
              [](const TProcessEntry& a, const TProcessEntry& b) { return a.ProcessId < b.ProcessId; });
    return true;
}

QString ResolveShortcut(const QString& shortcutPath)
{
    const QHash<QString, QString> entry = readGroup(shortcutPath, QStringLiteral("Desktop Entry"));
    QString command = firstCommandWord(entry.value(QStringLiteral("Exec")));
    // TryExec is used only when Exec yields no word.
    if (command.isEmpty())
        command = firstCommandWord(entry.value(QStringLiteral("TryExec")));
    if (command.isEmpty())
        return QString();
    // An absolute path is returned without checking that it exists, while a bare name must be
    // found on PATH or the result is empty.
    if (QDir::isAbsolutePath(command))
        return command;
    return QStandardPaths::findExecutable(command);
}

QString FindAssociatedExecutable(const QString& filePath)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(filePath);
    if (!type.isValid())
        return QString();
    QStringList names{type.name()};
    // Association files may list a type under an older name, so its aliases are looked up after
    // the main name.
    names << type.aliases();
    QStringList lists;
    for (const QString& d : configDirs())
        lists << d + QStringLiteral("/mimeapps.list");
    for (const QString& d : dataDirs())
        lists << d + QStringLiteral("/applications/mimeapps.list");
    // The value is a list of desktop ids separated by semicolons; an id without a desktop file or
    // without a resolvable command is passed over for the next.
    const auto firstExisting = [](const QString& ids) {
        for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString path = desktopFilePath(id.trimmed());
            if (!path.isEmpty()) {
                const QString exe = ResolveShortcut(path);
                if (!exe.isEmpty())
                    return exe;
            }
        }
        return QString();
    };
    // The group is the outer loop, so a default in any of the lists wins over an added
    // association, even one in the user's own list.
    for (const QString& group : {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
        for (const QString& list : lists) {
            const QHash<QString, QString> values = readGroup(list, group);
            for (const QString& name : names) {
                const QString exe = firstExisting(values.value(name));
                if (!exe.isEmpty())
                    return exe;
            }
        }
    }
    // The caches are asked only when none of the mimeapps.list files led to a program.
    for (const QString& d : dataDirs()) {
        const QHash<QString, QString> cache =
            readGroup(d + QStringLiteral("/applications/mimeinfo.cache"), QStringLiteral("MIME Cache"));
        for (const QString& name : names) {
            const QString exe = firstExisting(cache.value(name));
            if (!exe.isEmpty())
                return exe;
        }
    }
    return QString();
}

ProgramWindows FindProgramWindows(const QString& programPath, const ProcessSources& sources)
{
    ProgramWindows result;
    const QString suffix = QFileInfo(programPath).suffix().toLower();
    if (suffix == QStringLiteral("exe") || suffix == QStringLiteral("com")) {
        result.executablePath = programPath;
    } else if (suffix == QStringLiteral("desktop") || suffix == QStringLiteral("lnk")) {
        result.executablePath = ResolveShortcut(programPath);
        const QFileInfo target(result.executablePath);
        // A shortcut may lead to a file that cannot be executed itself; the program that opens
        // such a file is then the one to look for.
        if (!result.executablePath.isEmpty() && !target.isExecutable())
            result.executablePath = FindAssociatedExecutable(result.executablePath);
    } else {
        const QFileInfo info(programPath);
        result.executablePath =
            info.isFile() && info.isExecutable() ? programPath : FindAssociatedExecutable(programPath);
    }
    const QString exeName = QFileInfo(result.executablePath).fileName();
    if (exeName.isEmpty())
        return result;

    const std::optional<QList<TWindowInfo>> windows = sources.listWindows ? sources.listWindows() : ListWindows();
    TProcessList processes;
    const bool snapped = sources.snapshot ? sources.snapshot(processes) : SnapshotProcesses(processes);
    // An empty window list means that nothing can be visible, so the search ends. A nullopt list
    // means the windows are unknown, and the search goes on with processes alone.
    if ((windows && windows->isEmpty()) || !snapped || processes.isEmpty())
        return result;
    // Every process started from the program's file counts; the name alone
    // would take another program of that name, or another installation, for it.
    const QFileInfo program(result.executablePath);
    // ExePath has its symbolic links resolved, so the folder must be resolved too or a program
    // reached through a linked folder would never match. It is done for the folder separately
    // because canonicalFilePath is empty for a missing file, and a program whose file is gone can
    // still be running.
    QString programFolder = QFileInfo(program.absolutePath()).canonicalFilePath();
    if (programFolder.isEmpty())
        programFolder = program.absolutePath();
    QString programName = exeName;
    const QString canonical = program.canonicalFilePath();
    if (!canonical.isEmpty()) {
        // When the file itself is a link, its target's folder counts: /usr/bin/app linked to
        // /opt/app/app is compared with /opt/app.
        programFolder = QFileInfo(canonical).path();
        programName = QFileInfo(canonical).fileName();
    }
    QList<quint32> ids;
    for (const TProcessEntry& p : processes) {
        const QFileInfo exe(p.ExePath);
        // An entry without a path cannot be told from a program of that name elsewhere, so it is
        // left out.
        if (!p.ExePath.isEmpty() && p.ExeFile.compare(exeName, Qt::CaseInsensitive) == 0 && exe.path() == programFolder
            && exe.fileName().compare(programName, Qt::CaseInsensitive) == 0)
            ids << p.ProcessId;
    }
    if (ids.isEmpty())
        return result;
    // A provisional choice, the lowest id in a sorted snapshot. It stays set even if no visible
    // window turns up and found remains false.
    result.processId = ids.first();
    if (!windows) {
        result.found = true;
        return result;
    }
    for (const TWindowInfo& w : *windows) {
        if (w.Visible && ids.contains(w.ProcessId)) {
            // The owner of the first visible window replaces it: with ids 40 and 57 and the first
            // such window belonging to 57, processId is 57, while handles collects the windows of
            // both.
            if (result.handles.isEmpty())
                result.processId = w.ProcessId;
            result.handles << w.Handle;
        }
    }
    result.found = !result.handles.isEmpty();
    return result;
}

} // namespace tv
