// The text form in which a sheet travels from the workbook reader to the
// desk: the lines written for sparse rows, reading them back, and the limits.
#include "SheetCsvWriter.h"
#include "SheetText.h"

#include <QBuffer>
#include <QtTest>

using namespace tv;

namespace {

// Builds a sparse row from pairs of zero-based column and text; columns not named are gaps, which
// differ from cells holding an empty text.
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
        // The only value is in column 2, so two separators stand for the empty columns 0 and 1.
        QTest::newRow("gap before a value") << row({{2, "x"}}) << ",,x\n";
        QTest::newRow("gap between values") << row({{0, "a"}, {3, "d"}}) << "a,,,d\n";
        QTest::newRow("comma quoted") << row({{0, "O'Brien, Patrick"}}) << "\"O'Brien, Patrick\"\n";
        QTest::newRow("quote doubled") << row({{0, "say \"hi\""}}) << "\"say \"\"hi\"\"\"\n";
        QTest::newRow("line breaks quoted") << row({{0, "a\nb"}, {1, "c\rd"}}) << "\"a\nb\",\"c\rd\"\n";
        // Only the comma, the quote and line breaks call for quoting, because the desk always
        // reads these lines with the comma as separator.
        QTest::newRow("separators of other files stay plain") << row({{0, "a;b\tc"}}) << "a;b\tc\n";
        QTest::newRow("blanks kept") << row({{0, " a "}}) << " a \n";
        // A row without any value gives no line at all, not even a line break.
        QTest::newRow("no values") << row({{0, ""}, {4, ""}}) << "";
        // Padding reaches only to the last cell that has a text: the empty cell in column 9 adds
        // no commas after "a".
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
        // The second row starts at column 1 and skips column 2, so quoted breaks, quotes and
        // separators are tested together with gaps.
        QTest::newRow("quotes and breaks")
            << QList<SheetRow>{row({{0, "\""}, {1, "\"\""}, {2, "\r\n"}}), row({{1, "\r"}, {3, ",\n\","}})};
        // The first cell begins with U+FEFF, the character a UTF-8 mark decodes to. Here it
        // belongs to the cell and must not be dropped as a mark.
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
        // The separator is given and not detected, which is what keeps the row "semicolons first"
        // in one piece.
        const auto parsed = ParseCsvText(SheetTextFromUtf8(bytes), QLatin1Char(','));
        QVERIFY(parsed);
        // Compared before the loop, which uses the index of each written row on the parsed ones.
        QCOMPARE(parsed->size(), rows.size());
        // Goes through the cells that were written; columns that were gaps are not looked at.
        for (qsizetype i = 0; i < rows.size(); ++i)
            for (auto cell = rows.at(i).cbegin(); cell != rows.at(i).cend(); ++cell)
                QCOMPARE(parsed->at(i).value(cell.key()), cell.value());
    }

    void csvFilesOfOtherSeparators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("separator");
        QTest::newRow("commas") << "a,b\n1,2" << QChar(',');
        // The comma in "2,5" is a decimal comma and must not outweigh the semicolons.
        QTest::newRow("semicolons") << "a;b\n1;2,5" << QChar(';');
        QTest::newRow("tabs") << "a\tb\n1\t2" << QChar('\t');
        // Two semicolons stand inside quotes and one comma outside, so a plain count of characters
        // would choose wrongly.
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
        // Room for ten fields. A row whose last value is in column 4 costs five, empty ones
        // included, so two such rows use the limit up exactly and are still accepted.
        SheetCsvWriter fields(&device, 1 << 20, 10);
        QVERIFY(fields.writeRow(row({{4, "x"}})));
        QVERIFY(fields.writeRow(row({{4, "x"}})));
        // Would need 16,384 fields. The comparison of the bytes below shows that no part of the
        // refused row was written.
        QVERIFY(!fields.writeRow(row({{16383, "x"}})));
        QVERIFY(fields.tooLarge());
        QCOMPARE(bytes, QByteArray(",,,,x\n,,,,x\n"));
        // Even a single field is refused now, as all ten are taken.
        QVERIFY(!fields.writeRow(row({{0, "y"}})));

        // The limit is 8 bytes, and "1234567" with its line break takes exactly that. The device
        // already holds 12 bytes from the first writer, so each writer counts only what it wrote
        // itself.
        SheetCsvWriter size(&device, 8, 1000);
        QVERIFY(size.writeRow(row({{0, "1234567"}})));
        QVERIFY(!size.writeRow(row({{0, "1"}})));
        QVERIFY(size.tooLarge());
    }

    // The encodings names and template files come in: the mark decides;
    // without one valid UTF-8 is UTF-8 and anything else Windows-1252 (not
    // Latin-1: 0x80-0x9F hold letters and signs there).
    void decodesTextFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString names = QStringLiteral("O\u2019Brien \u20ac \u0160imon \u00e9");
        // The literal is split after \x92 because the B of "Brien" is a hex digit and would be
        // read as part of the escape.
        QTest::newRow("Windows-1252") << QByteArray("O\x92"
                                                    "Brien \x80 \x8Aimon \xE9")
                                      << names;
        QTest::newRow("UTF-8 without a mark") << names.toUtf8() << names;
        QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + names.toUtf8() << names;
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        // Writes each UTF-16 unit in both byte orders: U+2019 becomes 19 20 in the little-endian
        // text and 20 19 in the big-endian one.
        for (const QChar c : names) {
            le += char(c.unicode() & 0xFF);
            le += char(c.unicode() >> 8);
            be += char(c.unicode() >> 8);
            be += char(c.unicode() & 0xFF);
        }
        QTest::newRow("UTF-16 LE with its mark") << le << names;
        QTest::newRow("UTF-16 BE with its mark") << be << names;
        // These five bytes have no character assigned in Windows-1252; each becomes the control
        // character of the same number, so no byte is lost.
        QTest::newRow("free positions of Windows-1252")
            << QByteArray("\x81\x8D\x8F\x90\x9D") << QStringLiteral("\u0081\u008d\u008f\u0090\u009d");
        // C3 opens a two-byte sequence whose second byte is missing. That makes the whole text
        // invalid as UTF-8, and the byte is read as a Windows-1252 letter.
        QTest::newRow("truncated UTF-8 is not UTF-8") << QByteArray("ab\xC3") << QStringLiteral("ab\u00c3");
    }
    void decodesTextFiles()
    {
        QFETCH(QByteArray, bytes);
        QTEST(DecodeTextFile(bytes), "text");
    }

    // A quote that is never closed would swallow the rest of the file into
    // one field: refused, naming the line it opened on.
    void unclosedQuote_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("line");
        QTest::newRow("on the second line") << "id,name\n7,\"Smith\n8,Jones\n" << qint64(2);
        QTest::newRow("after a quoted break, CR LF") << "a,\"x\r\ny\"\r\nb,\"open\r\nc\r\n" << qint64(3);
        QTest::newRow("at the very end") << "a,b\n\"" << qint64(2);
    }
    void unclosedQuote()
    {
        QFETCH(QString, text);
        QFETCH(qint64, line);
        CsvParseError error;
        QVERIFY(!ParseCsvText(text, QLatin1Char(','), MaxSheetFields, &error));
        QCOMPARE(int(error.kind), int(CsvParseError::UnclosedQuote));
        QCOMPARE(error.line, line);
        // Uses the same error object again, so a successful parse has to clear what the failed one
        // left. The field is closed properly: two of the three quotes at its end stand for one
        // quote in the text.
        QVERIFY(ParseCsvText(QStringLiteral("a,\"b\"\"\"\n"), QLatin1Char(','), MaxSheetFields, &error));
        QCOMPARE(int(error.kind), int(CsvParseError::None));
    }

    void parserLimit()
    {
        // Four fields against a limit of four pass, and the fifth in the next check is one too
        // many. The limit counts the fields of all rows together.
        QVERIFY(ParseCsvText(QStringLiteral("a,b\nc,d\n"), QLatin1Char(','), 4));
        QVERIFY(!ParseCsvText(QStringLiteral("a,b\nc,d,e\n"), QLatin1Char(','), 4));
        // One line of 100,000 commas means 100,001 empty fields, so empty fields have to count as
        // well.
        QVERIFY(!ParseCsvText(QString(100000, QLatin1Char(',')), QLatin1Char(','), 1000));
    }
};

QTEST_GUILESS_MAIN(SheetTextTest)
#include "SheetTextTest.moc"
