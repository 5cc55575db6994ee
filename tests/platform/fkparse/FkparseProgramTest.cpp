// The fkparse program as the desk starts it: "fkparse -v FILE", the .BIN beside the file, exit codes.
#include "FkeyBlock.h"
#include "FkeyMenuParser.h"

#include <QtTest>

namespace {

const QByteArray menuText = "# Shop floor menu\r\n"
                            "[F1] Department\r\n"
                            "100 Sales\r\n"
                            "200 Warehouse\r\n"
                            "[F2] Job\r\n"
                            "1 Assembly\r\n";

// The defaults describe a crashed run, so a program that does not start or finish in time fails
// the callers' check for a normal exit.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

Run fkparse(const QStringList& args)
{
    QProcess p;
    // FKPARSE_PATH must be defined by the build as a string literal, since QStringLiteral cannot
    // take a variable.
    p.start(QStringLiteral(FKPARSE_PATH), args);
    Run r;
    // False means the program did not start or was still running after 30 seconds. The second wait
    // lets the killed process end before the QProcess is destroyed.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An unreadable file gives the same empty array as an empty one, so compare the result with
// contents that are not empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class FkparseProgramTest : public QObject {
    Q_OBJECT

private slots:
    // Only the last extension is replaced, so menu.v2.txt keeps its .v2, and a name without an
    // extension gains one. The new extension is in capitals whatever the case of the old one.
    void writesTheBinBesideTheTextFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("binName");
        QTest::newRow("desk copy") << "menu_0001.txt"
                                   << "menu_0001.BIN";
        QTest::newRow("upper-case extension") << "MENU.TXT"
                                              << "MENU.BIN";
        QTest::newRow("blank in the name") << "shop floor.txt"
                                           << "shop floor.BIN";
        QTest::newRow("two dots") << "menu.v2.txt"
                                  << "menu.v2.BIN";
        QTest::newRow("no extension") << "menu"
                                      << "menu.BIN";
    }

    void writesTheBinBesideTheTextFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, binName);
        QTemporaryDir dir;
        const QString text = dir.filePath(name);
        QVERIFY(writeFile(text, menuText));

        const Run r = fkparse({QStringLiteral("-v"), text});
        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.err.isEmpty());
        QVERIFY2(r.out.contains(QStringLiteral("F1 Department")), qPrintable(r.out));
        // The folder must hold exactly the text file and the .BIN, so a leftover temporary file
        // would fail here too. Both lists are sorted by name before they are compared.
        QStringList expected{binName, name};
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);

        tv::FkeyMenu menu;
        tv::FkeyMenuError error;
        QVERIFY(tv::FkeyMenuParser::parse(menuText, &menu, &error));
        // The program must write the same bytes as the parser and encoder called directly on the
        // same text.
        QCOMPARE(readFile(dir.filePath(binName)), tv::FkeyBlock::encode(menu));
    }

    void malformedMenuFailsWithTheLine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("where");
        QTest::newRow("bad code") << QByteArray("[F1] Dept\n1 A\n\nx1 B\n") << ":4: ";
        QTest::newRow("empty file") << QByteArray() << ":1: ";
        QTest::newRow("binary junk") << QByteArray::fromHex("00FF10E3A07F0A0D1B") << ":1: ";
        // This works out at 1048576 bytes, exactly the limit named in the next row. The file
        // therefore passes the size check and is refused for its first line instead.
        QTest::newRow("one huge line") << QByteArray(8 * 1024 * 1024 / 8, 'A') << ":1: ";
        QTest::newRow("larger than a megabyte") << QByteArray(2 * 1024 * 1024, '\n') << "1048576";
    }

    void malformedMenuFailsWithTheLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, where);
        QTemporaryDir dir;
        const QString text = dir.filePath(QStringLiteral("menu.txt"));
        QVERIFY(writeFile(text, content));
        // An older conversion of the same name must not be sent in place of this one.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("menu.BIN")), tv::FkeyBlock::clearBlock()));

        const Run r = fkparse({QStringLiteral("-v"), text});
        QCOMPARE(r.status, QProcess::NormalExit);
        // Exit code 1 stands for a menu with a fault in it; wrong arguments give 2, and files that
        // cannot be used give 3.
        QCOMPARE(r.exitCode, 1);
        // The message has the form "fkparse: path:line: reason", so the path must be followed
        // directly by a colon.
        QVERIFY2(r.err.contains(text + QLatin1Char(':')) && r.err.contains(where), qPrintable(r.err));
        QVERIFY2(r.err.startsWith(QStringLiteral("fkparse: ")), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("menu.BIN"))));
    }

    void refusesWhatItCannotConvert_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QStringList{QStringLiteral("-v")} << 2 << "usage";
        QTest::newRow("unknown option") << QStringList{QStringLiteral("-x"), QStringLiteral("a.txt")} << 2
                                        << "unexpected argument";
        QTest::newRow("two files") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")} << 2
                                   << "unexpected argument";
        // @DIR is a placeholder, because the temporary folder is only created when the test itself
        // runs.
        QTest::newRow("missing file") << QStringList{QStringLiteral("-v"), QStringLiteral("@DIR/none.txt")} << 3
                                      << "cannot read";
        QTest::newRow("a folder") << QStringList{QStringLiteral("-v"), QStringLiteral("@DIR")} << 3 << "is a folder";
        QTest::newRow("a .BIN given") << QStringList{QStringLiteral("-v"), QStringLiteral("@DIR/menu.BIN")} << 3
                                      << "already has the .BIN name";
    }

    void refusesWhatItCannotConvert()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The .BIN holds a valid menu text, so the last row can only be refused because of its
        // name. The final check shows that these refusals leave the file alone, whereas a
        // malformed menu.txt removes the menu.BIN beside it.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("menu.BIN")), menuText));
        for (QString& a : args)
            a.replace(QLatin1String("@DIR"), dir.path());
        const Run r = fkparse(args);
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("menu.BIN"))), menuText);
    }

    void isInstalledInTheSystemFolder()
    {
        // Checks only the name of the folder that directly holds the program.
        QCOMPARE(QFileInfo(QStringLiteral(FKPARSE_PATH)).dir().dirName(), QStringLiteral("System"));
    }
};

QTEST_GUILESS_MAIN(FkparseProgramTest)
#include "FkparseProgramTest.moc"
