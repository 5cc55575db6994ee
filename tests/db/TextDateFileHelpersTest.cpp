// Text, date, time and file helpers and their edge cases.

#include "base/FileHelpers.h"
#include "base/TextDateHelpers.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

// Pins down the edge cases of small helper functions, mostly through tables: a _data function
// lists inputs with the expected result, and the function of the same name runs once per row.
// Parsers return whether they accepted the text and write the value through a reference, which is
// compared only when acceptance is expected. File checks work on real files, mostly in a temporary
// folder that vanishes with the test.
class TextDateFileHelpersTest : public QObject {
    Q_OBJECT

    static void touch(const QString& path)
    {
        // Opening for writing creates the file or empties an existing one, and it is closed when
        // the QFile goes out of scope.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void tryParseInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "42" << true << 42;
        // Blanks are accepted in front of the number but not behind it, as the row "trailing
        // blank" shows.
        QTest::newRow("leading blanks") << "   7" << true << 7;
        QTest::newRow("negative") << "-12" << true << -12;
        QTest::newRow("plus") << "+5" << true << 5;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // The digits alone do not fit an int, so the number is written as a long long and
        // converted. The cast also gives the value the exact type of the column, which QtTest
        // requires.
        QTest::newRow("min") << "-2147483648" << true << int(-2147483648LL);
        // One above the largest int has to be refused and not wrapped round to a negative number.
        // The 0 in refused rows only fills the column and is not compared.
        QTest::newRow("too big") << "2147483648" << false << 0;
        QTest::newRow("trailing blank") << "7 " << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blanks") << "   " << false << 0;
        QTest::newRow("letters") << "12a" << false << 0;
        QTest::newRow("decimal") << "1.5" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
    }
    void tryParseInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        // No row expects -99, so a call that reports success without writing a value is caught.
        int got = -99;
        QCOMPARE(TryParseInteger(text, got), ok);
        if (ok)
            QCOMPARE(got, value);
    }

    void datesAndDayNamesIgnoreTheLocale()
    {
        // Keeps the default locale so that it can be put back at the end; the default applies to
        // the whole process and so to the tests that follow.
        const QLocale saved;
        // With German names the day would be "Dienstag". The English results below prove that the
        // helpers do not use the default locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QDate date(2024, 3, 5);
        QCOMPARE(FormatDateText(date), QStringLiteral("2024/03/05"));
        QCOMPARE(DayName(date, false), QStringLiteral("Tuesday"));
        QCOMPARE(DayName(date, true), QStringLiteral("Tue"));
        QCOMPARE(DayName(QDate(2024, 3, 3), false), QStringLiteral("Sunday"));
        QCOMPARE(DayName(QDate(2024, 3, 9), true), QStringLiteral("Sat"));
        QCOMPARE(FormatTimeText(QTime(7, 5, 9)), QStringLiteral("07:05:09"));
        QCOMPARE(FormatTimeText(23, 0, 59), QStringLiteral("23:00:59"));
        QLocale::setDefault(saved);
    }

    void parseDateText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDate>("date"); // invalid: refused
        // In these formats mm stands for the month, unlike in Qt's own formats, where it means
        // minutes.
        QTest::newRow("stored form") << "2024/02/29"
                                     << "yyyy/mm/dd" << QDate(2024, 2, 29);
        // Parts may be shorter than the format shows, so 2024/2/9 fits yyyy/mm/dd; the format
        // fixes the order of the parts and not their width.
        QTest::newRow("short parts") << "2024/2/9"
                                     << "yyyy/mm/dd" << QDate(2024, 2, 9);
        QTest::newRow("day first") << "05/03/2024"
                                   << "dd/mm/yyyy" << QDate(2024, 3, 5);
        QTest::newRow("month first") << "3/5/2024"
                                     << "m/d/yyyy" << QDate(2024, 3, 5);
        QTest::newRow("no leap day") << "2023/02/29"
                                     << "yyyy/mm/dd" << QDate();
        // The separator has to be the one in the format. Times are more lenient: parseTimeText
        // accepts dots in place of colons.
        QTest::newRow("dots") << "2024.03.05"
                              << "yyyy/mm/dd" << QDate();
        QTest::newRow("two parts") << "2024/03"
                                   << "yyyy/mm/dd" << QDate();
        QTest::newRow("letters") << "2024/Mar/05"
                                 << "yyyy/mm/dd" << QDate();
        QTest::newRow("empty") << ""
                               << "yyyy/mm/dd" << QDate();
    }
    void parseDateText()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QDate, date);
        QDate got;
        // The validity of the expected date doubles as the expected return value, so a refused
        // text needs no column of its own.
        QCOMPARE(ParseDateText(text, format, got), date.isValid());
        if (date.isValid())
            QCOMPARE(got, date);
    }

    void parseTimeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("stored form") << "07:05:09" << QTime(7, 5, 9);
        QTest::newRow("dots") << "07.05.09" << QTime(7, 5, 9);
        QTest::newRow("blanks around") << "  23:59:59 " << QTime(23, 59, 59);
        // The same time as the first row, but refused: unlike dates, times need two digits in each
        // part. Blanks around the text do not count.
        QTest::newRow("seven characters") << "7:05:09" << QTime();
        QTest::newRow("hour 24") << "24:00:00" << QTime();
        QTest::newRow("minute 60") << "10:60:00" << QTime();
        QTest::newRow("letters") << "ab:cd:ef" << QTime();
        QTest::newRow("empty") << "" << QTime();
    }
    void parseTimeText()
    {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        QTime got;
        QCOMPARE(ParseTimeText(text, got), time.isValid());
        if (time.isValid())
            QCOMPARE(got, time);
    }

    void makeUniqueFileName_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("result");
        QTest::newRow("free name stays") << QStringList{} << "menu.txt"
                                         << "menu.txt";
        QTest::newRow("first counter") << QStringList{"menu.txt"} << "menu.txt"
                                       << "menu_0001.txt";
        QTest::newRow("next counter") << QStringList{"menu.txt", "menu_0001.txt"} << "menu.txt"
                                      << "menu_0002.txt";
        // The counter is hexadecimal, so 00FF is followed by 0100. An ending that already is a
        // counter is raised and does not get a second one behind it.
        QTest::newRow("hex carries on") << QStringList{"menu_00FF.txt"} << "menu_00FF.txt"
                                        << "menu_0100.txt";
        QTest::newRow("no extension") << QStringList{"data"} << "data"
                                      << "data_0001";
        // The whole name consists of hex digits, but without an underscore it is no counter, so
        // the first counter is added to it.
        QTest::newRow("hex name without _") << QStringList{"cafebabe.bin"} << "cafebabe.bin"
                                            << "cafebabe_0001.bin";
        // Folders that do not exist are created on the way, two levels here.
        QTest::newRow("missing folder") << QStringList{} << "new/sub/menu.txt"
                                        << "new/sub/menu.txt";
    }
    void makeUniqueFileName()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, start);
        QFETCH(QString, result);
        QTemporaryDir dir;
        for (const QString& name : existing)
            touch(dir.filePath(name));
        QString path = dir.filePath(start);
        // The path is both input and output: it goes in as the wish and comes back as the name
        // that was free.
        QVERIFY(MakeUniqueFileName(path));
        QCOMPARE(path, dir.filePath(result));
        // The call also creates the file, empty, even if the name was free from the start. That
        // keeps the name taken until the caller writes to it.
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    void makeUniqueFileNameEdgeCases()
    {
        QString blank = QStringLiteral("   ");
        QVERIFY(!MakeUniqueFileName(blank));
        // A name made only of blanks is refused, and the caller's text is emptied as well.
        QVERIFY(blank.isEmpty());
        QTemporaryDir dir;
        // Backslashes are accepted as separators and come back as forward slashes.
        QString backslashes = dir.path() + QStringLiteral("\\menu.txt");
        QVERIFY(MakeUniqueFileName(backslashes));
        QCOMPARE(backslashes, dir.filePath(QStringLiteral("menu.txt")));
        // A folder that cannot be created.
        touch(dir.filePath(QStringLiteral("file")));
        // The parent is an ordinary file, so no folder can be made in its place and the call has
        // to return false.
        QString underFile = dir.filePath(QStringLiteral("file/menu.txt"));
        QVERIFY(!MakeUniqueFileName(underFile));
    }

    void makeTempFileName()
    {
        const QString temp = QDir::tempPath() + QLatin1Char('/');
        // The prefix is trimmed first and then cut to four characters: "  fkmenu " becomes "fkme".
        // An empty one turns into "temp", and a short one such as "ab" is not filled up.
        const QString first = MakeTempFileName(QStringLiteral("  fkmenu "), QStringLiteral("bin"));
        QVERIFY2(first.startsWith(temp + QStringLiteral("fkme_")), qPrintable(first));
        QVERIFY(first.endsWith(QStringLiteral(".bin")));
        // In contrast to MakeUniqueFileName, only a name is returned and no file is made. The test
        // creates it itself, so that the second call has a name to avoid.
        QVERIFY(!QFileInfo::exists(first));
        touch(first);
        const QString second = MakeTempFileName(QStringLiteral("fkmenu"), QStringLiteral("bin"));
        QVERIFY(second != first);
        QVERIFY(MakeTempFileName(QString(), QStringLiteral("txt")).startsWith(temp + QStringLiteral("temp_")));
        QVERIFY(MakeTempFileName(QStringLiteral("ab"), QStringLiteral("zip")).startsWith(temp + QStringLiteral("ab_")));
        // This file lies in the system's temp folder, which no QTemporaryDir clears, so it has to
        // be removed by hand.
        QFile::remove(first);
        QCOMPARE(QFileInfo(MakeTempFileName(QStringLiteral("zzq"), QStringLiteral("x")))
                     .fileName()
                     .section(QLatin1Char('.'), 0, 0)
                     .section(QLatin1Char('_'), 0, 0),
                 QStringLiteral("zzq"));
    }

    void countFileLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("one without newline") << QByteArray("a") << 1;
        QTest::newRow("one with newline") << QByteArray("a\n") << 1;
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\nc") << 3;
        // Blank lines count: "a", two empty ones and "b" make four. The newline at the very end
        // starts no fifth line.
        QTest::newRow("blank lines") << QByteArray("a\n\n\nb\n") << 4;
        QTest::newRow("cr only") << QByteArray("a\rb\r") << 2;
        // The file is read in blocks of 64 KiB: a line end split between two
        // blocks counts once.
        QTest::newRow("cr lf across blocks") << QByteArray(65535, 'a') + "\r\nb" << 2;
        // The CR is byte 65536, the last of the first block. The next block starts with "b" and
        // not with LF, so the CR ends a line by itself, and "b" is the second line.
        QTest::newRow("cr at a block's end") << QByteArray(65535, 'a') + "\rb\n" << 2;
        // Each line has 29 bytes, 580000 in all, so the file spans nine blocks and line ends fall
        // at varying places in them.
        QTest::newRow("many blocks") << QByteArray("12,0A1B2C3D4E5F607182,1,0,0\r\n").repeated(20000) << 20000;
    }
    void countFileLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes the buffered content to disk; before that, CountFileLines could see a
        // shorter file.
        file.close();
        QCOMPARE(CountFileLines(path), lines);
        // A missing file gives 0, the same as an empty one, so callers cannot tell the two apart
        // by the count.
        QCOMPARE(CountFileLines(dir.filePath(QStringLiteral("missing.txt"))), 0);
    }
};

QTEST_GUILESS_MAIN(TextDateFileHelpersTest)
#include "TextDateFileHelpersTest.moc"
