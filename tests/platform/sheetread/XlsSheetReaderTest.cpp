// The .xls reader on workbooks made here (tests/support/XlsTestWorkbook):
// the cells of a spreadsheet program's file as the reader has always written
// them, formula results, text long enough to go on in CONTINUE records, the
// cells it cannot read named, and damaged or hostile files refused with a
// reason.
#include "SheetCsvWriter.h"
#include "TestFiles.h"
#include "WorkbookReading.h"
#include "XlsTestWorkbook.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace tv;
using tv::test::XlsTestWorkbook;

namespace {

// What one read gave. The csv is filled on failure too, so a test can see whether anything was
// written before the error.
struct Read {
    bool ok = false;
    QString csv;
    QString error;
};

// Packs an integer the way RK cells store it: the value in the upper 30 bits, bit 1 set for an
// integer, bit 0 set when it is to be divided by 100. So 7 becomes 30, and 12345 with hundredths
// reads as 123.45. The cast before the shift keeps negative values well defined; the value has to
// fit into 30 bits.
quint32 rkInteger(qint32 value, bool hundredths = false)
{
    return (quint32(value) << 2) | 0x02 | (hundredths ? 0x01 : 0x00);
}

// Overwrites four bytes in place, low byte first; the caller makes sure that they lie inside the
// array.
void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// A workbook of one sheet "Data" whose cells take more than 4,096 bytes, so
// the Workbook stream has sectors of its own: FAT in sector 0, directory in
// sector 1, the stream from sector 2 on.
QByteArray bigWorkbook()
{
    // Each number takes a record of 18 bytes, 4 of header and 14 of data, so 300 rows give 5,400
    // bytes, above the 4,096 at which a stream leaves the mini stream. With fewer rows the patches
    // to the FAT below would miss their target.
    XlsTestWorkbook book;
    book.sheet(QStringLiteral("Data"));
    for (int row = 0; row < 300; ++row)
        book.number(row, 0, 1000 + row);
    return book.bytes();
}

// Stays far below 4,096 bytes, so its Workbook stream lies in the mini stream and is chained
// through the mini FAT; the damage tests need both kinds.
QByteArray smallWorkbook()
{
    XlsTestWorkbook book;
    book.sheet(QStringLiteral("Data")).text(0, 0, QStringLiteral("Employee_ID")).number(1, 0, 1001);
    return book.bytes();
}

// Where a sector of a 512-byte-sector file starts.
qsizetype sectorAt(int sector)
{
    // The file header takes the first 512 bytes, so sector 0 starts at 512 and sector 2 at 1536.
    return (sector + 1) * 512;
}

} // namespace

class XlsSheetReaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Counts the workbooks written, so each read gets a file name of its own in the shared
    // directory.
    int files = 0;

    // Writes the workbook to a file, reads one sheet as CSV, then reads the sheet names from the
    // same file. An empty sheet name asks for the first sheet. An error from the names is added to
    // that of the sheet, so each data row tests both ways into the file.
    Read read(const QByteArray& workbook, const QString& sheet = QString())
    {
        const QString path = tv::test::WriteTestFile(dir, QStringLiteral("book%1.xls").arg(++files), workbook);
        QByteArray written;
        QBuffer device(&written);
        device.open(QIODevice::WriteOnly);
        SheetCsvWriter writer(&device);
        Read result;
        result.ok = ReadWorkbookSheet(path, sheet, writer, &result.error);
        // Taken whether the read succeeded or not; the tests of refused cells rely on it.
        result.csv = QString::fromUtf8(written);
        QStringList names;
        QString namesError;
        if (!ReadWorkbookSheetNames(path, &names, &namesError))
            result.error += namesError;
        return result;
    }

private slots:
    void readsCells_data()
    {
        QTest::addColumn<QByteArray>("workbook");
        QTest::addColumn<QString>("csv");

        // One sheet with each way a plain value is stored. Row 6 has no cells and leaves no line
        // in the output, while row 7 has only column 3 and gets three commas before its value.
        // Booleans come out as 1 and 0.
        XlsTestWorkbook kinds;
        kinds.sheet("Names")
            .text(0, 0, "Employee_ID")
            .text(0, 1, "Employee_FullName")
            .text(0, 2, "Note")
            .number(1, 0, 1001)
            .label(1, 1, "O'Brien, \"Pat\"")
            .number(1, 2, 0.1)
            .rk(2, 0, rkInteger(1002))
            .text(2, 1, "Anna M\u00fcller")
            .rk(2, 2, rkInteger(12345, true))
            .rk(3, 0, 0x3FF80000) // 1.5 as the top of a double
            .mulRk(4, 0, {rkInteger(7), rkInteger(8), rkInteger(-9)})
            .boolean(5, 0, true)
            .boolean(5, 1, false)
            .number(7, 3, 123456789012.0);
        QTest::newRow("text, numbers, booleans") << kinds.bytes()
                                                 << "Employee_ID,Employee_FullName,Note\n1001,\"O'Brien, "
                                                    "\"\"Pat\"\"\",0.1\n1002,Anna M\u00fcller,123.45\n1.5\n"
                                                    "7,8,-9\n1,0\n,,,123456789012\n";

        // The stored values are plain day counts, and only the cell's number format makes them
        // dates: 45000 with a date format gives 2023-03-15, without one it stays 45000. Day 60 is
        // 1900-02-29, a day that did not exist but that the 1900 system counts. The last value
        // lies 0.86 seconds before midnight and must not be rounded up into the next day.
        XlsTestWorkbook dates;
        dates.sheet("Dates")
            .number(0, 0, 45000, XlsTestWorkbook::DateFormat)
            .number(0, 1, 45000.75, XlsTestWorkbook::DateTimeFormat)
            .number(0, 2, 0.5, XlsTestWorkbook::TimeFormat)
            .number(0, 3, 60, XlsTestWorkbook::OwnDateFormat)
            .rk(0, 4, rkInteger(45000), XlsTestWorkbook::DateFormat)
            .number(0, 5, 45000)
            .number(1, 0, 1, XlsTestWorkbook::DateFormat)
            .number(1, 1, 2958465.99999, XlsTestWorkbook::DateTimeFormat);
        QTest::newRow("dates and times by number format")
            << dates.bytes()
            << "2023-03-15,2023-03-15 18:00:00,12:00:00,1900-02-29,2023-03-15,45000\n1900-01-01,9999-12-31 23:59:59\n";

        // This system counts from 1904-01-01 as day 0, so day 1 is January 2. It runs 1,462 days
        // behind the 1900 system: 45000 - 1462 = 43538 is the same 2023-03-15 as above.
        XlsTestWorkbook dates1904;
        dates1904.use1904Dates()
            .sheet("Dates")
            .number(0, 0, 43538, XlsTestWorkbook::DateFormat)
            .number(0, 1, 1, XlsTestWorkbook::DateFormat);
        QTest::newRow("the 1904 date system") << dates1904.bytes() << "2023-03-15,1904-01-02\n";

        // The stored results are read, nothing is calculated. The empty text result in row 2 adds
        // no comma after 1002, as it is the last cell of its row.
        XlsTestWorkbook formulas;
        formulas.sheet("Names")
            .text(0, 0, "Employee_ID")
            .text(0, 1, "Employee_FullName")
            .formula(1, 0, 1001)
            .formulaText(1, 1, "Ann Smith")
            .formula(2, 0, 1002)
            .formulaText(2, 1, "")
            .formulaBoolean(3, 0, true)
            .formula(3, 1, 45000, XlsTestWorkbook::DateFormat)
            .formulaBoolean(3, 2, false);
        QTest::newRow("formula results") << formulas.bytes()
                                         << "Employee_ID,Employee_FullName\n1001,Ann Smith\n1002\n1,2023-03-15,0\n";
        // The argument is the power of two of the sector size, 2^12 = 4096. The content is the
        // same, so the expected text is too.
        QTest::newRow("4,096-byte sectors")
            << formulas.bytes(12) << "Employee_ID,Employee_FullName\n1001,Ann Smith\n1002\n1,2023-03-15,0\n";

        // Longer than a record: shared, inline and formula text, one byte and
        // two bytes a character, each followed by a short text.
        const QString narrow = QString(20000, 'x') + "|end";
        // A record holds at most 8,224 bytes of data, so 17,000 characters of two bytes need at
        // least five records and the 20,000 one-byte characters above at least three. The "|end"
        // shows whether the last piece arrived.
        const QString wide = QString(17000, QChar(0x0416)) + "|end";
        const QString inlineText = QString(9000, 'y') + "|end";
        const QString result = QString(40000, QChar(0x20AC)) + "|end";
        // The short cells after each long text show that the reader finds its place again once the
        // continued records are over.
        XlsTestWorkbook longText;
        longText.sheet("Names")
            .text(0, 0, "1001")
            .text(0, 1, narrow)
            .text(1, 0, "1002")
            .text(1, 1, wide)
            .text(2, 0, "1003")
            .label(2, 1, inlineText)
            .formula(3, 0, 1004)
            .formulaText(3, 1, result)
            .text(4, 0, "1005")
            .text(4, 1, "after the long ones");
        QTest::newRow("text longer than 16,000 characters")
            << longText.bytes()
            << "1001," + narrow + "\n1002," + wide + "\n1003," + inlineText + "\n1004," + result
                   + "\n1005,after the long ones\n";

        // The shared strings claim four billion; the sheet uses the two there are.
        XlsTestWorkbook overstated;
        // The number of strings may not decide how much memory is reserved; the reader has to go
        // by the strings that are really there.
        overstated
            .globalRecord(0x00FC, QByteArray::fromHex("ffffffffffffffff"
                                                      "020000"
                                                      "6f6b"
                                                      "03000141004200e200"))
            .sheet("Data")
            .record(0x00FD, QByteArray::fromHex("000000000000"
                                                "00000000"))
            .record(0x00FD, QByteArray::fromHex("000001000000"
                                                "01000000"));
        QTest::newRow("shared string count overstated") << overstated.bytes() << "ok,AB\u00e2\n";

        // Where other writers split: right after a string's header (the next
        // record starts with the option byte, here two bytes a character),
        // and inside its formatting runs (no option byte).
        XlsTestWorkbook splits;
        // A reader that took the option byte for text, or skipped one where there is none, would
        // lose its place; the third string, after both splits, would then come out wrong.
        splits
            .globalRecord(0x00FC, QByteArray::fromHex("0300000003000000"
                                                      "0200006f6b"
                                                      "030009"
                                                      "0100"))
            .globalRecord(0x003C, QByteArray::fromHex("01"
                                                      "41004200e200"
                                                      "0000"))
            .globalRecord(0x003C, QByteArray::fromHex("0000"
                                                      "0100007a"))
            .sheet("Data")
            .record(0x00FD, QByteArray::fromHex("000000000000"
                                                "00000000"))
            .record(0x00FD, QByteArray::fromHex("000001000000"
                                                "01000000"))
            .record(0x00FD, QByteArray::fromHex("000002000000"
                                                "02000000"));
        QTest::newRow("shared strings split as other writers split them") << splits.bytes() << "ok,AB\u00e2,z\n";
    }
    void readsCells()
    {
        QFETCH(QByteArray, workbook);
        const Read r = read(workbook);
        // The error must be empty as well, because a failure to read the sheet names leaves ok
        // true and shows only there.
        QVERIFY2(r.ok && r.error.isEmpty(), qPrintable(r.error));
        QTEST(r.csv, "csv");
    }

    void readsTheNamedSheet()
    {
        XlsTestWorkbook book;
        // Two sheets with different cells, so a read of the wrong one cannot go unnoticed.
        book.sheet("First").text(0, 0, "one").sheet("Zweite \u00c4").text(0, 0, "two").number(0, 1, 2);
        const QString path = tv::test::WriteTestFile(dir, "sheets.xls", book.bytes());
        QStringList names;
        QString error;
        QVERIFY2(ReadWorkbookSheetNames(path, &names, &error), qPrintable(error));
        QCOMPARE(names, (QStringList{"First", "Zweite \u00c4"}));
        // The name is matched without regard to case beyond ASCII too: a small a-umlaut finds the
        // capital one.
        QCOMPARE(read(book.bytes(), "zweite \u00e4").csv, QStringLiteral("two,2\n"));
        // Without a name the first sheet is read.
        QCOMPARE(read(book.bytes()).csv, QStringLiteral("one\n"));
    }

    // A cell whose value is not in the file stops the read and says which
    // cell it is and what to do.
    void unreadableCellsAreNamed_data()
    {
        QTest::addColumn<QByteArray>("workbook");
        QTest::addColumn<QStringList>("errorParts");
        // Makes a new workbook for each row, with good cells in the first two rows. The rows below
        // add one bad cell each, and none of them changes the workbook of another.
        const auto names = [] {
            XlsTestWorkbook book;
            book.sheet("Names").text(0, 0, "Employee_ID").formula(1, 0, 1001);
            return book;
        };
        // Positions are zero-based here but named as a user sees them in the message: row 2,
        // column 1 is B3.
        QTest::newRow("formula result an error")
            << names().formulaError(2, 1, XlsTestWorkbook::ErrorRef).bytes()
            << QStringList{"The cell B3 of the sheet \"Names\" in the workbook",
                           "formula whose result is the error #REF!", "correct the formula"};
        // The text of a formula is expected right after the formula itself. Here a number cell
        // comes instead, and the message must name the formula's cell, not the one that follows.
        QTest::newRow("text result not saved, another cell follows")
            << names().formulaTextUnsaved(2, 0).number(3, 0, 7).bytes()
            << QStringList{"The cell A3 of the sheet \"Names\"", "result was not saved", "let it calculate"};
        // Nothing comes after this formula, so the missing text has to be noticed at the end of
        // the sheet. Column 27 also tests names of two letters: 25 is Z, 26 is AA and 27 is AB.
        QTest::newRow("text result not saved, last in the sheet")
            << names().formulaTextUnsaved(2, 27).bytes() << QStringList{"The cell AB3 ", "result was not saved"};
        QTest::newRow("an error value") << names().error(0, 2, XlsTestWorkbook::ErrorNA).bytes()
                                        << QStringList{"The cell C1 ", "holds the error #N/A"};
        // The workbook has fewer strings than the cell's index asks for; the cell is reported and
        // not read as empty.
        QTest::newRow("shared string that is not there") << names()
                                                                .record(0x00FD, QByteArray::fromHex("040001000000"
                                                                                                    "05000000"))
                                                                .bytes()
                                                         << QStringList{"The cell B5 ", "text that is damaged"};
        QTest::newRow("text running out of its record") << names()
                                                               .record(0x0204, QByteArray::fromHex("010000000000"
                                                                                                   "60ea00"
                                                                                                   "616263"))
                                                               .bytes()
                                                        << QStringList{"The cell A2 ", "text that is damaged"};
        // The first shared string is whole and the second is cut off. The message has to name B1,
        // which uses the damaged one, and not A1, so damage in the table is reported only at a
        // cell that needs it.
        XlsTestWorkbook cut;
        cut.globalRecord(0x00FC, QByteArray::fromHex("0200000002000000"
                                                     "0200006f6b"
                                                     "881300"
                                                     "61626364"))
            .sheet("Names")
            .record(0x00FD, QByteArray::fromHex("000000000000"
                                                "00000000"))
            .record(0x00FD, QByteArray::fromHex("000001000000"
                                                "01000000"));
        QTest::newRow("shared string cut short") << cut.bytes() << QStringList{"The cell B1 ", "text that is damaged"};
    }
    void unreadableCellsAreNamed()
    {
        QFETCH(QByteArray, workbook);
        QFETCH(QStringList, errorParts);
        const Read r = read(workbook);
        QVERIFY(!r.ok);
        // Nothing may have been written, although good rows stand before the bad cell in most of
        // these workbooks. The reader therefore has to hold its lines back until the whole sheet
        // has been read.
        QVERIFY2(r.csv.isEmpty(), qPrintable(r.csv));
        for (const QString& part : errorParts)
            QVERIFY2(r.error.contains(part), qPrintable(r.error));
    }

    // Damaged and hostile files: a reason, never a crash, a hang or memory
    // after what the file declares.
    void damagedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("workbook");
        QTest::addColumn<QString>("errorPart");
        // The patches below rely on the sector layout of these two files; a change to either
        // builder moves the places they hit.
        const QByteArray big = bigWorkbook();
        const QByteArray small = smallWorkbook();
        // Takes the bytes by value and returns the changed copy, so big and small stay whole for
        // the next row.
        const auto patched = [](QByteArray bytes, qsizetype at, quint32 value) {
            put32(bytes, at, value);
            return bytes;
        };
        // The FAT has four bytes for each sector, naming the sector that follows it in its chain,
        // so the entry of sector n is at fat + 4 * n.
        const qsizetype fat = sectorAt(0);
        // Directory entries are 128 bytes long and the root comes first, so the Workbook stream is
        // the second entry, at 1024 + 128 = 1152.
        const qsizetype workbookEntry = sectorAt(1) + 128;

        QTest::newRow("not a compound file") << QByteArray("PK\x03\x04 not at all") << "it is not a compound document";
        // The header still points to a FAT in sector 0, but the file ends before that sector.
        QTest::newRow("the header only") << big.left(512) << "its sector table is damaged";
        QTest::newRow("FAT sector beyond the file") << patched(big, 0x4C, 0x00FFFFFF) << "its sector table is damaged";
        QByteArray difatLoop = big;
        // One is taken off for the header and one because sectors count from 0: a file of 16 * 512
        // bytes has sectors 0 to 14.
        const int last = int(big.size() / 512) - 2;
        // Turns the last sector into a DIFAT sector with every entry unused. This has to come
        // before the link is written, or it would wipe it out.
        difatLoop.replace(sectorAt(last), 512, QByteArray(512, '\xFF'));
        // The last four bytes of a DIFAT sector name the next one. Here they name the sector
        // itself, so a reader that only follows links would never stop.
        put32(difatLoop, sectorAt(last) + 508, quint32(last));
        // The header now names this sector as the start of the DIFAT chain, and the next line
        // gives the chain's length as one.
        put32(difatLoop, 0x44, quint32(last));
        put32(difatLoop, 0x48, 1);
        QTest::newRow("DIFAT chain looping") << difatLoop << "its sector table is damaged";
        // The directory is in sector 1, whose FAT entry now points back to itself.
        QTest::newRow("directory chain looping") << patched(big, fat + 4 * 1, 1) << "its directory is damaged";
        // The stream starts in sector 2 and goes on in 3; with entry 3 set to 2 the chain runs 2,
        // 3, 2, 3 without end.
        QTest::newRow("stream chain looping") << patched(big, fat + 4 * 3, 2) << "a stream's sector chain is damaged";
        // 0xFFFFFFFE marks the end of a chain, so only one sector of 512 bytes is left for a
        // stream of more than 4,096.
        QTest::newRow("stream chain ending early")
            << patched(big, fat + 4 * 2, 0xFFFFFFFE) << "a stream's sector chain is damaged";
        // The size in the directory entry becomes about 2 GB, which has to be held against the
        // size of the file before memory is taken for it.
        QTest::newRow("stream longer than the file")
            << patched(big, workbookEntry + 0x78, 0x7FFFFFFF) << "a stream is longer than the file";
        // In the small file sector 2 holds the mini FAT. Pointing its entry 1 at 0 makes the chain
        // run 0, 1, 0, 1.
        QTest::newRow("mini stream chain looping")
            << patched(small, sectorAt(2) + 4 * 1, 0) << "a stream's sector chain is damaged";
        // 4,000 is still under 4,096, so the stream is looked for in the mini stream, which holds
        // fewer bytes than that.
        QTest::newRow("stream longer than the mini stream")
            << patched(small, workbookEntry + 0x78, 4000) << "a stream is longer than the mini stream";
        QTest::newRow("no Workbook stream")
            << XlsTestWorkbook::compoundFile({{"Other", QByteArray(600, 'x')}}) << "it has no Workbook stream";

        // The content comes from the same builder as the readable workbooks; it is the stream's
        // name, "Book" in place of "Workbook", that marks the older format.
        XlsTestWorkbook excel95;
        excel95.sheet("Data").number(0, 0, 1);
        QTest::newRow("Excel 5.0/95 workbook")
            << XlsTestWorkbook::compoundFile({{"Book", excel95.stream()}}) << "is in the Excel 5.0/95 format";

        XlsTestWorkbook locked;
        // The record alone must lead to the refusal. Its content is filler, and the cells after it
        // are not encrypted at all.
        locked.globalRecord(0x002F, QByteArray(54, '\x01')).sheet("Data").number(0, 0, 1);
        QTest::newRow("password") << locked.bytes() << "is protected by a password";

        QByteArray pastTheEnd = XlsTestWorkbook().sheet("Data").number(0, 0, 1).stream();
        // The last record is a bare header of four bytes. It has to go, or the reader would stop
        // there and not reach what is added next.
        pastTheEnd.chop(4); // the sheet's EOF
        // The added header claims 0xFFFF = 65,535 bytes of data, but only ten follow.
        pastTheEnd += QByteArray::fromHex("0302ffff") + QByteArray(10, '\0');
        QTest::newRow("record longer than the stream")
            << XlsTestWorkbook::compoundFile({{"Workbook", pastTheEnd}}) << "a record runs past the end";

        QByteArray misplaced = XlsTestWorkbook().sheet("Data").number(0, 0, 1).stream();
        // Finds the sheet's entry by record type and length. The length of 12 fits the four
        // letters of "Data"; with a longer name the search would find nothing.
        const qsizetype sheetRecord = misplaced.indexOf(QByteArray::fromHex("85000c00"));
        // The sheet's position in the stream comes right after the four bytes of record header; it
        // now points far beyond the end.
        put32(misplaced, sheetRecord + 4, 0x00FFFFFF);
        QTest::newRow("sheet outside the stream")
            << XlsTestWorkbook::compoundFile({{"Workbook", misplaced}}) << "is not where the workbook says";

        // Only 70 cells, but each line has to be padded to column 65,536, which makes 70 * 65,536
        // = 4,587,520 fields. The file is small; what it would turn into is refused.
        XlsTestWorkbook wide;
        wide.sheet("Data");
        for (int row = 0; row < 70; ++row)
            wide.number(row, 65535, 1);
        QTest::newRow("a cell in column 65536 of every row") << wide.bytes() << "is too large to be read";
    }
    void damagedFilesAreRefused()
    {
        QFETCH(QByteArray, workbook);
        QFETCH(QString, errorPart);
        const Read r = read(workbook);
        QVERIFY(!r.ok);
        // The error may hold two reasons, one from the sheet and one from the names, so the
        // expected part is searched for and not compared with the whole.
        QVERIFY2(r.error.contains(errorPart), qPrintable(r.error));
    }
};

QTEST_GUILESS_MAIN(XlsSheetReaderTest)
#include "XlsSheetReaderTest.moc"
