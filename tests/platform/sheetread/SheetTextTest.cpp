// The text form in which a sheet travels from the workbook reader to the
// desk: the lines written for sparse rows, reading them back, and the limits.
#include "SheetCsvWriter.h"
#include "SheetText.h"

#include <QBuffer>
#include <QtTest>

using namespace tv;

namespace {

SheetRow row(std::initializer_list<std::pair<int, QString>> cells)
{
    SheetRow r;
    for (const auto& [column, text] : cells)
        r.insert(column, text);
    return r;
}

} // namespace

class SheetTextTest : public QObject {
    Q_OBJECT

private slots:
    void linesOfRows_data()
    {
        QTest::addColumn<SheetRow>("row");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << row({{0, "1001"}, {1, "John Smith"}}) << "1001,John Smith\n";
        QTest::newRow("gap before a value") << row({{2, "x"}}) << ",,x\n";
        QTest::newRow("gap between values") << row({{0, "a"}, {3, "d"}}) << "a,,,d\n";
        QTest::newRow("comma quoted") << row({{0, "O'Brien, Patrick"}}) << "\"O'Brien, Patrick\"\n";
        QTest::newRow("quote doubled") << row({{0, "say \"hi\""}}) << "\"say \"\"hi\"\"\"\n";
        QTest::newRow("line breaks quoted") << row({{0, "a\nb"}, {1, "c\rd"}}) << "\"a\nb\",\"c\rd\"\n";
        QTest::newRow("separators of other files stay plain") << row({{0, "a;b\tc"}}) << "a;b\tc\n";
        QTest::newRow("blanks kept") << row({{0, " a "}}) << " a \n";
        QTest::newRow("no values") << row({{0, ""}, {4, ""}}) << "";
        QTest::newRow("empty cells after the last value") << row({{0, "a"}, {9, ""}}) << "a\n";
    }
    void linesOfRows()
    {
        QFETCH(SheetRow, row);
        QTEST(CsvLine(row), "line");
    }

    // Whatever the cells hold, the desk reads back the cells the reader wrote.
    void linesReadBack_data()
    {
        QTest::addColumn<QList<SheetRow>>("rows");
        QTest::newRow("names") << QList<SheetRow>{row({{0, "Employee_ID"}, {1, "Employee_FullName"}}),
                                                  row({{0, "1005"}, {1, "O'Brien, Patrick"}})};
        // A first line without commas but with semicolons must not be read as
        // a semicolon-separated file.
        QTest::newRow("semicolons first") << QList<SheetRow>{row({{0, "a;b;c"}}), row({{0, "1"}, {1, "2"}})};
        QTest::newRow("quotes and breaks")
            << QList<SheetRow>{row({{0, "\""}, {1, "\"\""}, {2, "\r\n"}}), row({{1, "\r"}, {3, ",\n\","}})};
        QTest::newRow("byte-order mark and other scripts")
            << QList<SheetRow>{row({{0, QString(QChar(0xFEFF)) + "x"}, {1, "M\u00fcller \u5f20\u4f1f"}})};
    }
    void linesReadBack()
    {
        QFETCH(QList<SheetRow>, rows);
        QByteArray bytes;
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::WriteOnly));
        SheetCsvWriter writer(&device);
        for (const SheetRow& r : rows)
            QVERIFY(writer.writeRow(r));
        const auto parsed = ParseCsvText(SheetTextFromUtf8(bytes), QLatin1Char(','));
        QVERIFY(parsed);
        QCOMPARE(parsed->size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            for (auto cell = rows.at(i).cbegin(); cell != rows.at(i).cend(); ++cell)
                QCOMPARE(parsed->at(i).value(cell.key()), cell.value());
    }

    void csvFilesOfOtherSeparators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("separator");
        QTest::newRow("commas") << "a,b\n1,2" << QChar(',');
        QTest::newRow("semicolons") << "a;b\n1;2,5" << QChar(';');
        QTest::newRow("tabs") << "a\tb\n1\t2" << QChar('\t');
        QTest::newRow("quoted semicolons do not count") << "\"a;b;c\",d\n" << QChar(',');
    }
    void csvFilesOfOtherSeparators()
    {
        QFETCH(QString, text);
        QTEST(DetectCsvSeparator(text), "separator");
    }

    // A sheet is refused once it needs more fields or bytes than allowed;
    // the check comes before a row's padding is built.
    void writerLimits()
    {
        QByteArray bytes;
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::WriteOnly));
        SheetCsvWriter fields(&device, 1 << 20, 10);
        QVERIFY(fields.writeRow(row({{4, "x"}})));
        QVERIFY(fields.writeRow(row({{4, "x"}})));
        QVERIFY(!fields.writeRow(row({{16383, "x"}})));
        QVERIFY(fields.tooLarge());
        QCOMPARE(bytes, QByteArray(",,,,x\n,,,,x\n"));
        QVERIFY(!fields.writeRow(row({{0, "y"}})));

        SheetCsvWriter size(&device, 8, 1000);
        QVERIFY(size.writeRow(row({{0, "1234567"}})));
        QVERIFY(!size.writeRow(row({{0, "1"}})));
        QVERIFY(size.tooLarge());
    }

    void parserLimit()
    {
        QVERIFY(ParseCsvText(QStringLiteral("a,b\nc,d\n"), QLatin1Char(','), 4));
        QVERIFY(!ParseCsvText(QStringLiteral("a,b\nc,d,e\n"), QLatin1Char(','), 4));
        QVERIFY(!ParseCsvText(QString(100000, QLatin1Char(',')), QLatin1Char(','), 1000));
    }
};

QTEST_GUILESS_MAIN(SheetTextTest)
#include "SheetTextTest.moc"
