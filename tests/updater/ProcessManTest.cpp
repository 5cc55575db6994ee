/*
 * Tests how a running program is found from a path: a shortcut or document is first resolved to
 * its executable, then processes are matched by that executable's path, and then their visible
 * windows are collected. ProcessSources supplies the window list and the process snapshot, so most
 * tests feed in made-up data. One test runs real processes and another reads the real process
 * list. Without a display there is no window list, and a matching process is enough.
 */
#include "updater/ProcessMan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tv;

class ProcessManTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Makes a small script with the owner's execute bit, for tests that need an executable path to
    // exist. The tests do not run it, and repeated calls with one name give the same path.
    QString executable(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    static void write(const QString& path, const QByteArray& text)
    {
        // Creates the parent folders first, since QFile does not; the nested data and config paths
        // further down depend on it.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    static TWindowInfo window(quint32 handle, quint32 pid, bool visible)
    {
        TWindowInfo w;
        w.Handle = handle;
        w.ProcessId = pid;
        w.Visible = visible;
        return w;
    }

private slots:
    void snapshotFindsThisProcessInOrder()
    {
        TProcessList list;
        QVERIFY(SnapshotProcesses(list));
        const auto self = std::find_if(list.cbegin(), list.cend(),
                                       [](const TProcessEntry& p) { return p.ProcessId == quint32(::getpid()); });
        QVERIFY(self != list.cend());
        QCOMPARE(self->ExeFile, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        // The snapshot reports the resolved path, so the expected one is made canonical too; with
        // a symbolic link in the build path the two would otherwise differ.
        QCOMPARE(self->ExePath, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        // Entries have to come in ascending order of process id.
        QVERIFY(std::is_sorted(list.cbegin(), list.cend(), [](const TProcessEntry& a, const TProcessEntry& b) {
            return a.ProcessId < b.ProcessId;
        }));
    }

    void snapshotOfMissingProcFails()
    {
        // Starts with an entry in the list, so the test shows that a failed snapshot empties it
        // and leaves no stale processes.
        TProcessList list{{1, "x", "/x"}};
        QVERIFY(!SnapshotProcesses(list, dir.filePath("no-proc")));
        QVERIFY(list.isEmpty());
    }

    void runningDecision_data()
    {
        QTest::addColumn<QList<TProcessEntry>>("processes");
        QTest::addColumn<bool>("haveDisplay");
        QTest::addColumn<QList<TWindowInfo>>("windows");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QList<quint32>>("handles");
        // Process 20 has one hidden window, process 30 two visible ones, 2 and 3, and process 40
        // one visible. That is why rows that match process 30 expect the handles 2 and 3.
        const QList<TWindowInfo> w{window(1, 20, false), window(2, 30, true), window(3, 30, true), window(4, 40, true)};
        // the same, where process 20 also shows a window
        const QList<TWindowInfo> w20 = w + QList<TWindowInfo>{window(5, 20, true)};
        // The same path that executable("vanedesk") returns in runningDecision().
        const QString exe = dir.filePath("vanedesk");
        const QString other = dir.filePath("other/vanedesk");
        QTest::newRow("visible window") << QList<TProcessEntry>{{10, "bash", "/bin/bash"}, {30, "vanedesk", exe}}
                                        << true << w << true << QList<quint32>{2, 3};
        // Letter case is ignored, although the file made on disk is called vanedesk.
        QTest::newRow("other letter case") << QList<TProcessEntry>{{30, "VaneDesk", dir.filePath("VaneDesk")}} << true
                                           << w << true << QList<quint32>{2, 3};
        // With a display, a process whose windows are all hidden does not count as running.
        QTest::newRow("only hidden windows")
            << QList<TProcessEntry>{{20, "vanedesk", exe}} << true << w << false << QList<quint32>{};
        // The search must not stop at process 20, which matches first but has no visible window.
        QTest::newRow("every process of the program counts")
            << QList<TProcessEntry>{{20, "vanedesk", exe}, {30, "vanedesk", exe}} << true << w << true
            << QList<quint32>{2, 3};
        // Uses w20, where process 20 does show a window, so its folder is the only reason to
        // reject it.
        QTest::newRow("same name in another folder is not the program")
            << QList<TProcessEntry>{{20, "vanedesk", other}} << true << w20 << false << QList<quint32>{};
        QTest::newRow("same name in another folder does not hide the program")
            << QList<TProcessEntry>{{20, "vanedesk", other}, {30, "vanedesk", exe}} << true << w20 << true
            << QList<quint32>{2, 3};
        // An unreadable executable gives an empty path. The matching name and the visible windows
        // do not make up for it.
        QTest::newRow("executable that cannot be read")
            << QList<TProcessEntry>{{30, "vanedesk", ""}} << true << w << false << QList<quint32>{};
        QTest::newRow("no such process") << QList<TProcessEntry>{{40, "other", "/usr/bin/other"}} << true << w << false
                                         << QList<quint32>{};
        // An empty window list means that the display was read and showed nothing, so the program
        // is not found. The next row has the same process but no display, and there it is found.
        QTest::newRow("empty window list")
            << QList<TProcessEntry>{{30, "vanedesk", exe}} << true << QList<TWindowInfo>{} << false << QList<quint32>{};
        QTest::newRow("no display: the process decides")
            << QList<TProcessEntry>{{30, "vanedesk", exe}} << false << QList<TWindowInfo>{} << true << QList<quint32>{};
        QTest::newRow("no display: another folder's process is not the program")
            << QList<TProcessEntry>{{30, "vanedesk", other}} << false << QList<TWindowInfo>{} << false
            << QList<quint32>{};
    }
    void runningDecision()
    {
        QFETCH(QList<TProcessEntry>, processes);
        QFETCH(bool, haveDisplay);
        QFETCH(QList<TWindowInfo>, windows);
        QFETCH(bool, found);
        QFETCH(QList<quint32>, handles);
        ProcessSources sources;
        // An empty optional stands for no display, which is different from a list with no entries.
        sources.listWindows = [&]() -> std::optional<QList<TWindowInfo>> {
            if (!haveDisplay)
                return std::nullopt;
            return windows;
        };
        sources.snapshot = [&](TProcessList& list) {
            list = processes;
            return true;
        };
        const ProgramWindows r = FindProgramWindows(executable("vanedesk"), sources);
        QCOMPARE(r.found, found);
        QCOMPARE(r.handles, handles);
        QCOMPARE(r.executablePath, dir.filePath("vanedesk"));
    }

    // Two real programs of the same name in different folders: only the one
    // at the program's path is the program, whichever the system lists first.
    void sameNameElsewhereNeitherHidesNorPassesForTheProgram()
    {
        // A real binary is needed: on Linux a running script shows up as its interpreter, so its
        // path would not match. QFile::copy keeps the permissions, so the copies can be executed.
        const QString sleep = QStandardPaths::findExecutable("sleep");
        QVERIFY(!sleep.isEmpty());
        QDir().mkpath(dir.filePath("real"));
        QDir().mkpath(dir.filePath("elsewhere"));
        const QString program = dir.filePath("real/vanedesk");
        const QString other = dir.filePath("elsewhere/vanedesk");
        QVERIFY(QFile::copy(sleep, program));
        QVERIFY(QFile::copy(sleep, other));
        QProcess otherRun, programRun;
        QList<TWindowInfo> windows;
        ProcessSources sources;
        sources.listWindows = [&] { return std::optional<QList<TWindowInfo>>(windows); };
        // Declared after both processes, so it runs before they are destroyed, and also when a
        // failed QVERIFY leaves the test early. Otherwise the programs could sleep on for their 30
        // seconds.
        const auto cleanup = qScopeGuard([&] {
            otherRun.kill();
            programRun.kill();
            otherRun.waitForFinished();
            programRun.waitForFinished();
        });

        otherRun.start(other, {"30"});
        QVERIFY(otherRun.waitForStarted());
        windows = {window(1, quint32(otherRun.processId()), true)};
        // No snapshot function is set in sources, so the real process list is read. The other
        // program is running and its window counts as visible, but its path is wrong, with a
        // display and without one.
        QVERIFY(!FindProgramWindows(program, sources).found);
        QVERIFY(!FindProgramWindows(program, {[] { return std::optional<QList<TWindowInfo>>(); }, {}}).found);

        programRun.start(program, {"30"});
        QVERIFY(programRun.waitForStarted());
        // The window list is made up, but it carries the real process ids, which tie it to the
        // real snapshot.
        windows = {window(1, quint32(otherRun.processId()), false), window(2, quint32(programRun.processId()), true)};
        const ProgramWindows r = FindProgramWindows(program, sources);
        QVERIFY(r.found);
        QCOMPARE(r.processId, quint32(programRun.processId()));
        QCOMPARE(r.handles, QList<quint32>{2});
        // the same the other way round: the program's window hidden, the other's shown
        windows = {window(1, quint32(otherRun.processId()), true), window(2, quint32(programRun.processId()), false)};
        QVERIFY(!FindProgramWindows(program, sources).found);
        // The program's window is still hidden, but without a display that no longer matters,
        // because its process is running.
        QVERIFY(FindProgramWindows(program, {[] { return std::optional<QList<TWindowInfo>>(); }, {}}).found);
    }

    void shortcutLeadsToProgram()
    {
        const QString exe = executable("vane desk");
        const QString shortcut = dir.filePath("Tallyvane.desktop");
        // The quotes keep the blank in the path, %U is a placeholder and must not end up in the
        // result, and the Exec line of the second group must not replace the first.
        write(shortcut, "[Desktop Entry]\nType=Application\nName=Tallyvane\nExec=\"" + exe.toUtf8()
                            + "\" %U\n[Desktop Action x]\nExec=/bin/false\n");
        QCOMPARE(ResolveShortcut(shortcut), exe);
        ProcessSources sources;
        sources.listWindows = [] { return std::optional<QList<TWindowInfo>>(QList<TWindowInfo>{window(7, 5, true)}); };
        sources.snapshot = [exe](TProcessList& list) {
            list = {{5, "vane desk", exe}};
            return true;
        };
        // The shortcut is resolved first, so the result names the executable and not the .desktop
        // file.
        const ProgramWindows r = FindProgramWindows(shortcut, sources);
        QVERIFY(r.found);
        QCOMPARE(r.executablePath, exe);
        QCOMPARE(ResolveShortcut(dir.filePath("missing.desktop")), QString());
    }

    void documentLeadsToAssociatedProgram()
    {
        QTemporaryDir xdg;
        const QString viewer = executable("viewer");
        write(xdg.filePath("data/applications/viewer.desktop"),
              "[Desktop Entry]\nType=Application\nExec=" + viewer.toUtf8() + " %f\n");
        // gone.desktop does not exist, so the search has to move on to the next entry in the list.
        write(xdg.filePath("config/mimeapps.list"),
              "[Default Applications]\ntext/plain=gone.desktop;viewer.desktop;\n");
        // These variables apply to the whole process and are not restored here, so a test added
        // after this one would see them as well.
        qputenv("XDG_DATA_HOME", xdg.filePath("data").toUtf8());
        // the system's MIME database stays reachable; its associations come after ours
        qputenv("XDG_DATA_DIRS", xdg.filePath("none").toUtf8() + ":/usr/share");
        qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", xdg.filePath("none").toUtf8());
        const QString doc = dir.filePath("notes.txt");
        write(doc, "hello");
        // The .txt file leads to text/plain, from there to viewer.desktop, and from its Exec line
        // to the viewer, with %f dropped.
        QCOMPARE(FindAssociatedExecutable(doc), viewer);
        const ProgramWindows r = FindProgramWindows(doc, {[] { return std::optional<QList<TWindowInfo>>(); },
                                                          [viewer](TProcessList& l) {
                                                              l = {{9, "viewer", viewer}};
                                                              return true;
                                                          }});
        QVERIFY(r.found);
        // Without an associated program the result is an empty string, as for a missing shortcut.
        QCOMPARE(FindAssociatedExecutable(dir.filePath("picture.unknownext")), QString());
    }
};

QTEST_GUILESS_MAIN(ProcessManTest)
#include "ProcessManTest.moc"
