/*
 * Checks how DecipherListFile reads a list whose lines are enciphered one by one, joined with ";"
 * and enciphered once more with Triple DES. The tests build such a file in a fresh temporary
 * folder, through EncipherListFile or by hand with writeJoined, and read it back. Failure takes
 * two forms: a missing file or an empty deciphered text gives a result with ok unset and a
 * message, while undecodable content such as an empty file or an empty item raises CipherError.
 */
#include "crypto/StoredTextCipher.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

namespace {

QString key()
{
    return BuildStoredTextKey(BuiltInKeySource());
}

} // namespace

class CipherListFileTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void emptyItemFails();
    void failureMessages_data();
    void failureMessages();
    void malformedFilesRaise_data();
    void malformedFilesRaise();

private:
    QString writeList(const QByteArray& bytes);
    QString writeJoined(const QByteArray& joined);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void CipherListFileTest::init()
{
    // QtTest runs init before each test function and each data row; replacing the pointer deletes
    // the previous folder with its files.
    m_dir = std::make_unique<QTemporaryDir>();
}

QString CipherListFileTest::writeList(const QByteArray& bytes)
{
    const QString path = m_dir->filePath(QStringLiteral("remote.dat"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    // The bytes reach the disk when file is destroyed on return, before the caller opens the path.
    return path;
}

// A list file whose deciphered text is `joined` exactly.
QString CipherListFileTest::writeJoined(const QByteArray& joined)
{
    return writeList(BlockEncipher(BlockCipher::TripleDes, DeriveKey(key().toUtf8()), joined));
}

void CipherListFileTest::roundTrip_data()
{
    QTest::addColumn<QStringList>("lines");
    // The ";" in the password cannot be taken for a separator, since each line is Base64 text by
    // the time the lines are joined.
    QTest::addRow("update settings") << QStringList{"Host=ftp.example.org", "Port=21", "UserName=upd",
                                                    "Password=p;a=s s", "Folder=/tallyvane/"};
    QTest::addRow("one line") << QStringList{"Host=x"};
    // An empty line enciphers to a text of its own, so it does not leave two separators side by
    // side as in emptyItemFails.
    QTest::addRow("empty line inside") << QStringList{"a", "", "b"};
    QTest::addRow("non-ASCII") << QStringList{"Name=Müller", "Ort=東京"};
}

void CipherListFileTest::roundTrip()
{
    QFETCH(QStringList, lines);
    // The leftover entry shows that a successful read replaces the list instead of adding to it.
    QStringList read{"stale"};
    const ListFileResult result = DecipherListFile(writeList(EncipherListFile(lines, key())), key(), read);
    QVERIFY(result.ok);
    QCOMPARE(read, lines);

    // The same lines without the trailing ";".
    QByteArray joined;
    for (const QString& line : lines)
        joined += EncipherText(line, key()).toLatin1() + ';';
    joined.chop(1);
    read.clear();
    QVERIFY(DecipherListFile(writeJoined(joined), key(), read).ok);
    QCOMPARE(read, lines);
}

void CipherListFileTest::emptyItemFails()
{
    const QByteArray a = EncipherText(QStringLiteral("a"), key()).toLatin1();
    QStringList read;
    try {
        DecipherListFile(writeJoined(a + ";;" + a + ";"), key(), read);
        QFAIL("an empty item must not decipher");
    } catch (const CipherError& error) {
        QCOMPARE(error.message(), QStringLiteral("Invalid file format"));
    }
}

void CipherListFileTest::failureMessages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addRow("missing") << "missing"
                             << "File is missing!";
    QTest::addRow("folder instead of file") << "folder"
                                            << "File is missing!";
    // Zero bytes of text still encipher to one padding block, so this file has eight bytes and
    // takes another path than the empty file in malformedFilesRaise_data.
    QTest::addRow("deciphers to nothing") << "nothing"
                                          << "Stream is empty!";
}

void CipherListFileTest::failureMessages()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QString path = m_dir->filePath(QStringLiteral("absent.dat"));
    if (kind == "folder")
        path = m_dir->path();
    else if (kind == "nothing")
        path = writeJoined(QByteArray());
    QStringList read{"kept"};
    const ListFileResult result = DecipherListFile(path, key(), read);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, message);
    // With no file to read, the list must stay as it was; for the empty text its content is left
    // open.
    if (kind != "nothing")
        QCOMPARE(read, QStringList{"kept"});
}

void CipherListFileTest::malformedFilesRaise_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // empty: either decoding error
    QTest::addRow("empty file") << QByteArray() << "Invalid file format";
    // One byte short of a Triple DES block.
    QTest::addRow("seven bytes") << QByteArray("1234567") << "Invalid file format";
    QTest::addRow("plain text") << QByteArray("Host=ftp.example.org\r\nPort=21\r\n") << QString();
    QByteArray garbage;
    // 37 is odd, so i * 37 + 11 modulo 256 gives each byte value once: 11, 48, 85 and so on.
    for (int i = 0; i < 256; ++i)
        garbage.append(char(i * 37 + 11));
    QTest::addRow("garbage") << garbage << QString();
    QTest::addRow("other key") << BlockEncipher(BlockCipher::TripleDes, DeriveKey("other"),
                                                EncipherText("Host=x", key()).toLatin1() + ';')
                               << QString();
}

void CipherListFileTest::malformedFilesRaise()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QStringList read;
    try {
        const ListFileResult result = DecipherListFile(writeList(bytes), key(), read);
        QVERIFY2(!result.ok, "a malformed file must not read as a list");
        // A failure reported through the result is accepted for rows without a fixed message; the
        // others must raise.
        QVERIFY(error.isEmpty());
    } catch (const CipherError& raised) {
        if (!error.isEmpty())
            QCOMPARE(raised.message(), error);
        else
            QVERIFY(raised.message() == "Invalid file format" || raised.message() == "Invalid Base64 Character");
    }
    // No partly read lines may be left behind, whether the call returned or raised.
    QVERIFY(read.isEmpty());
}

QTEST_GUILESS_MAIN(CipherListFileTest)
#include "CipherListFileTest.moc"
