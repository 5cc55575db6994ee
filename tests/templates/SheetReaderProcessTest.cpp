// The desk's side of reading a workbook: the reader runs as a process of its
// own within limits, and whatever happens to it the operator gets a message.
// A stand-in reader misbehaves on purpose; the real one meets damaged
// workbooks that crashed FreeXL (the library once used) or declare far more
// than they hold.
#include "templates/SheetReaderProcess.h"

#include <QtTest>

using namespace tv;

namespace {

// The name includes the folder under crashes, as in "xls/declares-2g-cells.xls". TV_SOURCE_DIR
// must be set: an unset variable gives an empty string, so the path starts at /tests and the
// workbook is not found.
QString crashInput(const QString& name)
{
    return qEnvironmentVariable("TV_SOURCE_DIR") + QStringLiteral("/tests/fuzz/crashes/") + name;
}

} // namespace

class SheetReaderProcessTest : public QObject {
    Q_OBJECT

    SheetReaderOptions fake;

private slots:
    // Runs once before the other slots. The tests copy these limits and change the copy, so a
    // limit loosened for one row does not carry over to the next.
    void initTestCase()
    {
        fake.program = QStringLiteral(FAKE_SHEETREAD_PATH);
        fake.timeoutMs = 3000;
        // One second of processor time is less than the three seconds on the clock, so a reader
        // that spins can meet this limit first, while one that sleeps uses almost no processor
        // time and is left to the timeout. Both have to end in the same message.
        fake.cpuSeconds = 1;
        fake.memoryBytes = 512ll * 1024 * 1024;
    }

    void misbehavingReaderGivesAMessage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("timeLimited"); // short limits, or limits no loaded machine reaches
        QTest::addColumn<QString>("message");
        QTest::newRow("crash") << "/w/crash.xls" << false
                               << "The workbook \"/w/crash.xls\" could not be read: the workbook reader stopped "
                                  "unexpectedly (the file may be damaged).";
        QTest::newRow("endless work") << "/w/spin.xls" << true
                                      << "The workbook \"/w/spin.xls\" could not be read within the time allowed (the "
                                         "file may be damaged).";
        QTest::newRow("endless wait") << "/w/sleep.xls" << true
                                      << "The workbook \"/w/sleep.xls\" could not be read within the time allowed (the "
                                         "file may be damaged).";
        QTest::newRow("output closed, endless wait")
            << "/w/silent.xls" << true
            << "The workbook \"/w/silent.xls\" could not be read within the time allowed (the file may be damaged).";
        // Not time limited, because the amount of output has to end this read. With the three
        // second limit a slow machine could report the time before 64 MB had come through.
        QTest::newRow("endless output") << "/w/flood.xls" << false
                                        << "The workbook \"/w/flood.xls\" gives more than 64 MB of text and is not "
                                           "read.";
        QTest::newRow("refusal") << "/w/fail.xls" << false << "The workbook \"fail.xls\" is protected by a password.";
        QTest::newRow("refusal without a reason")
            << "/w/quiet-fail.xls" << false
            << "The workbook \"/w/quiet-fail.xls\" could not be read (the workbook reader ended with code 3).";
    }
    void misbehavingReaderGivesAMessage()
    {
        QFETCH(QString, file);
        QFETCH(bool, timeLimited);
        SheetReaderOptions options = fake;
        if (!timeLimited) {
            options.timeoutMs = 120000;
            options.cpuSeconds = 60;
        }
        // Filled beforehand to show that a failed read leaves the caller's rows as they were.
        SheetRows rows{{"left", "alone"}};
        QString error;
        QVERIFY(!ReadSheetThroughReader(file, QStringLiteral("Sheet1"), &rows, &error, options));
        QTEST(error, "message");
        QCOMPARE(rows, (SheetRows{{"left", "alone"}}));
    }

    void memoryIsLimited()
    {
        // The memory limit is halved from 512 MB to 256 MB and the time limits are raised to 30
        // and 60 seconds, so that memory runs out first and a slow allocation is not reported as a
        // timeout.
        SheetReaderOptions options = fake;
        options.memoryBytes = 256ll * 1024 * 1024;
        options.cpuSeconds = 30;
        options.timeoutMs = 60000;
        SheetRows rows;
        QString error;
        QVERIFY(!ReadSheetThroughReader(QStringLiteral("/w/allocate.xls"), QString(), &rows, &error, options));
        QCOMPARE(error, QStringLiteral("out of memory"));
    }

    void missingReader()
    {
        SheetReaderOptions options;
        options.program = QStringLiteral("/nonexistent/System/sheetread");
        QString error;
        QStringList names;
        // The expected message names the program and not the workbook, because it is the
        // installation that has to be repaired.
        QVERIFY(!ReadSheetNamesThroughReader(QStringLiteral("/w/a.xls"), &names, &error, options));
        QCOMPARE(error, QStringLiteral("The workbook reader \"/nonexistent/System/sheetread\" is missing: install the "
                                       "program again."));
    }

    // The real reader, installed beside the test programs as beside the desk.
    void installedBesideTheProgram()
    {
        QVERIFY2(QFileInfo(SheetReaderProgram()).isExecutable(), qPrintable(SheetReaderProgram()));
        QStringList names;
        QString error;
        QVERIFY2(ReadSheetNamesThroughReader(qEnvironmentVariable("TV_SOURCE_DIR")
                                                 + QStringLiteral("/resources/Data/Employee Names.xls"),
                                             &names, &error),
                 qPrintable(error));
        QCOMPARE(names, QStringList{"Sheet1"});
    }

    void damagedWorkbooks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("errorPart"); // empty: read
        QTest::addColumn<int>("rowCount");
        // FreeXL, the library once used, crashed on this one.
        QTest::newRow("a record longer than the stream") << "xls/freexl-open-segfault.xls"
                                                         << "a record runs past the end of the workbook stream" << 0;
        QTest::newRow("8,388,608 rows declared, 6 held") << "xls/declares-8388608-rows.xls"
                                                         << "" << 6;
        QTest::newRow("one byte of the row count changed") << "xls/row-count-byte-changed.xls"
                                                           << "" << 6;
        QTest::newRow("2^31 cells declared, 6 rows held") << "xls/declares-2g-cells.xls"
                                                          << "" << 6;
        // XFD is column 16,384, the last one .xlsx allows. A row is a list indexed by column, so
        // filling a million rows out to that cell would take about 16 billion strings for a
        // million cells.
        QTest::newRow("a million rows of one cell in column XFD") << "xlsx/column-xfd-every-row.xlsx"
                                                                  << "is too large to be read" << 0;
    }
    void damagedWorkbooks()
    {
        QFETCH(QString, file);
        QFETCH(QString, errorPart);
        SheetRows rows;
        QString error;
        const bool read = ReadSheetThroughReader(crashInput(file), QString(), &rows, &error);
        QVERIFY2(read == errorPart.isEmpty(), qPrintable(error));
        // An empty errorPart is contained in every string, so this line tests the refused
        // workbooks and passes for those that were read.
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        QTEST(int(rows.size()), "rowCount");
        // A right count could still hide blank or shifted rows, so the last one is compared too.
        // The count check above leaves the function when it fails, so last() is not reached on an
        // empty list.
        if (read)
            QCOMPARE(rows.last(), (QStringList{"1005", "O'Brien, Patrick"}));
    }
};

// Makes a main() with a QCoreApplication, which needs no display. The .moc include follows because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(SheetReaderProcessTest)
#include "SheetReaderProcessTest.moc"
