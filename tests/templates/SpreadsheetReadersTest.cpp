// Workbooks as names sources: which connection strings name one, the sheet
// and column names, and reading .xls, .xlsx and .csv files into tables
// through the workbook reader program.

#include "templates/SpreadsheetSource.h"
#include "templates/SpreadsheetTable.h"

#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("TV_SOURCE_DIR");
}

} // namespace

class SpreadsheetReadersTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the path of the new file, ready to go into a connection string. The directory and
    // its files are removed when the test object is destroyed.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        return tv::test::WriteTestFile(dir, name, bytes);
    }

private slots:
    // The format is held as an int so that -1 can stand for a string that gives no source. In
    // those rows the header and file columns are fillers: the test returns before it compares
    // them.
    void recognisesWorkbookConnectionStrings_data()
    {
        QTest::addColumn<QString>("connectionString");
        QTest::addColumn<bool>("workbook");
        QTest::addColumn<int>("format"); // -1: not resolvable
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("file");
        QTest::newRow("Excel preset") << ExcelPresetConnectionString("/opt/tv/Data/") << true
                                      << int(SpreadsheetFormat::Xls) << true << "/opt/tv/Data/Employee Names.xls";
        QTest::newRow("own provider, xlsx") << "Provider=Spreadsheet;Data Source=/x/names.xlsx" << true
                                            << int(SpreadsheetFormat::Xlsx) << true << "/x/names.xlsx";
        QTest::newRow("csv without provider")
            << "Data Source=/x/names.csv" << true << int(SpreadsheetFormat::Csv) << true << "/x/names.csv";
        // HDR=NO sits inside the quoted Extended Properties, behind a semicolon that belongs to
        // the quoted value. withoutHeaderRowColumnsAreNumbered gives the same key on its own,
        // outside quotes.
        QTest::newRow("no header row") << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/x/n.xlsx;"
                                          "Extended Properties=\"Excel 12.0 Xml;HDR=NO\""
                                       << true << int(SpreadsheetFormat::Xlsx) << false << "/x/n.xlsx";
        // Being a workbook string and being resolvable are separate answers: this one counts as a
        // workbook string, but no format matches .ods, so resolving has to fail with an error.
        QTest::newRow("workbook of unknown kind")
            << "Provider=Spreadsheet;Data Source=/x/names.ods" << true << -1 << true << "";
        QTest::newRow("Access database") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x/names.mdb" << false << -1
                                         << true << "";
        QTest::newRow("SQLite") << "Provider=SQLite;Data Source=/x/names.db" << false << -1 << true << "";
        QTest::newRow("PostgreSQL") << "Provider=PostgreSQL;Host=h;Database=d" << false << -1 << true << "";
    }
    void recognisesWorkbookConnectionStrings()
    {
        QFETCH(QString, connectionString);
        QFETCH(int, format);
        QTEST(IsSpreadsheetConnectionString(connectionString), "workbook");
        QString error;
        const auto source = ResolveSpreadsheetSource(connectionString, &error);
        QCOMPARE(source.has_value(), format >= 0);
        if (!source) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(int(source->format), format);
        QTEST(source->firstRowHasNames, "header");
        QTEST(source->fileName, "file");
    }

    void sheetAndColumnNames_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("brackets and dollar") << "[Sheet1$]"
                                             << "Sheet1";
        QTest::newRow("dollar") << "Sheet1$"
                                << "Sheet1";
        // Three layers come off: ['My Names$'] loses the brackets, then the quotes, then the
        // dollar, and the blank inside stays.
        QTest::newRow("quoted with blank") << "['My Names$']"
                                           << "My Names";
        QTest::newRow("plain") << "Names"
                               << "Names";
    }
    void sheetAndColumnNames()
    {
        QFETCH(QString, table);
        QTEST(SpreadsheetSheetName(table), "sheet");
        QCOMPARE(SpreadsheetColumnName("[Employee_ID]"), QStringLiteral("Employee_ID"));
    }

    void parsesCsv_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("commas, CRLF") << "a,b\r\n1,x\r\n" << QList<QStringList>{{"a", "b"}, {"1", "x"}};
        // The comma in the second line must not win over the semicolon: split at commas, that line
        // would give "1;x" and " y" in place of "1" and "x, y".
        QTest::newRow("semicolons, no final break") << "a;b\n1;x, y" << QList<QStringList>{{"a", "b"}, {"1", "x, y"}};
        QTest::newRow("tabs") << "a\tb\n1\tx" << QList<QStringList>{{"a", "b"}, {"1", "x"}};
        // Inside quotes a doubled quote stands for one and a line break is text, so three lines of
        // input give two rows, the second with a name that runs over two lines.
        QTest::newRow("quotes hold separators, breaks and quotes")
            << "id,name\n7,\"Smith, \"\"Jo\"\"\nJr\"\n"
            << QList<QStringList>{{"id", "name"}, {"7", "Smith, \"Jo\"\nJr"}};
        // A line with just a comma is two empty fields and not a blank line to skip, and the break
        // at the end does not start a third row.
        QTest::newRow("empty fields") << "a,b\n,\n" << QList<QStringList>{{"a", "b"}, {"", ""}};
    }
    void parsesCsv()
    {
        QFETCH(QString, text);
        QTEST(*ParseCsvText(text, DetectCsvSeparator(text)), "rows");
    }

    void readsWorkbooks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        // Counts data rows, without the header. In names.xlsx, with the header in row 1 and the
        // last data in row 9, there are eight rows below the header; the empty row 7 is left out,
        // so seven are expected.
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<QStringList>("lastRow");
        QTest::newRow("xls sample") << "resources/Data/Employee Names.xls"
                                    << "[Sheet1$]" << QStringList{"Employee_ID", "Employee_FullName"} << 5
                                    << QStringList{"1005", "O'Brien, Patrick"};
        // Row 7 is empty, row 9 has no name but a third column.
        QTest::newRow("xlsx, second sheet") << "tests/templates/data/names.xlsx"
                                            << "sheet1" << QStringList{"Employee_ID", "Employee_FullName", "Dept"} << 7
                                            << QStringList{"1008", "", "no name"};
        QTest::newRow("xlsx, inline strings") << "tests/templates/data/names-inline.xlsx"
                                              << "[Sheet1$]" << QStringList{"Employee_ID", "Employee_FullName", "Dept"}
                                              << 7 << QStringList{"1008", "", "no name"};
    }
    void readsWorkbooks()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        const QString path = sourceDir() + QLatin1Char('/') + file;
        const auto source = ResolveSpreadsheetSource("Provider=Spreadsheet;Data Source=" + path);
        QVERIFY(source);
        SpreadsheetTable sheet;
        QString error;
        QVERIFY2(ReadSpreadsheetTable(*source, table, &sheet, &error), qPrintable(error));
        QTEST(sheet.columns, "columns");
        QTEST(int(sheet.rows.size()), "rowCount");
        QFETCH(QStringList, lastRow);
        // Goes by the length of the expected row. An empty cell between filled ones, like the name
        // beside 1008, has to come back as an empty string so that "no name" stays at index 2.
        for (int c = 0; c < lastRow.size(); ++c)
            QCOMPARE(sheet.cell(sheet.rows.size() - 1, c), lastRow.at(c));
        QCOMPARE(sheet.cell(0, 0), QStringLiteral("1001"));
        // The lookup has to ignore case and the blanks around the name. The answer is 1 for all
        // three samples because Employee_FullName is the second column in each.
        QCOMPARE(sheet.columnIndex(" employee_fullname "), 1);
    }

    // filePath() just builds a path, so the absent files are not created, while writeFile() puts
    // the two text files on disk before the rows run.
    void workbookFailuresAreExplained_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("errorPart");
        const QString xlsx = sourceDir() + "/tests/templates/data/names.xlsx";
        const QString xls = sourceDir() + "/resources/Data/Employee Names.xls";
        QTest::newRow("xlsx, no such sheet") << xlsx << "[Names$]"
                                             << "has no sheet \"Names\"";
        QTest::newRow("xls, no such sheet") << xls << "[Names$]"
                                            << "has no sheet \"Names\"";
        QTest::newRow("xls missing") << dir.filePath("absent.xls") << "[Sheet1$]"
                                     << "does not exist";
        QTest::newRow("xlsx missing") << dir.filePath("absent.xlsx") << "[Sheet1$]"
                                      << "does not exist";
        QTest::newRow("csv missing") << dir.filePath("absent.csv") << "[Sheet1$]"
                                     << "does not exist";
        // The format follows the ending of the file name, so comma-separated text named .xls is
        // refused as a bad workbook and is not tried as CSV.
        QTest::newRow("text named .xls") << writeFile("fake.xls", "Employee_ID,Name\n1,a\n") << "[Sheet1$]"
                                         << "is not an Excel 97-2003 workbook";
        QTest::newRow("text named .xlsx") << writeFile("fake.xlsx", "Employee_ID,Name\n1,a\n") << "[Sheet1$]"
                                          << "is not an Excel workbook (.xlsx)";
        // A record's length changed (FreeXL, the library once used, crashed on it).
        QTest::newRow("xls with a record longer than its stream")
            << sourceDir() + "/tests/fuzz/crashes/xls/freexl-open-segfault.xls"
            << "[Sheet1$]"
            << "is not an Excel 97-2003 workbook that can be read (a record runs past the end";
    }
    void workbookFailuresAreExplained()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, errorPart);
        const auto source = ResolveSpreadsheetSource("Provider=Spreadsheet;Data Source=" + file);
        // Has to hold for the absent files too: a missing file is reported when it is read, not
        // when its connection string is resolved.
        QVERIFY(source);
        SpreadsheetTable sheet;
        QString error;
        QVERIFY(!ReadSpreadsheetTable(*source, table, &sheet, &error));
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    }

    // A CSV file has no sheets of its own. It answers to Sheet1, so a table name written for a
    // workbook still works, and to its file name without the ending, here staff; the name Other is
    // refused.
    void csvSheetAnswersToSheet1AndItsName()
    {
        const QString path = writeFile("staff.csv", "No,Name\n1,Ann\n");
        const auto source = ResolveSpreadsheetSource("Data Source=" + path);
        SpreadsheetTable sheet;
        QString error;
        QVERIFY2(ReadSpreadsheetTable(*source, "[Sheet1$]", &sheet, &error), qPrintable(error));
        QVERIFY2(ReadSpreadsheetTable(*source, "[staff$]", &sheet, &error), qPrintable(error));
        QCOMPARE(sheet.cell(0, 1), QStringLiteral("Ann"));
        QVERIFY(!ReadSpreadsheetTable(*source, "[Other$]", &sheet, &error));
    }

    void withoutHeaderRowColumnsAreNumbered()
    {
        const QString path = writeFile("plain.csv", "1,Ann\n2,Bob\n");
        const auto source = ResolveSpreadsheetSource("Provider=Spreadsheet;Data Source=" + path + ";HDR=NO");
        SpreadsheetTable sheet;
        // Null is passed for the error text, so the read must accept a caller that does not want
        // one. With a header row, "1,Ann" would become the column names and one row would remain;
        // HDR=NO keeps both lines as data.
        QVERIFY(ReadSpreadsheetTable(*source, "Sheet1", &sheet, nullptr));
        QCOMPARE(sheet.columns, (QStringList{"F1", "F2"}));
        QCOMPARE(sheet.rows.size(), 2);
    }
};

QTEST_GUILESS_MAIN(SpreadsheetReadersTest)
#include "SpreadsheetReadersTest.moc"
