/*
 * Checks how ProfileFile reads and writes an INI file, by comparing its answers and the bytes it
 * leaves on disk. Each case starts in a new empty folder; raw helpers put a file there and fetch
 * it back without going through the class under test, so a mistake in reading cannot hide one in
 * writing. Most cases are table rows: a _data function supplies them and the function of the same
 * name runs once for each. Together they fix the rules that unrelated bytes stay as they are and
 * that a refused or failed write changes nothing.
 */
#include "base/ProfileFile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

namespace {

// Passed as the default when reading. No test file contains it, so getting it back means the key
// was not found, which an empty string could not tell from an empty value.
const QString Default = QStringLiteral("<default>");

} // namespace

class ProfileFileTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void writeChangesOnlyThatKey_data();
    void writeChangesOnlyThatKey();
    void firstWriteCreatesFile();
    void valuesReadBackUnchanged_data();
    void valuesReadBackUnchanged();
    void writeThatWouldBreakTheFileIsRefused_data();
    void writeThatWouldBreakTheFileIsRefused();
    void failedWriteLeavesNothing();
    void secondInstanceSeesWrites();
    void namesInFileOrder();
    void damagedFiles();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("vanedesk.ini")); }
    void writeRaw(const QByteArray& bytes) const;
    QByteArray readRaw() const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each data row too, so no row sees another's file. Assigning the new
// folder destroys the old one together with its contents.
void ProfileFileTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Opened without text mode, so "\n" and "\r\n" reach the disk as given on any platform. The file
// is closed on return, before ProfileFile opens it.
void ProfileFileTest::writeRaw(const QByteArray& bytes) const
{
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file gives a marker text, so it cannot be mistaken for an empty file.
QByteArray ProfileFileTest::readRaw() const
{
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

void ProfileFileTest::readString_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addRow("names ignore case") << QByteArray("[settings]\nUSERNAME=Bob\n") << "Settings"
                                       << "UserName"
                                       << "Bob";
    // Blanks are cut around the header, inside its brackets, and around key and value; the blank
    // within "Bob Smith" stays.
    QTest::addRow("blanks around names and value")
        << QByteArray("  [ Settings ]  \n\t UserName  =  Bob Smith \t\n") << "Settings"
        << "UserName"
        << "Bob Smith";
    // Only the first "=" splits the line. Semicolons, commas, backslashes and inner quotes have no
    // meaning in a value, which is what lets a connection string be stored as it is.
    QTest::addRow("value verbatim after first =")
        << QByteArray("[Database]\nMain=Provider=SQLite;Data Source=C:\\a,b\\x.db;Mode=\"rw\"\n") << "Database"
        << "Main"
        << "Provider=SQLite;Data Source=C:\\a,b\\x.db;Mode=\"rw\"";
    // A matching pair of quotes at the ends is taken off after the trimming, so quotes are the way
    // to keep blanks at the ends of a value.
    QTest::addRow("double quotes removed") << QByteArray("[Proxy]\nHost=\" proxy \"\n") << "Proxy"
                                           << "Host"
                                           << " proxy ";
    QTest::addRow("single quotes removed") << QByteArray("[Proxy]\nHost='proxy'\n") << "Proxy"
                                           << "Host"
                                           << "proxy";
    QTest::addRow("unpaired quote kept") << QByteArray("[Proxy]\nHost=\"proxy\n") << "Proxy"
                                         << "Host"
                                         << "\"proxy";
    QTest::addRow("CRLF") << QByteArray("[A]\r\nK=v\r\nJ=w\r\n") << "A"
                          << "K"
                          << "v";
    QTest::addRow("last line without line end") << QByteArray("[A]\nK=v") << "A"
                                                << "K"
                                                << "v";
    // The key exists, so the result is the empty string and not the default.
    QTest::addRow("empty value is a value") << QByteArray("[A]\nK=\n") << "A"
                                            << "K"
                                            << "";
    // A semicolon starts a comment even after leading blanks; both x and y are passed over.
    QTest::addRow("comment ignored") << QByteArray("[A]\n;K=x\n  ; K=y\nK=z\n") << "A"
                                     << "K"
                                     << "z";
    // A key above the first header belongs to no section, so asking for it in [A] finds nothing.
    QTest::addRow("key before any section") << QByteArray("K=x\n[A]\nJ=1\n") << "A"
                                            << "K" << Default;
    QTest::addRow("key of another section") << QByteArray("[B]\nK=x\n[A]\nJ=1\n") << "A"
                                            << "K" << Default;
    // The first match wins within a section and across repeated ones; [a] is the same name as [A],
    // and neither 2 nor 3 is reached.
    QTest::addRow("first of duplicates") << QByteArray("[A]\nK=1\nK=2\n[a]\nK=3\n") << "A"
                                         << "K"
                                         << "1";
    // If the mark were taken as text, the first line would not begin with "[" and the section
    // would be lost.
    QTest::addRow("byte order mark") << QByteArray("\xEF\xBB\xBF[A]\nK=v\n") << "A"
                                     << "K"
                                     << "v";
    QTest::addRow("UTF-8 value") << QByteArray("[A]\nK=Zürich 東京\n") << "A"
                                 << "K"
                                 << "Zürich 東京";
    // The literal macro takes its length from the array, so the NUL bytes inside stay part of the
    // data. Neither "[B" nor "]]]" may count as a header or keep [A] from being found.
    QTest::addRow("binary junk around") << QByteArrayLiteral("\x00\x01\xfe\xff junk\n[B\n]]]\n[A]\nK=v\n\x00\x00")
                                        << "A"
                                        << "K"
                                        << "v";
    QTest::addRow("no such section") << QByteArray("[A]\nK=v\n") << "B"
                                     << "K" << Default;
    // This text is a signal to readString() to create no file, not contents.
    QTest::addRow("no file") << QByteArray("<no file>") << "A"
                             << "K" << Default;
}

void ProfileFileTest::readString()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    if (contents != "<no file>")
        writeRaw(contents);
    const ProfileFile file(path());
    QCOMPARE(file.readString(section, key, Default), expected);
    // readValue() must hold a value exactly when the key was found, so the row with the empty
    // value expects one and the default rows expect none.
    QCOMPARE(file.readValue(section, key).has_value(), expected != Default);
}

void ProfileFileTest::readInteger_data()
{
    QTest::addColumn<QByteArray>("value"); // "<absent>": no key
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("expectedBool");
    // The reader passes 42 as the default, so a 42 below means that the text was not accepted as a
    // number. Accepted is a decimal number with an optional sign, with blanks or quotes around it;
    // anything further, as in "12abc", rejects the whole text instead of giving 12.
    QTest::addRow("plain") << QByteArray("5") << 5 << true;
    QTest::addRow("zero") << QByteArray("0") << 0 << false;
    QTest::addRow("blanks and sign") << QByteArray("  -3 ") << -3 << true;
    QTest::addRow("plus sign") << QByteArray("+7") << 7 << true;
    QTest::addRow("quoted") << QByteArray("\"12\"") << 12 << true;
    QTest::addRow("hexadecimal") << QByteArray("0x10") << 42 << true;
    QTest::addRow("trailing text") << QByteArray("12abc") << 42 << true;
    QTest::addRow("text") << QByteArray("yes") << 42 << true;
    QTest::addRow("sign only") << QByteArray("-") << 42 << true;
    QTest::addRow("empty") << QByteArray("") << 42 << true;
    // 99999999999 is above the largest 32-bit int, 2147483647; it gives the default and is neither
    // clamped nor wrapped.
    QTest::addRow("too large") << QByteArray("99999999999") << 42 << true;
    QTest::addRow("absent") << QByteArray("<absent>") << 42 << true;
}

void ProfileFileTest::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    QFETCH(bool, expectedBool);
    // The absent row gets the section without the key, which differs from the empty row, where
    // "K=" is there.
    writeRaw(value == "<absent>" ? QByteArray("[A]\n") : "[A]\nK=" + value + "\n");
    const ProfileFile file(path());
    QCOMPARE(file.readInteger("A", "K", 42), expected);
    // A number is true unless it is 0, and anything unreadable gives the caller's default. So "5"
    // is true in both calls and "0" false in both, while "yes" follows the default: true here,
    // false in the next line.
    QCOMPARE(file.readBool("A", "K", true), expectedBool);
    QCOMPARE(file.readBool("A", "K", false), expected == 42 ? false : expectedBool);
}

void ProfileFileTest::writeChangesOnlyThatKey_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    // The sample has comments, blank lines and uneven spacing, so a writer that rebuilt the file
    // from parsed values would be caught.
    const QByteArray file = "; Tallyvane settings\n[Skin]\nSkinFile=Graphite.skn\n\n[Settings]\n  UserName = Bob \n"
                            "; keep me\nAutoUpdate=1\n\n[Proxy]\nHost=h\n";
    // The line keeps its indent and the spelling "UserName" although the caller wrote "USERNAME".
    // What follows the "=" is replaced as a whole: " Bob " becomes "Ann".
    QTest::addRow("existing key") << file << "settings"
                                  << "USERNAME"
                                  << "Ann"
                                  << QByteArray("; Tallyvane settings\n[Skin]\nSkinFile=Graphite.skn\n\n[Settings]\n"
                                                "  UserName =Ann\n; keep me\nAutoUpdate=1\n\n[Proxy]\nHost=h\n");
    // The new line goes after the section's last line with content, before the blank line that
    // sets off [Proxy].
    QTest::addRow("new key at end of its section")
        << file << "Settings"
        << "DefaultPage"
        << "2"
        << QByteArray("; Tallyvane settings\n[Skin]\nSkinFile=Graphite.skn\n\n[Settings]\n  UserName = Bob \n"
                      "; keep me\nAutoUpdate=1\nDefaultPage=2\n\n[Proxy]\nHost=h\n");
    QTest::addRow("new section at end") << file << "Database"
                                        << "Main"
                                        << "x" << file + "[Database]\nMain=x\n";
    // The open last line must be ended first, or the result would be "K=1J=2".
    QTest::addRow("new key, no final line end") << QByteArray("[A]\nK=1") << "A"
                                                << "J"
                                                << "2" << QByteArray("[A]\nK=1\nJ=2\n");
    QTest::addRow("new section, no final line end") << QByteArray("[A]\nK=1") << "B"
                                                    << "J"
                                                    << "2" << QByteArray("[A]\nK=1\n[B]\nJ=2\n");
    QTest::addRow("header only") << QByteArray("[A]") << "A"
                                 << "K"
                                 << "v" << QByteArray("[A]\nK=v\n");
    // New lines take the line ends the file already uses, so it does not end up with a mixture.
    QTest::addRow("CRLF kept") << QByteArray("[A]\r\nK=1\r\n\r\n[B]\r\nX=0\r\n") << "A"
                               << "J"
                               << "2" << QByteArray("[A]\r\nK=1\r\nJ=2\r\n\r\n[B]\r\nX=0\r\n");
    QTest::addRow("CRLF new section") << QByteArray("[A]\r\nK=1\r\n") << "B"
                                      << "J"
                                      << "2" << QByteArray("[A]\r\nK=1\r\n[B]\r\nJ=2\r\n");
    QTest::addRow("key before any section untouched") << QByteArray("K=top\n[A]\n") << "A"
                                                      << "K"
                                                      << "v" << QByteArray("K=top\n[A]\nK=v\n");
    // A commented line is not the key: it stays as it is and a new line is added below.
    QTest::addRow("commented key untouched") << QByteArray("[A]\n;K=old\n") << "A"
                                             << "K"
                                             << "v" << QByteArray("[A]\n;K=old\nK=v\n");
    // The write changes the value that a read would find, the one in the first of the equal
    // sections; a change to K=3 would never be read back.
    QTest::addRow("first of duplicate sections") << QByteArray("[A]\nK=1\n[B]\n[a]\nK=3\n") << "A"
                                                 << "K"
                                                 << "2" << QByteArray("[A]\nK=2\n[B]\n[a]\nK=3\n");
    // The stray bytes at the end have no line end, and none is added to them when a line further
    // up changes.
    QTest::addRow("binary junk kept") << QByteArrayLiteral("\x00\xff junk\n[A]\nK=1\n\x01\x02") << "A"
                                      << "K"
                                      << "2" << QByteArrayLiteral("\x00\xff junk\n[A]\nK=2\n\x01\x02");
    QTest::addRow("empty file") << QByteArray("") << "A"
                                << "K"
                                << "v" << QByteArray("[A]\nK=v\n");
}

void ProfileFileTest::writeChangesOnlyThatKey()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    writeRaw(before);
    ProfileFile file(path());
    QVERIFY(file.writeString(section, key, value));
    QCOMPARE(readRaw(), after);
    // Read back through the object that wrote, so the bytes are right and are also understood.
    QCOMPARE(file.readString(section, key, Default), value);
}

void ProfileFileTest::firstWriteCreatesFile()
{
    ProfileFile file(path());
    // Creating the object does not touch the disk; the file appears with the first write.
    QVERIFY(!file.exists());
    QVERIFY(file.writeString("Skin", "SkinFile", "Longhorn.skn"));
    QVERIFY(file.exists());
    QVERIFY(file.writeInteger("Settings", "DefaultPage", -1));
    QVERIFY(file.writeBool("Settings", "AutoUpdate", false));
    // Sections stand in the order they were first written, with no blank line between them, and
    // false is stored as 0.
    QCOMPARE(readRaw(), QByteArray("[Skin]\nSkinFile=Longhorn.skn\n[Settings]\nDefaultPage=-1\nAutoUpdate=0\n"));
    QCOMPARE(file.readInteger("Settings", "DefaultPage", 5), -1);
    QCOMPARE(file.readBool("Settings", "AutoUpdate", true), false);
}

void ProfileFileTest::valuesReadBackUnchanged_data()
{
    // Values that plain "key=value" text would not bring back: blanks at the ends would be trimmed
    // and a pair of quotes taken off. The writer has to protect them so that the reader returns
    // exactly what was given.
    QTest::addColumn<QString>("value");
    QTest::addRow("empty") << QString();
    QTest::addRow("separators") << QStringLiteral("a=b;c,d #e [f] \\g");
    QTest::addRow("blanks at the ends") << QStringLiteral("  padded\t");
    QTest::addRow("in double quotes") << QStringLiteral("\"quoted\"");
    QTest::addRow("in single quotes") << QStringLiteral("'quoted'");
    QTest::addRow("one quote") << QStringLiteral("\"");
    QTest::addRow("non-ASCII") << QStringLiteral("Müller – 東京");
    // Far longer than a usual line, to show that neither direction cuts the value off.
    QTest::addRow("two megabytes") << QString(2 * 1024 * 1024, QChar('v'));
}

void ProfileFileTest::valuesReadBackUnchanged()
{
    QFETCH(QString, value);
    writeRaw("[Other]\nK=keep\n");
    ProfileFile file(path());
    QVERIFY(file.writeString("A", "K", value));
    QCOMPARE(file.readString("A", "K", Default), value);
    // The second write replaces the first. The added x also changes the kind of value: '"quoted"x'
    // no longer ends in a quote, so the writer must decide afresh how to store it.
    QVERIFY(file.writeString("A", "K", value + "x"));
    QCOMPARE(file.readString("A", "K", Default), value + "x");
    QCOMPARE(file.readString("Other", "K", Default), QStringLiteral("keep"));
}

void ProfileFileTest::writeThatWouldBreakTheFileIsRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Written as it is, this value would end its own line and add a [Database] section with a Main
    // key of its own.
    QTest::addRow("line break in value") << "Settings"
                                         << "UserName"
                                         << "x\n[Database]\nMain=evil";
    QTest::addRow("carriage return in value") << "Settings"
                                              << "UserName"
                                              << "x\rMain=evil";
    // Joined from pieces, because a C string literal would end at the NUL and the row would test
    // just "x".
    QTest::addRow("NUL in value") << "Settings"
                                  << "UserName" << QString("x") + QChar(0) + "y";
    // The line "User=Name=x" would be read back as the key "User" with the value "Name=x".
    QTest::addRow("= in key") << "Settings"
                              << "User=Name"
                              << "x";
    // A line starting with "[" could be taken for a header, and one starting with ";", as in the
    // next row, for a comment; in neither case would the key be found again.
    QTest::addRow("key looks like a section") << "Settings"
                                              << "[Database]"
                                              << "x";
    QTest::addRow("key looks like a comment") << "Settings"
                                              << ";UserName"
                                              << "x";
    // A key of blanks counts as empty, since blanks around names are trimmed when reading.
    QTest::addRow("empty key") << "Settings"
                               << " "
                               << "x";
    // The reader could take the first "]" as the end of the name, leaving "Set".
    QTest::addRow("] in section") << "Set]tings"
                                  << "UserName"
                                  << "x";
    QTest::addRow("empty section") << ""
                                   << "UserName"
                                   << "x";
}

void ProfileFileTest::writeThatWouldBreakTheFileIsRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QByteArray before = "[Settings]\nUserName=Bob\n";
    writeRaw(before);
    ProfileFile file(path());
    QVERIFY(!file.writeString(section, key, value));
    // A refusal must come before anything is written: the file has its old bytes, not a shortened
    // or half-changed form.
    QCOMPARE(readRaw(), before);
}

void ProfileFileTest::failedWriteLeavesNothing()
{
    // A regular file standing where the folder should be: no write can succeed,
    // even for root.
    const QString blocker = m_dir->filePath(QStringLiteral("notafolder"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    // The path leads through a regular file, so neither the folder nor the file can be created.
    // Reading from there still works and gives the default.
    ProfileFile file(blocker + QStringLiteral("/vanedesk.ini"));
    QVERIFY(!file.writeString("Skin", "SkinFile", "Longhorn.skn"));
    QVERIFY(!file.exists());
    QCOMPARE(file.readString("Skin", "SkinFile", Default), Default);

    // A folder standing where the file should be: it is not taken for a file.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("vanedesk.ini")));
    ProfileFile folder(path());
    QVERIFY(!folder.exists());
    QVERIFY(!folder.writeString("Skin", "SkinFile", "Longhorn.skn"));
    QVERIFY(QFileInfo(path()).isDir());
    // The folder listing is complete and sorted by name, so a temporary file left behind by either
    // failed write would show up here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList({"notafolder", "vanedesk.ini"}));
}

void ProfileFileTest::secondInstanceSeesWrites()
{
    ProfileFile desk(path());
    // Created before the file exists and never written through, so it can return "one" only by
    // reading the disk at the time of the call.
    const ProfileFile updater(path());
    QVERIFY(desk.writeString("Proxy", "Host", "one"));
    QCOMPARE(updater.readString("Proxy", "Host", Default), QStringLiteral("one"));
    // Changes the file behind the back of desk, which wrote "one" itself; it must not answer from
    // a remembered value.
    writeRaw("[Proxy]\nHost=two\n");
    QCOMPARE(desk.readString("Proxy", "Host", Default), QStringLiteral("two"));
}

void ProfileFileTest::namesInFileOrder()
{
    // The contents mix what must not be listed among the names: X above any section, the commented
    // Hidden, the repeated username and the second [skin].
    writeRaw("X=0\n[Skin]\nSkinFile=a\n[Settings]\nUserName=b\n;Hidden=1\nusername=c\nAutoUpdate=1\n[skin]\nOther=1\n");
    const ProfileFile file(path());
    // A repeated section is listed once, in its first spelling.
    QCOMPARE(file.sectionNames(), QStringList({"Skin", "Settings"}));
    // The section is found whatever its case, and "username" is dropped as a repeat of "UserName".
    QCOMPARE(file.keyNames("SETTINGS"), QStringList({"UserName", "AutoUpdate"}));
    // Other is missing because it stands in the second [skin]; the two sections are not merged,
    // just as a read uses the first.
    QCOMPARE(file.keyNames("Skin"), QStringList({"SkinFile"}));
    QCOMPARE(file.keyNames("Proxy"), QStringList());
}

void ProfileFileTest::damagedFiles()
{
    // A line of several megabytes, NUL bytes and a stray "=" line survive a write.
    const QByteArray longLine(5 * 1024 * 1024, 'x');
    // The literal macro keeps the two NUL bytes. The second long line follows the header, so it
    // lies inside [Settings], and it has no line end.
    const QByteArray before = longLine + QByteArrayLiteral("\n\0\0=\n[Settings]\nUserName=Bob\n") + longLine;
    writeRaw(before);
    ProfileFile file(path());
    QCOMPARE(file.readString("Settings", "UserName", Default), QStringLiteral("Bob"));
    QVERIFY(file.writeString("Settings", "UserName", "Ann"));
    QByteArray expected = before;
    expected.replace("UserName=Bob", "UserName=Ann");
    QCOMPARE(readRaw(), expected);
    QVERIFY(file.writeString("Settings", "AutoUpdate", "1"));
    // The long last line belongs to the section, so the new key goes after it, with the missing
    // line end put in first.
    QCOMPARE(readRaw(), expected + "\nAutoUpdate=1\n");

    // Pure binary junk: reads give defaults, a write appends its section.
    QByteArray junk;
    // Since 131 is odd, each run of 256 steps yields each byte value once, starting 7, 138, 13.
    // The 4096 bytes thus hold line ends, NULs, brackets and "=" signs 16 times over, the same in
    // each run.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 131 + 7) % 256));
    writeRaw(junk);
    QCOMPARE(file.readInteger("Settings", "DefaultPage", 2), 2);
    QVERIFY(file.writeInteger("Settings", "DefaultPage", 1));
    // The junk must still be there byte for byte in front of the added section, and the next read
    // must find the new value behind it.
    QVERIFY(readRaw().startsWith(junk));
    QCOMPARE(file.readInteger("Settings", "DefaultPage", 2), 1);
}

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "ProfileFileTest.moc"
