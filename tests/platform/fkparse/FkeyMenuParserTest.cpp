// Reading function-key menu files: the example, every fault with its line, and the limits.
#include "FkeyMenuParser.h"

#include <QtTest>

using tv::FkeyMenu;
using tv::FkeyMenuError;
using tv::FkeyMenuParser;

namespace {

// "[F1] T" followed by `count` items with codes 1 … count.
QByteArray keyWithItems(int key, int count)
{
    // Produces count + 1 lines: the key line and one line per item. The short texts stay below 16
    // characters, so only the number of items or the total size can reach a limit.
    QByteArray s = "[F" + QByteArray::number(key) + "] Key " + QByteArray::number(key) + "\n";
    for (int i = 1; i <= count; ++i)
        s += QByteArray::number(i) + " Item " + QByteArray::number(i) + "\n";
    return s;
}

} // namespace

class FkeyMenuParserTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheExampleMenu()
    {
        // Packs the accepted variations into one file: a byte order mark, CRLF line ends, both
        // comment signs, a lower-case f, indented items, a tab after the code, leading zeros and
        // trailing blanks. A # inside an item is part of its text.
        const QByteArray text = "\xEF\xBB\xBF# Shop floor menu\r\n"
                                "; another comment\r\n"
                                "\r\n"
                                "[F2]   Job\r\n"
                                "  1\tAssembly\r\n"
                                "  002  Packing line 2  \r\n"
                                "[f1] Department\r\n"
                                "100 Sales # returns\r\n"
                                "999999 1234567890123456"; // no newline at the end
        FkeyMenu menu;
        FkeyMenuError error;
        QVERIFY2(FkeyMenuParser::parse(text, &menu, &error), qPrintable(error.message));
        QCOMPARE(menu.keys.size(), 2);
        // The parser keeps keys in file order, so F2 stays first here; sorting by number happens
        // when the block is encoded.
        QCOMPARE(menu.keys[0].number, 2);
        QCOMPARE(menu.keys[0].title, QStringLiteral("Job"));
        QCOMPARE(menu.keys[0].line, 4);
        QCOMPARE(menu.keys[0].items.size(), 2);
        QCOMPARE(menu.keys[0].items[0].code, 1u);
        QCOMPARE(menu.keys[0].items[0].text, QStringLiteral("Assembly"));
        QCOMPARE(menu.keys[0].items[1].code, 2u);
        QCOMPARE(menu.keys[0].items[1].text, QStringLiteral("Packing line 2"));
        QCOMPARE(menu.keys[1].number, 1);
        QCOMPARE(menu.keys[1].items[0].text, QStringLiteral("Sales # returns"));
        QCOMPARE(menu.keys[1].items[1].code, 999999u);
        QCOMPARE(menu.keys[1].items[1].text, QStringLiteral("1234567890123456"));
    }

    void refusesMalformedMenus_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");

        QTest::newRow("empty file") << QByteArray() << 1 << "defines no function key";
        QTest::newRow("only comments") << QByteArray("# a\n\n; b\n") << 3 << "defines no function key";
        QTest::newRow("item before any key")
            << QByteArray("# menu\n100 Sales\n") << 2 << "before the first function key";
        QTest::newRow("broken key line") << QByteArray("[F1 Department\n") << 1 << "expected a function key line";
        QTest::newRow("key without F") << QByteArray("[1] Department\n1 A\n") << 1 << "expected a function key line";
        QTest::newRow("F0") << QByteArray("[F0] Department\n1 A\n") << 1 << "F0 is not one of F1 to F12";
        QTest::newRow("F13") << QByteArray("[F13] Department\n1 A\n") << 1 << "F13 is not one of F1 to F12";
        // The number is too large for 32 bits, so this checks that it is refused and does not wrap
        // round to some valid key.
        QTest::newRow("huge key number") << QByteArray("[F99999999999] X\n1 A\n") << 1 << "is not one of F1 to F12";
        // The error is placed on the second definition, while the message gives the line of the
        // first.
        QTest::newRow("key twice") << QByteArray("[F1] A\n1 A\n[F1] B\n1 B\n") << 3
                                   << "F1 is already defined on line 1";
        QTest::newRow("key without title") << QByteArray("[F1]\n1 A\n") << 1 << "F1 has no title";
        QTest::newRow("title too long") << QByteArray("[F1] 12345678901234567\n1 A\n") << 1
                                        << "is 17 characters long; at most 16";
        QTest::newRow("key without items") << QByteArray("[F1] A\n\n[F2] B\n1 B\n") << 1 << "F1 has no items";
        QTest::newRow("last key without items") << QByteArray("[F1] A\n1 A\n[F2] B\n# end\n") << 3 << "F2 has no items";
        QTest::newRow("code not a number")
            << QByteArray("[F1] A\n12a Sales\n") << 2 << "item code \"12a\" is not a number";
        QTest::newRow("negative code") << QByteArray("[F1] A\n-1 Sales\n") << 2 << "is not a number of 1 to 6 digits";
        QTest::newRow("code of 7 digits")
            << QByteArray("[F1] A\n1234567 Sales\n") << 2 << "is not a number of 1 to 6 digits";
        QTest::newRow("item without text") << QByteArray("[F1] A\n100   \n") << 2 << "item 100 has no text";
        QTest::newRow("item text too long") << QByteArray("[F1] A\n1 12345678901234567\n") << 2 << "at most 16 fit";
        QTest::newRow("tab inside text") << QByteArray("[F1] A\n1 Night\tshift\n") << 2 << "contains a tab";
        QTest::newRow("same code twice") << QByteArray("[F1] A\n7 X\n8 Y\n007 Z\n") << 4
                                         << "item code 7 is already used in F1 on line 2";
        // The column counts from 1 within the line: "1 Caf" takes five columns, so the first byte
        // of the accented letter is in column 6.
        QTest::newRow("non-ASCII text") << QByteArray("[F1] A\n1 Caf\xC3\xA9\n") << 2
                                        << "unsupported character (byte 0xC3) in column 6";
        // The length must be given, because a QByteArray made from a plain literal would end at
        // the NUL. It is 7 bytes for the key line plus 6 for the item line.
        QTest::newRow("NUL byte") << QByteArray("[F1] A\n1 X\0Y\n", 13) << 2
                                  << "unsupported character (byte 0x00) in column 4";
        // The length limit applies to comments too: this one is 302 characters long.
        QTest::newRow("line too long") << (QByteArray("[F1] A\n# ") + QByteArray(300, 'x') + '\n') << 2
                                       << "at most 256 are allowed";
        QTest::newRow("binary junk") << QByteArray("\x01\x02\xFF\xFE\n\n") << 1 << "unsupported character";
    }

    void refusesMalformedMenus()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, message);
        FkeyMenu menu;
        FkeyMenuError error;
        QVERIFY(!FkeyMenuParser::parse(text, &menu, &error));
        QVERIFY2(error.message.contains(message), qPrintable(error.message));
        QCOMPARE(error.line, line);
    }

    void limits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("title of 16") << QByteArray("[F1] 1234567890123456\n1 A\n") << true;
        QTest::newRow("F12") << keyWithItems(12, 1) << true;
        // A hundred items would need only 28 + 18 + 2000 = 2046 bytes, so this limit of 99 per key
        // is separate from the block size.
        QTest::newRow("99 items") << keyWithItems(1, 99) << true;
        QTest::newRow("100 items") << keyWithItems(1, 100) << false;
        // The # counts towards the length: 1 + 255 is exactly 256, and the next row is one over.
        QTest::newRow("line of 256") << (QByteArray("[F1] A\n1 A\n#") + QByteArray(255, 'x')) << true;
        QTest::newRow("line of 257") << (QByteArray("[F1] A\n1 A\n#") + QByteArray(256, 'x')) << false;

        // 12 keys take 216 bytes after the 28-byte header; 192 items of 20 bytes
        // fill the block to 4084, a 193rd would need 4104.
        QByteArray full;
        for (int k = 1; k <= 12; ++k)
            full += keyWithItems(k, 16);
        QTest::newRow("12 keys, 192 items") << full << true;
        // The extra line goes to F12, the last key, whose codes run from 1 to 16. Code 17 is
        // therefore new and its text is short enough, leaving the total size as the only rule
        // broken.
        QTest::newRow("12 keys, 193 items") << (full + "17 One too many\n") << false;
    }

    void limits()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        FkeyMenu menu;
        FkeyMenuError error;
        QCOMPARE(FkeyMenuParser::parse(text, &menu, &error), accepted);
        // These rows only ask for some line number; the exact line of an overflow is checked in
        // the next test.
        if (!accepted)
            QVERIFY(error.line > 0);
    }

    void overflowNamesTheLineThatNoLongerFits()
    {
        QByteArray text;
        for (int k = 1; k <= 12; ++k)
            text += keyWithItems(k, 16);
        const int lines = int(text.count('\n'));
        text += "17 One too many\n";
        FkeyMenuError error;
        // The parser accepts a null menu when only the verdict and the error are wanted.
        QVERIFY(!FkeyMenuParser::parse(text, nullptr, &error));
        QCOMPARE(error.line, lines + 1);
        // The message must give the size that would be needed: 28 + 216 + 193 * 20 = 4104.
        QVERIFY2(error.message.contains(QStringLiteral("4104")), qPrintable(error.message));
    }
};

QTEST_GUILESS_MAIN(FkeyMenuParserTest)
#include "FkeyMenuParserTest.moc"
