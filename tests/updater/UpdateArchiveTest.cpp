/*
 * Checks that extracting an update either applies the whole archive or leaves the disk as it was.
 * init() lays out a small program folder, a test writes an archive beside it with WriteZip, and
 * ExtractUpdateArchive is run on the two. The refusal tests take a snapshot of paths and contents
 * just before the call and compare it afterwards; the others read the extracted files, links and
 * permissions directly.
 */
#include "updater/UpdateArchive.h"

#include "TestZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tv;
using tv::test::WriteZip;
using tv::test::ZipEntry;

class UpdateArchiveTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    // base is the program folder and archive lies beside it, both inside work. A snapshot of work
    // therefore also shows a file that climbed one level out of base.
    QString base, archive;

    // The marker keeps a file that cannot be opened apart from an empty one.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void write(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    // Every path below the folder with its content, to show nothing changed.
    static QStringList snapshot(const QString& folder)
    {
        QStringList all;
        // System is needed to list broken links. Links to folders are listed but not entered, so a
        // link such as y -> . cannot send the walk round in circles.
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            all << p + QLatin1Char('=') + (QFileInfo(p).isDir() ? QString() : QString::fromLatin1(read(p).toHex()));
        }
        // The iterator promises no order, and two snapshots must compare equal line by line.
        all.sort();
        return all;
    }

private slots:
    void init()
    {
        base = work.filePath("program");
        // work outlives the single test, so what the previous test or data row left in the program
        // folder is cleared first.
        QDir(base).removeRecursively();
        QDir().mkpath(base);
        write(base + "/vanedesk", "old program");
        write(base + "/Skin/Longhorn.skn", "old skin");
        archive = work.filePath("updates.zip");
    }

    void extractsCreatingFoldersAndReplacingFiles()
    {
        // Covers folders with and without an entry of their own: Data/Reports/deep has none and
        // must be created for its file.
        QVERIFY(WriteZip(archive, {{"vanedesk", "new program", 0755},
                                   {"Skin/", ""},
                                   {"Skin/Longhorn.skn", "new skin"},
                                   {"Data/Reports/", ""},
                                   {"Data/Reports/deep/new.txt", "fresh", 0640},
                                   {"./readme.txt", "dot prefix"}}));
        const ExtractResult r = ExtractUpdateArchive(archive, base);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.message, QStringLiteral("Done! Updates have been applied successfully."));
        QCOMPARE(read(base + "/vanedesk"), QByteArray("new program"));
        QCOMPARE(read(base + "/Skin/Longhorn.skn"), QByteArray("new skin"));
        QCOMPARE(read(base + "/Data/Reports/deep/new.txt"), QByteArray("fresh"));
        QCOMPARE(read(base + "/readme.txt"), QByteArray("dot prefix"));
        QVERIFY(QFileInfo(base + "/vanedesk").isExecutable());
        // Mode 0640 gives others no read permission, so the masked value must be empty.
        QCOMPARE(QFile(base + "/Data/Reports/deep/new.txt").permissions() & QFileDevice::ReadOther,
                 QFileDevice::Permissions());
        // no temporary files left beside the targets
        QCOMPARE(QDir(base).entryList(QDir::Files | QDir::Hidden), (QStringList{"readme.txt", "vanedesk"}));
    }

    void linkInsideIsKept()
    {
        // The link's target is relative to the link's own folder, lib, and so stays inside the
        // program folder.
        QVERIFY(WriteZip(archive, {{"lib/libx.so.1", "binary", 0644}, {"lib/libx.so", "libx.so.1", -1, true}}));
        const ExtractResult r = ExtractUpdateArchive(archive, base);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(QFile::symLinkTarget(base + "/lib/libx.so"), QFileInfo(base + "/lib/libx.so.1").absoluteFilePath());
    }

    void refusesEscapingEntriesWritingNothing_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<QString>("why");
        // Comes first in every list. It is harmless by itself, so finding it unwritten shows that
        // the whole archive is judged before the first file is touched.
        const ZipEntry good{"vanedesk", "new program", 0755};
        QTest::newRow("dot-dot") << QList<ZipEntry>{good, {"../evil", "x"}} << "climbs out";
        // Skin goes one level down, the first .. returns to the program folder and the second
        // leaves it.
        QTest::newRow("dot-dot inside path") << QList<ZipEntry>{good, {"Skin/../../evil", "x"}} << "climbs out";
        QTest::newRow("absolute") << QList<ZipEntry>{good, {"/tmp/evil", "x"}} << "absolute";
        QTest::newRow("drive") << QList<ZipEntry>{good, {"C:/evil", "x"}} << "drive";
        QTest::newRow("backslash") << QList<ZipEntry>{good, {"..\\evil", "x"}} << "backslash";
        QTest::newRow("link out absolute") << QList<ZipEntry>{good, {"lnk", "/etc", -1, true}} << "link";
        // From the folder a, the first .. is the program folder and the second its parent, so x
        // would lie outside.
        QTest::newRow("link out relative") << QList<ZipEntry>{good, {"a/lnk", "../../x", -1, true}} << "link";
        // y -> . makes y/y/.. the program folder's parent on disk, though it reads as y.
        QTest::newRow("link out through another link")
            << QList<ZipEntry>{good, {"y", ".", -1, true}, {"x", "y/y/..", -1, true}} << "through another link";
        // The same pair in reverse order: a link cannot be judged by the entries before it alone.
        QTest::newRow("link through a link that comes later")
            << QList<ZipEntry>{good, {"x", "y/y/..", -1, true}, {"y", ".", -1, true}} << "through another link";
        // Refused although b ends at a file inside the folder; passing through another link is
        // enough.
        QTest::newRow("link to a link") << QList<ZipEntry>{good, {"a", "b", -1, true}, {"b", "vanedesk", -1, true}}
                                        << "through another link";
        // By its name y/x lies in y, so .. reads as the program folder. On disk y is the program
        // folder itself, and .. from there is its parent.
        QTest::newRow("link below a link")
            << QList<ZipEntry>{good, {"y", ".", -1, true}, {"y/x", "..", -1, true}} << "below a link";
        QTest::newRow("file below a link")
            << QList<ZipEntry>{good, {"d", "Skin", -1, true}, {"d/evil", "x"}} << "below a link";
    }
    void refusesEscapingEntriesWritingNothing()
    {
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(QString, why);
        QVERIFY(WriteZip(archive, entries));
        // Taken after WriteZip, since the archive lies in the same folder and would otherwise
        // count as a change.
        const QStringList before = snapshot(work.path());
        const ExtractResult r = ExtractUpdateArchive(archive, base);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.startsWith("Error: ") && r.message.contains(why), qPrintable(r.message));
        QCOMPARE(snapshot(work.path()), before);
    }

    // Links already in the program folder are followed on disk as well: one
    // whose own folder or whose target passes through them is refused.
    void refusesLinkThroughLinkOnDisk_data()
    {
        QTest::addColumn<QString>("diskLink");
        QTest::addColumn<QString>("diskTarget");
        QTest::addColumn<ZipEntry>("entry");
        QTest::newRow("target through a link out") << "out"
                                                   << ".." << ZipEntry{"x", "out/..", -1, true};
        // Skin/deep/.. reads as Skin, but deep leads to the program folder, so on disk the path
        // ends at that folder's parent.
        QTest::newRow("target through a link inside") << "Skin/deep"
                                                      << ".." << ZipEntry{"x", "Skin/deep/..", -1, true};
        // Here the entry's own folder is the link. Read as text, ../.. from Skin/up is the program
        // folder; on disk x would lie in the program folder and point two levels above it.
        QTest::newRow("folder that is a link") << "Skin/up"
                                               << ".." << ZipEntry{"Skin/up/x", "../..", -1, true};
    }
    void refusesLinkThroughLinkOnDisk()
    {
        QFETCH(QString, diskLink);
        QFETCH(QString, diskTarget);
        QFETCH(ZipEntry, entry);
        // The link is made on disk and is not in the archive, so checking the entries against each
        // other would not find it.
        QVERIFY(QFile::link(diskTarget, base + "/" + diskLink));
        QVERIFY(WriteZip(archive, {{"vanedesk", "new program"}, entry}));
        const QStringList before = snapshot(work.path());
        const ExtractResult r = ExtractUpdateArchive(archive, base);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.startsWith("Error: The update archive was refused"), qPrintable(r.message));
        QCOMPARE(snapshot(work.path()), before);
        QFile::remove(base + "/" + diskLink);
    }

    void refusesBrokenArchives_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("not a zip") << 0;
        QTest::newRow("truncated") << 1;
        QTest::newRow("expands too far") << 2;
        QTest::newRow("corrupt data") << 3;
    }
    void refusesBrokenArchives()
    {
        QFETCH(int, kind);
        // Equal bytes pack very small, so the limit of 100000 is broken by the expanded 300000
        // bytes and not by the size of the archive file.
        const QByteArray payload(300000, 'q');
        QVERIFY(WriteZip(archive, {{"vanedesk", "new program"}, {"Data/big.bin", payload}}));
        QByteArray bytes = read(archive);
        qint64 limit = DefaultMaxExpandedBytes;
        if (kind == 0)
            bytes = "This is not a ZIP archive at all.";
        // A ZIP file is found from the directory record at its end, and that is what the cut
        // removes.
        if (kind == 1)
            bytes.chop(40);
        if (kind == 2)
            limit = 100000;
        if (kind == 3) {
            // The first hit is the name in the entry's own header, ahead of its data; 60 bytes on
            // lies packed data. The directory at the end stays whole, so the archive opens and the
            // damage shows only on unpacking.
            const qsizetype at = bytes.indexOf("big.bin") + 60;
            for (int i = 0; i < 16; ++i)
                bytes[at + i] = char(bytes[at + i] ^ 0x5a);
        }
        write(archive, bytes);
        const QStringList before = snapshot(base);
        const ExtractResult r = ExtractUpdateArchive(archive, base, limit);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.startsWith("Error: "), qPrintable(r.message));
        QCOMPARE(snapshot(base), before);
    }

    // A file that cannot be replaced anywhere in the list leaves the folder as
    // it was: what was already replaced is put back, nothing new remains.
    void fileThatCannotBeReplacedIsNamed_data()
    {
        QTest::addColumn<int>("position");
        QTest::newRow("first") << 0;
        QTest::newRow("in the middle") << 2;
        QTest::newRow("last") << 4;
    }
    void fileThatCannotBeReplacedIsNamed()
    {
        QFETCH(int, position);
        // A folder where the archive has a file cannot be replaced by it.
        QDir().mkpath(base + "/Data/locked.db");
        // A file inside keeps the folder from being removed as an empty one.
        write(base + "/Data/locked.db/inner", "keep");
        write(base + "/lib/libx.so.1", "old library");
        QVERIFY(QFile::link("libx.so.1", base + "/lib/libx.so"));
        // One entry for each thing that must be undone: a replaced file, a new file, a replaced
        // link and a new file in new folders.
        QList<ZipEntry> entries{{"vanedesk", "new program", 0755},
                                {"lib/libx.so.2", "new library"},
                                {"lib/libx.so", "libx.so.2", -1, true},
                                {"Skin/Longhorn.skn", "new skin"},
                                {"New/deep/fresh.txt", "fresh"}};
        // With position 0 the blocked entry comes before all the others; with 4 the program, the
        // library, the link and the skin come before it and have to be put back.
        entries.insert(position, {"Data/locked.db", "file"});
        QVERIFY(WriteZip(archive, entries));
        const QStringList before = snapshot(base);
        const ExtractResult r = ExtractUpdateArchive(archive, base);
        QVERIFY(!r.ok);
        QCOMPARE(r.notReplaced, QStringList{"Data/locked.db"});
        QVERIFY2(r.message.contains("Data/locked.db"), qPrintable(r.message));
        QCOMPARE(read(base + "/vanedesk"), QByteArray("old program"));
        QCOMPARE(read(base + "/Data/locked.db/inner"), QByteArray("keep"));
        // symLinkTarget gives an absolute path, though the link was made with a relative one.
        QCOMPARE(QFile::symLinkTarget(base + "/lib/libx.so"), base + "/lib/libx.so.1");
        QCOMPARE(snapshot(base), before);
    }

    void replacingKeepsNoOldCopies()
    {
        write(base + "/lib/libx.so.1", "old library");
        QVERIFY(QFile::link("libx.so.1", base + "/lib/libx.so"));
        // WriteZip keeps one entry per name, so the archive holds only the second content of
        // vanedesk.
        QVERIFY(WriteZip(archive, {{"vanedesk", "new program"},
                                   {"lib/libx.so.2", "new library"},
                                   {"lib/libx.so", "libx.so.2", -1, true},
                                   {"vanedesk", "newer program"}}));
        const ExtractResult r = ExtractUpdateArchive(archive, base);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(read(base + "/vanedesk"), QByteArray("newer program"));
        // Read through the link, which must now lead to libx.so.2.
        QCOMPARE(read(base + "/lib/libx.so"), QByteArray("new library"));
        // The exact lists would show a backup or temporary file left behind. libx.so.1 remains
        // because the archive does not mention it.
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"lib", "Skin", "vanedesk"}));
        QCOMPARE(QDir(base + "/lib").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{"libx.so", "libx.so.1", "libx.so.2"}));
    }
};

QTEST_GUILESS_MAIN(UpdateArchiveTest)
#include "UpdateArchiveTest.moc"
