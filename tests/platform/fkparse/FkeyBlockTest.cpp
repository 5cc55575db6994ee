// The 4096-byte function-key block: layout, round trip, the clear block and refused blocks.
#include "FkeyBlock.h"
#include "FkeyMenuParser.h"

#include <QtTest>

using tv::FkeyBlock;
using tv::FkeyItem;
using tv::FkeyKey;
using tv::FkeyMenu;

// Lets a whole FkeyMenu be a column of test data for addColumn and QFETCH. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(tv::FkeyMenu)

namespace {

// F3 stands before F1 here, so a test can tell file order from the F-number order of the block.
const QByteArray exampleText = "# Shop floor menu\n"
                               "[F3] Job\n"
                               "1 Assembly\n"
                               "2 Packing line 2\n"
                               "[F1] Department\n"
                               "100 Sales\n"
                               "200 Warehouse\n"
                               "999999 Night desk\n";

// Reads a little-endian 16-bit offset: the bytes 1C 00 give 28. Without the quint8 casts a byte
// such as 0xFF could be sign-extended where char is signed and spoil the result.
int u16(const QByteArray& b, int at)
{
    return quint8(b[at]) | (quint8(b[at + 1]) << 8);
}

quint32 u32(const QByteArray& b, int at)
{
    // Each byte is widened to quint32 before the shift, so that a high byte moved up by 24 bits
    // does not overflow a signed int.
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

QString text16(const QByteArray& b, int at)
{
    // Text fields are 16 bytes wide without a terminator. The padding blanks are kept, so expected
    // strings must be written out to the full width.
    return QString::fromLatin1(b.mid(at, 16));
}

// A valid block of one key and one item, to break in one place.
QByteArray oneItemBlock()
{
    // The one key record fills bytes 28 to 45: number at 28, item count at 29, title from 30. The
    // one item fills 46 to 65: code at 46, text from 50. The end offset is therefore 66. The
    // offsets in the malformed-block rows rely on this layout, so a change to this menu means
    // working them out again.
    FkeyMenu m;
    m.keys.append(FkeyKey{1, QStringLiteral("Dept"), {FkeyItem{5, QStringLiteral("Sales"), 0}}, 0});
    return FkeyBlock::encode(m);
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name, which QtTest runs once for
// each row.
class FkeyBlockTest : public QObject {
    Q_OBJECT

private slots:
    void exampleFollowsTheDocumentedLayout()
    {
        FkeyMenu menu;
        tv::FkeyMenuError error;
        QVERIFY(tv::FkeyMenuParser::parse(exampleText, &menu, &error));
        const QByteArray b = FkeyBlock::encode(menu);
        QCOMPARE(b.size(), 4096);

        // The header is 22 filler bytes followed by three 16-bit offsets: start of the key table
        // at 22, start of the item table at 24, and end of the data at 26.
        QCOMPARE(b.left(22), QByteArray(22, char(0xFF)));
        QCOMPARE(u16(b, 22), 28);
        // Two key records of 18 bytes put the item table at 64, and five items of 20 bytes put the
        // end at 164. The byte positions checked below follow from these two numbers.
        QCOMPARE(u16(b, 24), 28 + 2 * 18);
        QCOMPARE(u16(b, 26), 28 + 2 * 18 + 5 * 20);

        // Keys in F-number order, each followed in the item table by its items.
        QCOMPARE(int(quint8(b[28])), 1);
        QCOMPARE(int(quint8(b[29])), 3);
        QCOMPARE(text16(b, 30), QStringLiteral("Department      "));
        QCOMPARE(int(quint8(b[46])), 3);
        QCOMPARE(int(quint8(b[47])), 2);
        QCOMPARE(text16(b, 48), QStringLiteral("Job             "));
        const QList<QPair<quint32, QString>> items{{100, QStringLiteral("Sales           ")},
                                                   {200, QStringLiteral("Warehouse       ")},
                                                   {999999, QStringLiteral("Night desk      ")},
                                                   {1, QStringLiteral("Assembly        ")},
                                                   {2, QStringLiteral("Packing line 2  ")}};
        // Item records have no key number. Which key an item belongs to follows from its place and
        // the keys' counts: the first three belong to F1, the next two to F3.
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(u32(b, 64 + 20 * i), items[i].first);
            QCOMPARE(text16(b, 68 + 20 * i), items[i].second);
        }
        // Everything from the end offset to the last byte must be 0xFF filler.
        QCOMPARE(b.mid(164), QByteArray(4096 - 164, char(0xFF)));
    }

    void roundTripKeepsTheMenu()
    {
        FkeyMenu menu;
        tv::FkeyMenuError error;
        QVERIFY(tv::FkeyMenuParser::parse(exampleText, &menu, &error));
        FkeyMenu back;
        QString why;
        QVERIFY2(FkeyBlock::decode(FkeyBlock::encode(menu), &back, &why), qPrintable(why));
        QCOMPARE(back.keys.size(), 2);
        // The indexes are crossed because encoding sorts by key number: F1, second in the text,
        // comes back first. A block has no room for source line numbers, so this comparison can
        // hold only if key equality leaves them out.
        QCOMPARE(back.keys[0], menu.keys[1]);
        QCOMPARE(back.keys[1], menu.keys[0]);
    }

    void documentedExampleConvertsAsDocumented()
    {
        // Needs TV_SOURCE_DIR in the environment to point at the source tree; otherwise the path
        // starts at /docs and the open check fails.
        QFile doc(qEnvironmentVariable("TV_SOURCE_DIR") + QStringLiteral("/docs/fkey-menu-format.md"));
        QVERIFY(doc.open(QIODevice::ReadOnly));
        const QByteArray md = doc.readAll();
        // Takes the first fenced block after the heading. The 4 skips the three backticks and the
        // newline, and the next fence ends the example. Moving another fenced block in front of it
        // in the document changes what is tested.
        const qsizetype from = md.indexOf("```\n", md.indexOf("## The text format")) + 4;
        const QByteArray example = md.mid(from, md.indexOf("```", from) - from);
        FkeyMenu menu;
        tv::FkeyMenuError error;
        QVERIFY2(tv::FkeyMenuParser::parse(example, &menu, &error), qPrintable(error.message));
        const QByteArray b = FkeyBlock::encode(menu);
        // 82 is 28 + 3 * 18 and 242 is 82 + 8 * 20, so the documented example must have three keys
        // and eight items. Editing the example in the document may require new numbers here.
        QCOMPARE(u16(b, 24), 82);
        QCOMPARE(u16(b, 26), 242);
        QVERIFY(FkeyBlock::decode(b));
    }

    void emptyMenuIsTheClearBlock()
    {
        QByteArray clear(4096, char(0xFF));
        // With no keys and no items all three offsets are 28, stored as 1C 00.
        clear.replace(22, 6, QByteArray::fromHex("1C001C001C00"));
        QCOMPARE(FkeyBlock::clearBlock(), clear);
        QCOMPARE(FkeyBlock::encode(FkeyMenu{}), clear);
        FkeyMenu menu;
        // The menu starts with a key in it, so the check below shows that decode replaces old
        // contents instead of adding to them.
        menu.keys.append(FkeyKey{1, QStringLiteral("X"), {FkeyItem{1, QStringLiteral("Y"), 0}}, 0});
        QVERIFY(FkeyBlock::decode(clear, &menu));
        QVERIFY(menu.keys.isEmpty());
    }

    // These menus are built directly, not parsed, because encode has to enforce the limits itself.
    // Apart from the last row, each one is small enough for the block and breaks a single rule.
    void encodeRefusesMenusTheBlockCannotHold_data()
    {
        QTest::addColumn<FkeyMenu>("menu");
        const FkeyItem a{1, QStringLiteral("A"), 0};
        auto key = [](int n, const QString& title, const QList<FkeyItem>& items) {
            return FkeyKey{n, title, items, 0};
        };
        QTest::newRow("F13") << FkeyMenu{{key(13, QStringLiteral("T"), {a})}};
        QTest::newRow("same key twice") << FkeyMenu{
            {key(2, QStringLiteral("T"), {a}), key(2, QStringLiteral("U"), {a})}};
        QTest::newRow("no items") << FkeyMenu{{key(1, QStringLiteral("T"), {})}};
        QTest::newRow("long title") << FkeyMenu{{key(1, QString(17, QLatin1Char('T')), {a})}};
        QTest::newRow("blank title") << FkeyMenu{{key(1, QStringLiteral(" "), {a})}};
        // The accented letter would fit in one Latin-1 byte, so this row pins the rule to ASCII
        // and not merely to one byte per character.
        QTest::newRow("non-ASCII text") << FkeyMenu{
            {key(1, QStringLiteral("T"), {FkeyItem{1, QStringLiteral("Caf\u00e9"), 0}})}};
        QTest::newRow("code too big") << FkeyMenu{
            {key(1, QStringLiteral("T"), {FkeyItem{1000000, QStringLiteral("A"), 0}})}};
        QTest::newRow("same code twice") << FkeyMenu{{key(1, QStringLiteral("T"), {a, a})}};
        // Twelve keys of 17 items need 28 + 12 * 18 + 204 * 20 = 4324 bytes, more than the 4096
        // available, while each key taken alone would fit.
        QList<FkeyKey> full;
        for (int k = 1; k <= 12; ++k) {
            QList<FkeyItem> items;
            for (int i = 0; i < 17; ++i)
                items.append(FkeyItem{quint32(i), QStringLiteral("A"), 0});
            full.append(key(k, QStringLiteral("T"), items));
        }
        QTest::newRow("does not fit") << FkeyMenu{full};
    }

    void encodeRefusesMenusTheBlockCannotHold()
    {
        QFETCH(FkeyMenu, menu);
        QString error;
        // An empty array is the failure result. It cannot be confused with an empty menu, which
        // encodes to a full clear block.
        QVERIFY(FkeyBlock::encode(menu, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void decodeRefusesMalformedBlocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("message");
        const QByteArray good = oneItemBlock();
        // Overwrites as many bytes as it is given, so the block keeps its 4096 bytes and the size
        // check cannot hide the fault under test. It works on a copy, leaving the good block
        // intact for the next row.
        auto with = [&good](int at, const QByteArray& bytes) {
            return QByteArray(good).replace(at, bytes.size(), bytes);
        };

        QTest::newRow("short") << good.left(4095) << "4095 bytes";
        QTest::newRow("long") << (good + '\xFF') << "4097 bytes";
        // Its filler bytes are valid, so the offsets are what gives it away: the key table offset
        // reads 65535 instead of 28.
        QTest::newRow("all FF") << QByteArray(4096, char(0xFF)) << "key table";
        QTest::newRow("all zero") << QByteArray(4096, 0) << "reserved";
        QTest::newRow("all M") << QByteArray(4096, 'M') << "reserved";
        QTest::newRow("reserved byte") << with(5, QByteArray(1, 0)) << "reserved";
        QTest::newRow("key table moved") << with(22, QByteArray::fromHex("1D00")) << "key table";
        // Offset 0x0020 is 32, which leaves 4 bytes for an 18-byte key record. In the next row
        // 0x1A is 26, which lies before the key table at 28.
        QTest::newRow("half a key record") << with(24, QByteArray::fromHex("2000")) << "item table";
        QTest::newRow("item table before keys") << with(24, QByteArray::fromHex("1A00")) << "item table";
        // Bytes 01 10 read as 0x1001, or 4097, one past the block size. In the next row 0x40 is
        // 64, which leaves 18 bytes after the item table start at 46, not a multiple of 20.
        QTest::newRow("end past the block") << with(26, QByteArray::fromHex("0110")) << "end offset";
        QTest::newRow("half an item record") << with(26, QByteArray::fromHex("4000")) << "end offset";
        QTest::newRow("byte after the data") << with(4095, QByteArray(1, 0)) << "after the menu data";
        // The key claims two items but the table holds one. The next row is the reverse: the key
        // claims none, so the item is left over. A zero byte has to be built with QByteArray(1,
        // 0), since a string literal would end at it.
        QTest::newRow("more items than listed") << with(29, "\x02") << "more items";
        QTest::newRow("items of no key") << with(29, QByteArray(1, 0)) << "belong to no key";
        QTest::newRow("key F0") << with(28, QByteArray(1, 0)) << "order";
        QTest::newRow("key F13") << with(28, "\x0D") << "F13";
        QTest::newRow("control character") << with(30, "\x07") << "title";
        QTest::newRow("blank title") << with(30, QByteArray(16, ' ')) << "title";
        // 40 42 0F 00 is 0x000F4240 in little-endian order, or 1000000, one more than the largest
        // six-digit code.
        QTest::newRow("code too big") << with(46, QByteArray::fromHex("40420F00")) << "above";
    }

    void decodeRefusesMalformedBlocks()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, message);
        // Decoding the undamaged block first shows that the change made in the row is what causes
        // the refusal.
        QVERIFY(FkeyBlock::decode(oneItemBlock()));
        QString error;
        QVERIFY(!FkeyBlock::decode(block, nullptr, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void decodeRefusesKeysOutOfOrder()
    {
        FkeyMenu m;
        m.keys.append(FkeyKey{1, QStringLiteral("A"), {FkeyItem{1, QStringLiteral("A"), 0}}, 0});
        m.keys.append(FkeyKey{2, QStringLiteral("B"), {FkeyItem{1, QStringLiteral("B"), 0}}, 0});
        QByteArray b = FkeyBlock::encode(m);
        // Swaps only the number bytes of the two key records, at 28 and 28 + 18. The block then
        // lists F2 before F1 while its offsets, counts and texts stay valid.
        std::swap(b[28], b[46]);
        QString error;
        QVERIFY(!FkeyBlock::decode(b, nullptr, &error));
        QVERIFY2(error.contains(QStringLiteral("order")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(FkeyBlockTest)
#include "FkeyBlockTest.moc"
