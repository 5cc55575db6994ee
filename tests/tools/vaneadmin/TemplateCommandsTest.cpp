// Template files from the command line: a machine's templates exported and
// imported into another machine twice (new, then updated), the whole backup
// exported and imported with a bad line named, and the usage errors.
#include "db/DatabaseHelpers.h"

#include "TestDatabases.h"
#include "TestFiles.h"
#include "VaneadminRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Runs the templates commands of vaneadmin and checks the files written, the printed counts and
// the Templates table. The round trip builds on itself: Gate's rows are exported, that file goes
// into Dock twice, and the backup import then rewrites what the earlier steps left, so its counts
// hold only in this order. The refused commands run on sqlite alone, from a table of arguments,
// exit status and message. A file that cannot be opened reads as empty bytes, which then fails the
// comparison with the expected contents.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TemplateCommandsTest : public QObject {
    Q_OBJECT
    TestDatabases dbs;
    // Shared by the rows of both engines, so the file names carry the engine to keep their files
    // apart.
    QTemporaryDir folder;

private slots:
    void initTestCase() { dbs.start(); }

    void roundTrip_data() { TestDatabases::addEngineRows(); }
    void roundTrip()
    {
        TV_SYSTEM_DATABASE(dbs, cs);
        const QStringList db{QStringLiteral("--connection"), cs};
        const Run gate = vaneadmin(QStringList{"machines", "add", "--name", "Gate"} + db);
        const Run dock = vaneadmin(QStringList{"machines", "add", "--name", "Dock"} + db);
        QCOMPARE(gate.exitCode, 0);
        QCOMPARE(dock.exitCode, 0);
        // The command prints nothing but the new machine's ID, which serves both the inserts and
        // --machine.
        const QString gateId = QString::fromLatin1(gate.out.trimmed());
        // Employee 12 also gets a row under machine number -5: the export of Gate must leave it
        // out, while the backup import must reach it.
        for (const auto& [user, machine] :
             {std::pair{12, gateId.toInt()}, std::pair{30, gateId.toInt()}, std::pair{12, -5}})
            QVERIFY(ExecuteSql(cs,
                               QStringLiteral("INSERT INTO Templates (UserID, MachineID, Template, Authority, Reject, "
                                              "TimeZone) VALUES (?, ?, '0A1B2C3D4E5F607182', 1, 0, 3)"),
                               {user, machine}));

        const QString file = folder.filePath(QStringLiteral("gate-%1.txt").arg(engine));
        const Run exported = vaneadmin(QStringList{"templates", "export", "--machine", gateId, file} + db);
        QCOMPARE(exported.exitCode, 0);
        QCOMPARE(fileBytes(file), QByteArray("12,0A1B2C3D4E5F607182,1,0,3\r\n30,0A1B2C3D4E5F607182,1,0,3\r\n"));

        // The file names no machine, so --machine alone decides where the rows go. It takes a name
        // here and an ID in the export above.
        Run imported = vaneadmin(QStringList{"templates", "import", file, "--machine", "Dock"} + db);
        QCOMPARE(imported.exitCode, 0);
        QCOMPARE(imported.out.trimmed(), QByteArray("OK, (2) Templates Imported , (2) New , (0) Updated."));
        // The same file again finds both employees on Dock, so nothing is new.
        imported = vaneadmin(QStringList{"templates", "import", file, "--machine", "Dock"} + db);
        QCOMPARE(imported.exitCode, 0);
        QCOMPARE(imported.out.trimmed(), QByteArray("OK, (2) Templates Imported , (0) New , (2) Updated."));

        // The whole backup: employee 12's three rows (Gate, -5, Dock) and 30's two are rewritten.
        const QString backup = WriteTestFile(folder, QStringLiteral("backup-%1.txt").arg(engine),
                                             "12,FFFFFFFFFFFFFFFFFF,2,0,0\n12,0A1B,1,0,0\n30,FFFFFFFFFFFFFFFFFF,2,0,0\n"
                                             "77,FFFFFFFFFFFFFFFFFF,2,0,0");
        // Without --machine a line rewrites all rows of its employee: 3 for employee 12 and 2 for
        // 30 make 5 updated, while 77 has none and gets 1 new row.
        imported = vaneadmin(QStringList{"templates", "import", backup} + db);
        QCOMPARE(imported.exitCode, 1);
        // The second line's template has 4 characters where the others have 18. It is refused, but
        // the lines after it are still imported; the error shows in the exit status.
        QCOMPARE(imported.err.trimmed(), QByteArray("line 2: Invalid User Template Length!"));
        QCOMPARE(imported.out.trimmed(),
                 QByteArray("OK, (3) Templates Imported , (1) New , (5) Updated. with (1) Errors."));
        // The 5 rewritten rows and the new one; the short template has replaced none of them.
        QCOMPARE(CountRows(cs, QStringLiteral("SELECT ID FROM Templates WHERE Template='FFFFFFFFFFFFFFFFFF'")), 6);

        const QString all = folder.filePath(QStringLiteral("all-%1.txt").arg(engine));
        // The six rows give three lines, one for each employee, since an employee's rows are now
        // alike.
        QCOMPARE(vaneadmin(QStringList{"templates", "export", "--all", all} + db).exitCode, 0);
        QByteArrayList lines = fileBytes(all).split('\n');
        // The file ends with a line break, so the split leaves an empty last piece. Each line
        // keeps its \r, as only \n divides them.
        QCOMPARE(lines.takeLast(), QByteArray());
        // The order of the exported lines is not part of the check.
        std::sort(lines.begin(), lines.end());
        QCOMPARE(lines, (QByteArrayList{"12,FFFFFFFFFFFFFFFFFF,2,0,0\r", "30,FFFFFFFFFFFFFFFFFF,2,0,0\r",
                                        "77,FFFFFFFFFFFFFFFFFF,2,0,0\r"}));
    }

    // Status 2 stands for wrong usage, 1 for a command that was understood but could not be
    // carried out.
    void refusedCommands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("export without machine")
            << QStringList{"templates", "export", "x.txt"} << 2 << "--machine or --all";
        QTest::newRow("export with both")
            << QStringList{"templates", "export", "--all", "--machine", "1", "x.txt"} << 2 << "--machine or --all";
        QTest::newRow("import without file") << QStringList{"templates", "import"} << 2 << "needs one FILE";
        QTest::newRow("unknown verb") << QStringList{"templates", "merge"} << 2 << "expected export or import";
        QTest::newRow("missing file") << QStringList{"templates", "import", "/nonexistent/t.txt"} << 1
                                      << "File not found: \"/nonexistent/t.txt\" !";
        // A device would be read for ever: refused at once.
        QTest::newRow("import /dev/zero")
            << QStringList{"templates", "import", "/dev/zero"} << 1 << "\"/dev/zero\" is not a regular file";
        QTest::newRow("unknown machine") << QStringList{"templates", "export", "--machine", "Nowhere", "x.txt"} << 1
                                         << "Nowhere";
    }
    void refusedCommands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QString error;
        // A working database is supplied, so that a refusal cannot come from a missing connection.
        const QString cs = dbs.systemDatabase(QStringLiteral("sqlite"), &error);
        QVERIFY2(!cs.isEmpty(), qPrintable(error));
        const Run run = vaneadmin(arguments + QStringList{"--connection", cs});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    }

    void helpPerCommand()
    {
        // Help needs no connection: none is given, and the text still comes on standard output
        // with status 0.
        for (const char* verb : {"export", "import"}) {
            const Run run =
                vaneadmin({QStringLiteral("templates"), QString::fromLatin1(verb), QStringLiteral("--help")});
            QCOMPARE(run.exitCode, 0);
            QVERIFY(run.out.startsWith(QByteArray("Usage: vaneadmin templates ") + verb));
        }
    }
};

QTEST_GUILESS_MAIN(TemplateCommandsTest)
#include "TemplateCommandsTest.moc"
