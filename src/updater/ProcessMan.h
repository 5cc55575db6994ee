#pragma once
// Whether a program is running: processes from /proc, top-level windows from
// the X11 window list, and the executable behind a .desktop file or a document.

#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace tv {

struct TWindowInfo {
    quint32 Handle = 0;
    quint32 ProcessId = 0;
    quint32 ThreadId = 0;
    QString Caption;
    QString ClassName;
    bool Visible = false;
    bool Enabled = true;
    bool Maximised = false;
    bool Minimised = false;
    quint32 Parent = 0;
    QRect WindowRect;
    QRect ClientRect;
};

struct TProcessEntry {
    quint32 ProcessId = 0;
    QString ExeFile; // file name without folder
    QString ExePath; // the executable's full path; empty when it cannot be read
};

using TProcessList = QList<TProcessEntry>;
using THandleList = QList<quint32>;

struct ProgramWindows {
    bool found = false;
    quint32 processId = 0;
    THandleList handles;
    QString executablePath;
};

// The top-level windows in the window system's order; nullopt when no window
// system can be reached (no display).
std::optional<QList<TWindowInfo>> ListWindows();
// Every process in ascending id order; false when procRoot cannot be read.
bool SnapshotProcesses(TProcessList& list, const QString& procRoot = QStringLiteral("/proc"));
// The program a .desktop file starts (its Exec command, found on PATH when
// not absolute); empty when there is none.
QString ResolveShortcut(const QString& shortcutPath);
// The program the desktop would start to open the file (by its MIME type and
// the mimeapps.list / mimeinfo.cache associations); empty when there is none.
QString FindAssociatedExecutable(const QString& filePath);

struct ProcessSources {
    std::function<std::optional<QList<TWindowInfo>>()> listWindows;
    std::function<bool(TProcessList&)> snapshot;
};

// Found: a process started from the program's executable (the same folder,
// the file name compared without regard to case) owns a visible top-level
// window; every such process counts, and processes of that name elsewhere do
// not. Without a window system such a process alone decides, as its windows
// cannot be seen.
ProgramWindows FindProgramWindows(const QString& programPath, const ProcessSources& sources = {});

} // namespace tv
