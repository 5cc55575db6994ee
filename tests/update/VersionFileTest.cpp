/*
 * Checks how the text of a version file is split into lines, how its size field is parsed, and
 * that a file made by BuildVersionFile splits back into the four values it was made from. The
 * functions are called directly, with no files or shared state.
 */
#include "update/VersionFile.h"

#include <QTest>

using namespace tv;

class VersionFileTest : public QObject {
    Q_OBJECT
private slots:
    void splitsAnyLineBreak_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("lf, no final break") << QByteArray("a\nb") << QStringList{"a", "b"};
        QTest::newRow("cr") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        // CR LF counts as one break, so "a\r\n" gives a; the next "\n" ends an empty line, "\r"
        // ends b, and c needs no break.
        QTest::newRow("mixed with empty line") << QByteArray("a\r\n\nb\rc") << QStringList{"a", "", "b", "c"};
        // Empty input gives no lines at all, not one empty line.
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    void splitsAnyLineBreak()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitTextLines(text), lines);
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "1048576" << true << qint64(1048576);
        // Blanks are accepted in front of the number but not after it, as the "42 " row shows.
        QTest::newRow("leading blanks") << "  42" << true << qint64(42);
        QTest::newRow("signs") << "-7" << true << qint64(-7);
        QTest::newRow("trailing blank") << "42 " << false << qint64(0);
        QTest::newRow("unit") << "1500 KB" << false << qint64(0);
        QTest::newRow("blank") << "   " << false << qint64(0);
        QTest::newRow("sign only") << "+" << false << qint64(0);
    }
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        // Failing rows expect 0, so digits read before the error, such as the 1500 of "1500 KB",
        // must not be left in v.
        qint64 v = 0;
        QCOMPARE(TryParseWholeNumber(text, v), ok);
        QCOMPARE(v, value);
    }

    void publishedFileReadsBack()
    {
        const QStringList lines = SplitTextLines(BuildVersionFile("2.0.0.1", "notes", 1500000, "https://x/y"));
        QCOMPARE(lines, (QStringList{"2.0.0.1", "notes", "1500000", "https://x/y"}));
    }
};

QTEST_GUILESS_MAIN(VersionFileTest)
#include "VersionFileTest.moc"
