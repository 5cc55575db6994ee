// The sheetread program as the desk starts it: "sheetread -- FILE [SHEET]"
// and "sheetread --sheets -- FILE", its output and its exit codes.
#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature. The latter is tested
// in an #if of its own, because a compiler without it could not parse the call.
#define TV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// The initial values describe a failed run, so a program that never finished cannot pass for one
// that ended well.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QString err;
};

// Starts the program with the arguments as a list and no shell between, so blanks, quotes and
// dashes reach it unchanged.
Run sheetread(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(SHEETREAD_PATH), args);
    Run r;
    // Also false when the program could not be started. After kill a second wait lets the process
    // end before the QProcess is destroyed.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Files of the source tree are found through TV_SOURCE_DIR, which must be set when the test is
// run.
QString source(const QString& relative)
{
    return qEnvironmentVariable("TV_SOURCE_DIR") + QLatin1Char('/') + relative;
}

} // namespace

class SheetReadProgramTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        return tv::test::WriteTestFile(dir, name, bytes);
    }

private slots:
    // Qt Test calls the function ending in _data first and then runs the test once for each row it
    // added.
    void printsSheets_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("out");
        const QString xls = source("resources/Data/Employee Names.xls");
        const QByteArray names = "Employee_ID,Employee_FullName\n1001,John Smith\n1002,Maria Garcia\n1003,Wei Zhang\n"
                                 "1004,Anna M\xC3\xBCller\n1005,\"O'Brien, Patrick\"\n";
        QTest::newRow("xls, named sheet") << QStringList{"--", xls, "Sheet1"} << names;
        QTest::newRow("xls, first sheet") << QStringList{"--", xls} << names;
        QTest::newRow("xls, sheet names") << QStringList{"--sheets", "--", xls} << QByteArray("Sheet1\n");
        const QString xlsx = source("tests/templates/data/names.xlsx");
        // Here the option stands without the "--" that the other calls put before the file; both
        // forms are accepted.
        QTest::newRow("xlsx, sheet names") << QStringList{"--sheets", xlsx} << QByteArray("Other\nSheet1\n");
        // Row 7 is empty and left out; row 9 has a gap.
        QTest::newRow("xlsx, sheet by name in any case")
            << QStringList{"--", xlsx, "SHEET1"}
            << QByteArray("Employee_ID,Employee_FullName,Dept\n1001,John Smith\n1002,Maria Garcia\n1003,Wei Zhang\n"
                          "1004,Anna M\xC3\xBC"
                          "ller\n1005,\"O'Brien, Patrick\"\n1007,After a gap\n1008,,no name\n");
        // XFD is the 16,384th column, so a value there has 16,383 separators before it.
        QTest::newRow("xlsx, a value in the last column")
            << QStringList{"--", source("tests/templates/data/one-cell-in-xfd.xlsx")}
            << QByteArray("x\nx\nx\n" + QByteArray(16383, ',') + "x\n");
        // Has a UTF-8 mark, semicolons, CR LF line ends and a blank line. The output has none of
        // these: the separator becomes a comma, and so "a,b", plain in the source, has to be
        // quoted.
        const QString csv =
            writeFile("staff.csv", "\xEF\xBB\xBFNo;Name;Note\r\n1;\"Smith; \"\"Jo\"\"\";a,b\r\n\r\n2;Ann\r\n");
        QTest::newRow("csv with semicolons, quotes and an empty line")
            << QStringList{"--", csv, "staff"} << QByteArray("No,Name,Note\n1,\"Smith; \"\"Jo\"\"\",\"a,b\"\n2,Ann\n");
        // A text file has no sheets of its own; it answers to "Sheet1" and to its file name
        // without the ending, which is why the row above can ask for "staff".
        QTest::newRow("csv, sheet names") << QStringList{"--sheets", "--", csv} << QByteArray("Sheet1\nstaff\n");
        const QString dashed = writeFile("-names.csv", "a\n");
        QTest::newRow("file named like an option after --") << QStringList{"--", dashed} << QByteArray("a\n");
    }
    void printsSheets()
    {
        QFETCH(QStringList, args);
        const Run r = sheetread(args);
        // Checked before the exit code, which means nothing when the process crashed.
        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QTEST(r.out, "out");
        QCOMPARE(r.err, QString());
    }

    void refusesWithAReason_data()
    {
        // Exit code 1 stands for a file or sheet that cannot be read, 2 for a command line that is
        // wrong in itself; the last three rows never get as far as a file.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errorPart");
        const QString xls = source("resources/Data/Employee Names.xls");
        QTest::newRow("no such sheet") << QStringList{"--", xls, "Names"} << 1 << "has no sheet \"Names\"";
        QTest::newRow("missing file") << QStringList{dir.filePath("absent.xlsx")} << 1 << "does not exist";
        QTest::newRow("text named .xls") << QStringList{writeFile("fake.xls", "a,b\n")} << 1
                                         << "is not an Excel 97-2003 workbook";
        QTest::newRow("text named .xlsx")
            << QStringList{writeFile("fake.xlsx", "a,b\n")} << 1 << "is not an Excel workbook (.xlsx)";
        QTest::newRow("other kind") << QStringList{writeFile("names.ods", "x")} << 1 << "use an .xls, .xlsx or .csv";
        QTest::newRow("cells only in column XFD")
            << QStringList{source("tests/fuzz/crashes/xlsx/column-xfd-every-row.xlsx")} << 1 << "is too large";
        QTest::newRow("no file") << QStringList{} << 2 << "usage: sheetread";
        QTest::newRow("three names") << QStringList{"a.xls", "b", "c"} << 2 << "usage: sheetread";
        QTest::newRow("unknown option") << QStringList{"-x", "a.xls"} << 2 << "unknown option";
    }
    void refusesWithAReason()
    {
        QFETCH(QStringList, args);
        const Run r = sheetread(args);
        QCOMPARE(r.status, QProcess::NormalExit);
        QTEST(r.exitCode, "exitCode");
        QFETCH(QString, errorPart);
        QVERIFY2(r.err.contains(errorPart), qPrintable(r.err));
        // Nothing may be printed along with a refusal, so a caller never receives part of a sheet.
        QVERIFY(r.out.isEmpty());
    }

    // A workbook declaring the most rows FreeXL takes (2^23) in 5.6 KB is read
    // row by row within the limits the desk gives the reader, not reserved.
    void declaredRowsCostNoMemory()
    {
#ifdef TV_ADDRESS_SANITIZER
        // The sanitizer reserves far more address space for its shadow memory than the limit set
        // below allows.
        QSKIP("AddressSanitizer cannot run under an address-space limit");
#endif
        QProcess p;
        // Runs in the child process between fork and exec, so the limit binds the sheetread
        // program and not the test itself.
        p.setChildProcessModifier([] {
            // Soft and hard limit are both 2^30 bytes, one GiB. Reserving for 2^23 declared rows
            // at 128 bytes each would already use all of it.
            const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
            setrlimit(RLIMIT_AS, &memory);
        });
        p.start(QStringLiteral(SHEETREAD_PATH), {source("tests/fuzz/crashes/xls/declares-8388608-rows.xls")});
        // Twice the time of the other runs, because the declared rows are still walked one by one.
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
        // Checked before the line is picked below, since at(5) needs at least six entries.
        QCOMPARE(lines.size(), 7); // header, five names, the end of the last line
        QCOMPARE(lines.at(5), QByteArray("1005,\"O'Brien, Patrick\""));
    }
};

QTEST_GUILESS_MAIN(SheetReadProgramTest)
#include "SheetReadProgramTest.moc"
