/*
 * Checks how the stored-text key is made from a seed and a suffix, and where those two come from.
 * The expected key is worked out a second time with Qt's own hashes, so the builder is not
 * compared with itself. Key files, good and damaged, are then loaded, and a part that does not
 * qualify must fall back to its built-in value. Last, the key is built from a program folder,
 * first without and then with a key file in it.
 */
#include "crypto/StoredTextCipher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

namespace {

// The key steps written out with Qt's own hashes, independently of the builder.
QString expectedKey(const QByteArray& seed, const QByteArray& suffix)
{
    // Upper-case hex in groups of four joined by dashes: a 20-byte SHA-1 digest gives 40 digits in
    // ten groups, a 16-byte MD5 digest gives 32 digits in eight groups.
    auto grouped = [](const QByteArray& digest) {
        const QByteArray hex = digest.toHex().toUpper();
        QStringList groups;
        for (int i = 0; i < hex.size(); i += 4)
            groups << QString::fromLatin1(hex.mid(i, 4));
        return groups.join('-');
    };
    const QString sha = grouped(QCryptographicHash::hash(seed, QCryptographicHash::Sha1));
    // The second hash runs over the grouped text, dashes included, not over the raw SHA-1 bytes;
    // any change to the grouping therefore changes the whole key.
    const QString md5 = grouped(QCryptographicHash::hash(sha.toLatin1(), QCryptographicHash::Md5));
    return md5 + QString::fromLatin1(suffix);
}

QByteArray otherSeed()
{
    // 2112 letters and 2112 digits make the 4224 characters a seed needs. The letters matter: they
    // are what toLower() changes for the lower-case row.
    return QByteArray(4224 / 2, 'A') + QByteArray(4224 / 2, '7');
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The program-folder test writes into a System folder that does not exist yet, and opening a
    // file does not create its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class StoredTextKeyTest : public QObject {
    Q_OBJECT

private slots:
    void builtInValues();
    void keyIsBuiltAsDocumented();
    void keyFile_data();
    void keyFile();
    void keyFromProgramFolder();
};

void StoredTextKeyTest::builtInValues()
{
    const StoredTextKeySource source = BuiltInKeySource();
    QCOMPARE(source.seed.size(), 4224);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(QString::fromLatin1(source.seed)).hasMatch());
    QCOMPARE(source.suffix.size(), 14);
    QCOMPARE(BuiltInKeySource().seed, source.seed);
    QVERIFY(source.seed.count(source.seed.left(8)) == 1); // counters, not one repeated chunk
}

void StoredTextKeyTest::keyIsBuiltAsDocumented()
{
    const StoredTextKeySource source = BuiltInKeySource();
    const QString key = BuildStoredTextKey(source);
    // Eight groups of four and seven dashes make 39 characters, and the 14 of the suffix follow
    // unchanged.
    QCOMPARE(key.size(), 53);
    QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{4}-){7}[0-9A-F]{4}$")).match(key.left(39)).hasMatch());
    QCOMPARE(key, expectedKey(source.seed, source.suffix));
    QCOMPARE(BuildStoredTextKey(source), key);
    QCOMPARE(BuildStoredTextKey({otherSeed(), "OtherSuffix123"}), expectedKey(otherSeed(), "OtherSuffix123"));
}

void StoredTextKeyTest::keyFile_data()
{
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::addColumn<bool>("fileSeed");
    QTest::addColumn<bool>("fileSuffix");
    const QByteArray seed = otherSeed();
    const QByteArray lowerSeed = seed.toLower();
    QTest::addRow("no file") << QByteArray() << false << false;
    QTest::addRow("both lines") << ("Seed=" + seed + "\nSuffix=OtherSuffix123\n") << true << true;
    QTest::addRow("CRLF and blanks") << (" \r\nSuffix= OtherSuffix123 \r\nSeed=" + seed + "\r\n") << true << true;
    QTest::addRow("seed only") << ("Seed=" + seed + "\n") << true << false;
    QTest::addRow("suffix only") << QByteArray("Suffix=OtherSuffix123") << false << true;
    // One character short, 4223. The suffix in the same file must still be taken, as each value is
    // judged by itself.
    QTest::addRow("seed too short") << ("Seed=" + seed.left(4223) + "\nSuffix=OtherSuffix123\n") << false << true;
    QTest::addRow("seed too long") << ("Seed=" + seed + "0\nSuffix=OtherSuffix123\n") << false << true;
    QTest::addRow("seed lower case") << ("Seed=" + lowerSeed + "\nSuffix=OtherSuffix123\n") << false << true;
    // Swapping one character keeps the length at 4224, so only the character G can cause the
    // refusal.
    QTest::addRow("seed not hex") << ("Seed=" + QByteArray(seed).replace(100, 1, "G") + "\n") << false << false;
    QTest::addRow("suffix 13") << ("Seed=" + seed + "\nSuffix=OtherSuffix12\n") << true << false;
    QTest::addRow("suffix 15") << ("Seed=" + seed + "\nSuffix=OtherSuffix1234\n") << true << false;
    QTest::addRow("suffix with blank") << QByteArray("Suffix=Other Suffix12\n") << false << false;
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    QTest::addRow("garbage") << QByteArray("\0\x01\xff[Seed]\n=\n", 12) << false << false;
}

void StoredTextKeyTest::keyFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, fileSeed);
    QFETCH(bool, fileSuffix);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("storedtext.key"));
    if (!contents.isEmpty())
        writeFile(path, contents);

    const StoredTextKeySource source = LoadKeySource(path);
    QCOMPARE(source.seed, fileSeed ? otherSeed() : BuiltInKeySource().seed);
    QCOMPARE(source.suffix, fileSuffix ? QByteArray("OtherSuffix123") : BuiltInKeySource().suffix);
}

void StoredTextKeyTest::keyFromProgramFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    const QString builtIn = BuildStoredTextKey(BuiltInKeySource());
    // This must come before the key file is written: it shows that a folder without one gives the
    // built-in key.
    QCOMPARE(BuildStoredTextKey(folder), builtIn);

    const StoredTextKeySource other{otherSeed(), "OtherSuffix123"};
    writeFile(folder + "System/" + KeyFileName(), KeyFileText(other));
    QCOMPARE(KeyFileName(), QStringLiteral("storedtext.key"));
    QCOMPARE(BuildStoredTextKey(folder), BuildStoredTextKey(other));
    // The same folder without its closing slash must lead to the same file.
    QCOMPARE(BuildStoredTextKey(dir.path()), BuildStoredTextKey(other));
    QVERIFY(BuildStoredTextKey(folder) != builtIn);
}

QTEST_GUILESS_MAIN(StoredTextKeyTest)
#include "StoredTextKeyTest.moc"
