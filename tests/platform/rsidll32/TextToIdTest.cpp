/*
 * Checks how rsiTextToID turns a decimal text into a five-byte ID, two digits to a byte, filled
 * with zeros on the left. Each data row gives a text, whether it is accepted and the bytes
 * expected, and one test function runs through the rows, comparing the bytes only where the text
 * is accepted. Null arguments have a test of their own, which asks for any nonzero result.
 */
#include "rsidll32.h"

#include <QtTest>

class TextToIdTest : public QObject {
    Q_OBJECT

private slots:
    void textToId_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bcd");
        QTest::newRow("one digit") << QByteArray("7") << true << QByteArray::fromHex("0000000007");
        QTest::newRow("four digits") << QByteArray("1234") << true << QByteArray::fromHex("0000001234");
        QTest::newRow("ten digits") << QByteArray("9876543210") << true << QByteArray::fromHex("9876543210");
        QTest::newRow("leading zeros kept") << QByteArray("0000001234") << true << QByteArray::fromHex("0000001234");
        QTest::newRow("data bank id text") << QByteArray("0000000300") << true << QByteArray::fromHex("0000000300");
        QTest::newRow("empty") << QByteArray("") << false << QByteArray();
        QTest::newRow("eleven digits") << QByteArray("12345678901") << false << QByteArray();
        QTest::newRow("letter") << QByteArray("12a4") << false << QByteArray();
        // F would fit into half a byte, but only the digits 0 to 9 are taken.
        QTest::newRow("hex digit") << QByteArray("00000000FF") << false << QByteArray();
        QTest::newRow("sign") << QByteArray("-12") << false << QByteArray();
        QTest::newRow("blank") << QByteArray(" 12") << false << QByteArray();
    }

    void textToId()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bcd);
        // Filled with a value no decimal digit pair gives, so a byte the function left unwritten
        // fails the comparison.
        uint8_t id[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        const int32_t r = rsiTextToID(text.constData(), id);
        QCOMPARE(r == 0, valid);
        if (valid)
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(id), 5), bcd);
    }

    void nullArgumentsAreRefused()
    {
        uint8_t id[5];
        QVERIFY(rsiTextToID(nullptr, id) != 0);
        QVERIFY(rsiTextToID("12", nullptr) != 0);
    }
};

QTEST_GUILESS_MAIN(TextToIdTest)
#include "TextToIdTest.moc"
