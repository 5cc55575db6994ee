/*
 * Feeds semi-random text and files to DecipherText and DecipherListFile and discards what they
 * return; the handlers take CipherError alone, so another exception escapes the test. Two
 * generators supply the input: arbitrary bytes and Base64-like text. Part of the input is wrapped
 * in a correctly keyed outer layer, because random bytes alone would seldom get past the outer
 * checks.
 */
#include "crypto/StoredTextCipher.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

namespace {

// "=" is drawn like the other characters, so padding also turns up in the middle of a text.
const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

QByteArray randomBytes(QRandomGenerator& random, int maxLength)
{
    QByteArray bytes(int(random.bounded(maxLength + 1)), '\0');
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

QByteArray randomBase64(QRandomGenerator& random, int maxGroups)
{
    QByteArray text;
    // Whole groups of four, and in about one case of eight a single extra character: 40 groups
    // give at most 160 or 161.
    const int length = int(random.bounded(maxGroups + 1)) * 4 + (random.bounded(8) == 0 ? 1 : 0);
    for (int i = 0; i < length; ++i)
        text.append(Alphabet[random.bounded(int(sizeof Alphabet - 1))]);
    return text;
}

} // namespace

// Any text or file must end in a result or a CipherError, never in a crash or
// another exception.
class CipherFuzzTest : public QObject {
    Q_OBJECT

private slots:
    void decipherText();
    void decipherListFile();
};

void CipherFuzzTest::decipherText()
{
    // The fixed seed repeats the same inputs on each run, so a failing pass can be found again.
    QRandomGenerator random(20240611);
    const QString key = BuildStoredTextKey(BuiltInKeySource());
    const QByteArray k1 = DeriveKey(key.toUtf8());
    for (int i = 0; i < 3000; ++i) {
        QByteArray input;
        switch (i % 3) {
        case 0: input = randomBytes(random, 200); break;
        case 1: input = randomBase64(random, 40); break;
        default:
            // A well-formed outer layer around random Base64 text reaches the inner layers.
            input = EncodeBase64(BlockEncipher(BlockCipher::Aes128, k1, randomBase64(random, 30)));
            break;
        }
        try {
            DecipherText(QString::fromLatin1(input), key);
        } catch (const CipherError&) {
        }
    }
}

void CipherFuzzTest::decipherListFile()
{
    QRandomGenerator random(4224);
    const QString key = BuildStoredTextKey(BuiltInKeySource());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("remote.dat"));
    for (int i = 0; i < 1000; ++i) {
        QByteArray bytes;
        if (i % 2 == 0) {
            bytes = randomBytes(random, 300);
        } else {
            // Noise behind a valid outer layer, at times followed by a real enciphered item, with
            // or without the closing separator.
            QByteArray joined = randomBase64(random, 16);
            if (random.bounded(2))
                joined += ';' + EncipherText(QString::fromLatin1(randomBytes(random, 20)), key).toLatin1();
            joined += random.bounded(2) ? ";" : "";
            bytes = BlockEncipher(BlockCipher::TripleDes, DeriveKey(key.toUtf8()), joined);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing flushes the bytes before DecipherListFile opens the same path.
        file.close();
        QStringList lines;
        try {
            DecipherListFile(path, key, lines);
        } catch (const CipherError&) {
        }
    }
}

QTEST_GUILESS_MAIN(CipherFuzzTest)
#include "CipherFuzzTest.moc"
