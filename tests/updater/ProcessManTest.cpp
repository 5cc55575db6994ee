#include "updater/ProcessMan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tv;

class ProcessManTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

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
        QVERIFY(std::is_sorted(list.cbegin(), list.cend(), [](const TProcessEntry& a, const TProcessEntry& b) {
            return a.ProcessId < b.ProcessId;
        }));
    }

    void snapshotOfMissingProcFails()
    {
        TProcessList list{{1, "x"}};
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
        const QList<TWindowInfo> w{window(1, 20, false), window(2, 30, true), window(3, 30, true), window(4, 40, true)};
        QTest::newRow("visible window") << QList<TProcessEntry>{{10, "bash"}, {30, "vanedesk"}} << true << w << true
                                        << QList<quint32>{2, 3};
        QTest::newRow("other letter case")
            << QList<TProcessEntry>{{30, "VaneDesk"}} << true << w << true << QList<quint32>{2, 3};
        QTest::newRow("only hidden windows")
            << QList<TProcessEntry>{{20, "vanedesk"}} << true << w << false << QList<quint32>{};
        QTest::newRow("first of two processes decides")
            << QList<TProcessEntry>{{20, "vanedesk"}, {30, "vanedesk"}} << true << w << false << QList<quint32>{};
        QTest::newRow("no such process") << QList<TProcessEntry>{{40, "other"}} << true << w << false
                                         << QList<quint32>{};
        QTest::newRow("empty window list")
            << QList<TProcessEntry>{{30, "vanedesk"}} << true << QList<TWindowInfo>{} << false << QList<quint32>{};
        QTest::newRow("no display: the process decides")
            << QList<TProcessEntry>{{30, "vanedesk"}} << false << QList<TWindowInfo>{} << true << QList<quint32>{};
    }
    void runningDecision()
    {
        QFETCH(QList<TProcessEntry>, processes);
        QFETCH(bool, haveDisplay);
        QFETCH(QList<TWindowInfo>, windows);
        QFETCH(bool, found);
        QFETCH(QList<quint32>, handles);
        ProcessSources sources;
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

    void shortcutLeadsToProgram()
    {
        const QString exe = executable("vane desk");
        const QString shortcut = dir.filePath("Tallyvane.desktop");
        write(shortcut, "[Desktop Entry]\nType=Application\nName=Tallyvane\nExec=\"" + exe.toUtf8()
                            + "\" %U\n[Desktop Action x]\nExec=/bin/false\n");
        QCOMPARE(ResolveShortcut(shortcut), exe);
        ProcessSources sources;
        sources.listWindows = [] { return std::optional<QList<TWindowInfo>>(QList<TWindowInfo>{window(7, 5, true)}); };
        sources.snapshot = [](TProcessList& list) {
            list = {{5, "vane desk"}};
            return true;
        };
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
        write(xdg.filePath("config/mimeapps.list"),
              "[Default Applications]\ntext/plain=gone.desktop;viewer.desktop;\n");
        qputenv("XDG_DATA_HOME", xdg.filePath("data").toUtf8());
        // the system's MIME database stays reachable; its associations come after ours
        qputenv("XDG_DATA_DIRS", xdg.filePath("none").toUtf8() + ":/usr/share");
        qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", xdg.filePath("none").toUtf8());
        const QString doc = dir.filePath("notes.txt");
        write(doc, "hello");
        QCOMPARE(FindAssociatedExecutable(doc), viewer);
        const ProgramWindows r = FindProgramWindows(doc, {[] { return std::optional<QList<TWindowInfo>>(); },
                                                          [](TProcessList& l) {
                                                              l = {{9, "viewer"}};
                                                              return true;
                                                          }});
        QVERIFY(r.found);
        QCOMPARE(FindAssociatedExecutable(dir.filePath("picture.unknownext")), QString());
    }
};

QTEST_GUILESS_MAIN(ProcessManTest)
#include "ProcessManTest.moc"
