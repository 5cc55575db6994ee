/*
 * Pins the stored text format at three levels: whole texts through EncipherText and DecipherText,
 * the block layer with its own padding, and Base64 decoding with its own tolerance. A text passes
 * through Triple DES, Base64, Triple DES, Base64, AES-128 and Base64 again, with one key derived
 * from the key text and one from that text doubled. Expected results come from known vectors, from
 * OpenSSL called directly or from layers rebuilt by hand, so the cipher is not checked against
 * itself alone. Errors are compared by message through cipherMessage.
 */
#include "crypto/StoredTextCipher.h"

#include <QCryptographicHash>
#include <QtTest>

#include <functional>
#include <openssl/evp.h>

using namespace tv;

namespace {

QString builtInKey()
{
    return BuildStoredTextKey(BuiltInKeySource());
}

QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

// One raw ECB pass without any padding, to look inside the block layer.
QByteArray rawDecrypt(const EVP_CIPHER* cipher, const QByteArray& key, const QByteArray& data)
{
    // OpenSSL reads as many key bytes as the cipher needs and is given no length: 16 for two-key
    // Triple DES and AES-128, 24 for three-key Triple DES. The caller must pass a key of that size
    // and data made of whole blocks.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The update call may write up to one block more than its input, and 16 bytes cover the larger
    // block of the two ciphers.
    QByteArray out(data.size() + 16, '\0');
    int written = 0;
    int last = 0;
    EVP_DecryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), nullptr);
    // With padding left on, OpenSSL would hold back the last block and check it for its own
    // padding, which differs from the scheme used here.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + written, &last);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(written + last);
    return out;
}

// Turns the outcome of an action into text, so that a missing error fails the comparison like a
// wrong one. Exceptions other than CipherError pass through.
QString cipherMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CipherError& error) {
        return error.message();
    }
    // Differs from the messages the tests expect, so it cannot be mistaken for one.
    return QStringLiteral("<no error>");
}

} // namespace

class StoredTextCipherTest : public QObject {
    Q_OBJECT

private slots:
    void cipherTextLength_data();
    void cipherTextLength();
    void roundTrip_data();
    void roundTrip();
    void sameTextSameCipherText();
    void knownAnswer();
    void primitivesMatchPublishedVectors();
    void blockLayerPadding_data();
    void blockLayerPadding();
    void finalLengthByteTooLarge();
    void base64Decoding_data();
    void base64Decoding();
    void decipherErrors_data();
    void decipherErrors();
    void wrongKeyIsRejected();
    void exchangedLayerKeysAreUnreadable();
    void settingsValueConvention_data();
    void settingsValueConvention();
};

void StoredTextCipherTest::cipherTextLength_data()
{
    QTest::addColumn<int>("plainBytes");
    QTest::addColumn<int>("cipherChars");
    // The block layer adds 1 to 8 or 1 to 16 bytes, and Base64 turns three bytes into four
    // characters. For 0 to 7 plain bytes: 8 bytes, 12 characters, 16 bytes, 24 characters, 32
    // bytes, 44 characters. For 8 to 15: 16, 24, 32, 44, 48 and 64.
    const int lengths[] = {44, 64, 88, 108, 128, 152};
    for (int band = 0; band < 6; ++band) {
        // Both ends of each band of eight: 0 and 7 give 44 characters, 8 and 15 give 64.
        for (int n : {band * 8, band * 8 + 7})
            QTest::addRow("n=%d", n) << n << lengths[band];
    }
}

void StoredTextCipherTest::cipherTextLength()
{
    QFETCH(int, plainBytes);
    QFETCH(int, cipherChars);
    QString plain;
    // ASCII letters, so that one character is one byte in UTF-8 and plainBytes is the true length.
    for (int i = 0; i < plainBytes; ++i)
        plain += QChar('a' + i % 26);
    const QString cipher = EncipherText(plain, builtInKey());
    QCOMPARE(cipher.size(), cipherChars);
    QCOMPARE(DecipherText(cipher, builtInKey()), plain);
}

void StoredTextCipherTest::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addRow("empty") << QString();
    QTest::addRow("password") << QStringLiteral("s3cret!");
    QTest::addRow("connection string") << QStringLiteral(
        "Provider=SQLite;Data Source=/opt/tallyvane/Data/Vanedesk.db;Password=x=y");
    QTest::addRow("non-ASCII") << QStringLiteral("Zürich – 東京 ✓ Ωmega");
    QTest::addRow("line breaks and separators") << QStringLiteral("a;b\r\nc=d\te ");
    QString thousand;
    // Runs through the 90 characters from "!" to "z", among them ";" and "=".
    for (int i = 0; i < 1000; ++i)
        thousand += QChar('!' + i % 90);
    QTest::addRow("1000 bytes") << thousand;
}

void StoredTextCipherTest::roundTrip()
{
    QFETCH(QString, plain);
    // The key text may have any length, since DeriveKey reduces it to a 16-byte MD5 hash.
    for (const QString& key : {builtInKey(), QStringLiteral("another key"), QString()}) {
        const QString cipher = EncipherText(plain, key);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$")).match(cipher).hasMatch());
        QCOMPARE(DecipherText(cipher, key), plain);
    }
}

// The cipher text depends on nothing but text and key, with no random part. The settings tests
// rely on this when they compare stored values with a new EncipherText call. One changed character
// in the key or the text must alter the result.
void StoredTextCipherTest::sameTextSameCipherText()
{
    const QString key = builtInKey();
    QCOMPARE(EncipherText(QStringLiteral("operator"), key), EncipherText(QStringLiteral("operator"), key));
    QVERIFY(EncipherText(QStringLiteral("operator"), key) != EncipherText(QStringLiteral("operator"), key + "x"));
    QVERIFY(EncipherText(QStringLiteral("operator"), key) != EncipherText(QStringLiteral("operatoR"), key));
}

// Stored passwords and connection strings depend on these exact texts: a change
// of the built-in seed, suffix or layering shows here.
void StoredTextCipherTest::knownAnswer()
{
    QCOMPARE(EncipherText(QString(), builtInKey()), QStringLiteral("DqexeSzx562ab8TfDGofyzBSlSYDJIBZenO57S5atao="));
    // Nine bytes fall into the second band of cipherTextLength, so this text has 64 characters
    // where the empty one has 44.
    QCOMPARE(EncipherText(QStringLiteral("Tallyvane"), builtInKey()),
             QStringLiteral("9wsJDYwM2iQ0CsmojJzLzdtk4b3MNVPYW5T6jJvFc7LeoHWOBwVKNNfUDqs5zIs/"));
}

void StoredTextCipherTest::primitivesMatchPublishedVectors()
{
    // The MD5 hash of no input, which shows that DeriveKey adds nothing to the bytes it is given.
    QCOMPARE(DeriveKey(QByteArray()), hex("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(DeriveKey("Tallyvane"), QCryptographicHash::hash("Tallyvane", QCryptographicHash::Md5));

    // AES-128 (FIPS-197 example): the first block of the output is the plain block enciphered.
    const QByteArray aes = BlockEncipher(BlockCipher::Aes128, hex("000102030405060708090a0b0c0d0e0f"),
                                         hex("00112233445566778899aabbccddeeff"));
    // Sixteen input bytes fill one block, and a second one is still added to carry the length
    // byte: (16 / 16 + 1) * 16 = 32.
    QCOMPARE(aes.size(), 32);
    QCOMPARE(aes.left(16), hex("69c4e0d86a7b0430d8cdb78070b4c55a"));

    // With K1 = K2 the EDE form reduces to single DES (classic DES example).
    const QByteArray des =
        BlockEncipher(BlockCipher::TripleDes, hex("133457799BBCDFF1133457799BBCDFF1"), hex("0123456789ABCDEF"));
    QCOMPARE(des.left(8), hex("85E813540F0AB405"));

    // Two-key EDE is three-key EDE with K3 = K1: encrypt K1, decrypt K2, encrypt K1.
    const QByteArray k1 = hex("0123456789ABCDEF"), k2 = hex("FEDCBA9876543210");
    const QByteArray block = hex("4E6F772069732074");
    // An eight-byte input also gets a padding block behind it; left(8) keeps the block under test.
    const QByteArray twoKey = BlockEncipher(BlockCipher::TripleDes, k1 + k2, block).left(8);
    QCOMPARE(rawDecrypt(EVP_des_ede3_ecb(), k1 + k2 + k1, twoKey), block);
    // The same block with the key halves exchanged must not come back, which fixes the order of K1
    // and K2.
    QVERIFY(rawDecrypt(EVP_des_ede3_ecb(), k2 + k1 + k2, twoKey) != block);
}

// The final block holds the leftover bytes, zeros, and in its last byte the number of leftover
// bytes. The input counts up from 0, so ten bytes under Triple DES leave 08 09, five zeros and the
// count 02. The explicit sizes are needed because a literal without one would end at its first
// NUL.
void StoredTextCipherTest::blockLayerPadding_data()
{
    QTest::addColumn<int>("cipher");
    QTest::addColumn<int>("inputBytes");
    QTest::addColumn<QByteArray>("finalBlock");
    const int des = int(BlockCipher::TripleDes), aes = int(BlockCipher::Aes128);
    QTest::addRow("3DES n=10") << des << 10 << QByteArray("\x08\x09\0\0\0\0\0\x02", 8);
    // No bytes are left over, so the final block is zeros with the count 0. It is still written,
    // because the reader takes the last byte of the final block as the count.
    QTest::addRow("3DES n=8") << des << 8 << QByteArray(7, '\0').append('\0');
    QTest::addRow("3DES n=7") << des << 7 << QByteArray("\0\x01\x02\x03\x04\x05\x06\x07", 8);
    QTest::addRow("3DES n=0") << des << 0 << QByteArray(8, '\0');
    QTest::addRow("AES n=10") << aes << 10 << QByteArray("\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\0\0\0\0\0\x0a", 16);
    QTest::addRow("AES n=16") << aes << 16 << QByteArray(16, '\0');
}

void StoredTextCipherTest::blockLayerPadding()
{
    QFETCH(int, cipher);
    QFETCH(int, inputBytes);
    QFETCH(QByteArray, finalBlock);
    const auto kind = BlockCipher(cipher);
    const int b = kind == BlockCipher::TripleDes ? 8 : 16;
    QByteArray input;
    for (int i = 0; i < inputBytes; ++i)
        input.append(char(i));
    const QByteArray key = DeriveKey("layer key");

    const QByteArray out = BlockEncipher(kind, key, input);
    // Integer division: 10 bytes in blocks of 8 give (1 + 1) * 8 = 16.
    QCOMPARE(out.size(), (inputBytes / b + 1) * b);
    const QByteArray raw = rawDecrypt(kind == BlockCipher::TripleDes ? EVP_des_ede_ecb() : EVP_aes_128_ecb(), key, out);
    // Whole input blocks pass through unchanged; inputBytes / b * b rounds down, for example 10 to
    // 8.
    QCOMPARE(raw.left(inputBytes / b * b), input.left(inputBytes / b * b));
    QCOMPARE(raw.right(b), finalBlock);
    QCOMPARE(BlockDecipher(kind, key, out), input);

    // Bytes after the last whole block are ignored.
    QCOMPARE(BlockDecipher(kind, key, out + QByteArray(b - 1, 'x')), input);
}

// A final block can carry at most b - 1 data bytes, since its last byte is the count. A larger
// count must raise an error instead of reading past the block.
void StoredTextCipherTest::finalLengthByteTooLarge()
{
    const QByteArray key = DeriveKey("layer key");
    for (auto kind : {BlockCipher::TripleDes, BlockCipher::Aes128}) {
        const int b = kind == BlockCipher::TripleDes ? 8 : 16;
        QByteArray block(b - 1, 'A');
        block.append(char(b)); // one more than the largest allowed count
        // Blocks are enciphered independently, so dropping the added padding block leaves a valid
        // cipher text whose final block is the one built above, with its last byte read as the
        // count.
        const QByteArray enciphered = BlockEncipher(kind, key, block).left(b);
        QCOMPARE(cipherMessage([&] { BlockDecipher(kind, key, enciphered); }), QStringLiteral("Invalid file format"));
        // One byte less than a block leaves no final block to take a count from.
        QCOMPARE(cipherMessage([&] { BlockDecipher(kind, key, QByteArray(b - 1, 'A')); }),
                 QStringLiteral("Invalid file format"));
    }
}

void StoredTextCipherTest::base64Decoding_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addRow("three bytes") << QByteArray("QUJD") << QByteArray("ABC") << QString();
    QTest::addRow("= third gives one byte") << QByteArray("QQ==") << QByteArray("A") << QString();
    QTest::addRow("= fourth gives two bytes") << QByteArray("QUI=") << QByteArray("AB") << QString();
    QTest::addRow("two groups") << QByteArray("QUJDRA==") << QByteArray("ABCD") << QString();
    // "+" is 62 and "/" is 63; the bits 111110 111111 111110 111111 regroup to fb ff bf.
    QTest::addRow("all alphabet") << QByteArray("+/+/") << QByteArray("\xfb\xff\xbf", 3) << QString();
    QTest::addRow("empty") << QByteArray() << QByteArray() << QString();
    // Characters between "+" and "z" that are not in the alphabet count as zero and raise nothing.
    // "Q" is 16, so its six bits followed by zeros give 0x40, which is "@", and two zero bytes.
    QTest::addRow("in range, outside alphabet")
        << QByteArray("Q-_@") << QByteArray(3, '\0').replace(0, 1, "@") << QString();
    QTest::addRow("blank") << QByteArray("QU D") << QByteArray() << QStringLiteral("Invalid Base64 Character");
    // Six characters are no multiple of four either, yet the character error is the one reported:
    // it takes precedence over the length error.
    QTest::addRow("line break") << QByteArray("QUJD\r\n") << QByteArray() << QStringLiteral("Invalid Base64 Character");
    QTest::addRow("above z") << QByteArray("QUJ{") << QByteArray() << QStringLiteral("Invalid Base64 Character");
    // "*" and "{" are the direct neighbours of the accepted range from "+" to "z".
    QTest::addRow("below +") << QByteArray("QUJ*") << QByteArray() << QStringLiteral("Invalid Base64 Character");
    QTest::addRow("high byte") << QByteArray("QUJ\xc3") << QByteArray() << QStringLiteral("Invalid Base64 Character");
    // The size is given so that the NUL is part of the text and not its end.
    QTest::addRow("NUL") << QByteArray("QUJ\0", 4) << QByteArray() << QStringLiteral("Invalid Base64 Character");
    QTest::addRow("length 3") << QByteArray("QUJ") << QByteArray() << QStringLiteral("Invalid file format");
    QTest::addRow("length 5") << QByteArray("QUJDR") << QByteArray() << QStringLiteral("Invalid file format");
}

void StoredTextCipherTest::base64Decoding()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    if (error.isEmpty()) {
        QCOMPARE(DecodeBase64(text), bytes);
        if (!text.contains('-'))
            QCOMPARE(DecodeBase64(EncodeBase64(bytes)), bytes);
    } else {
        QCOMPARE(cipherMessage([&] { DecodeBase64(text); }), error);
    }
}

void StoredTextCipherTest::decipherErrors_data()
{
    QTest::addColumn<QString>("cipher");
    QTest::addColumn<QString>("error");
    const QString valid = EncipherText(QStringLiteral("secret"), builtInKey());
    // Decodes to no bytes without an error, and then the AES layer finds no whole block.
    QTest::addRow("empty") << QString() << QStringLiteral("Invalid file format");
    QTest::addRow("blank inside") << QString(valid).insert(20, ' ') << QStringLiteral("Invalid Base64 Character");
    QTest::addRow("line break at end") << valid + "\n" << QStringLiteral("Invalid Base64 Character");
    QTest::addRow("CRLF at end") << valid + "\r\n" << QStringLiteral("Invalid Base64 Character");
    QTest::addRow("non-ASCII") << QString(valid).replace(3, 1, QStringLiteral("é"))
                               << QStringLiteral("Invalid Base64 Character");
    QTest::addRow("one character short") << valid.left(valid.size() - 1) << QStringLiteral("Invalid file format");
    // Twenty characters are valid Base64, but they decode to 15 bytes, one less than an AES block.
    QTest::addRow("shorter than a block") << valid.left(20) << QStringLiteral("Invalid file format");
    // The blank is what gives the text away: its 32 characters are a multiple of four, and ";",
    // "." and "=" lie within the accepted range.
    QTest::addRow("plain connection string")
        << QStringLiteral("Provider=SQLite;Data Source=x.db") << QStringLiteral("Invalid Base64 Character");
}

void StoredTextCipherTest::decipherErrors()
{
    QFETCH(QString, cipher);
    QFETCH(QString, error);
    QCOMPARE(cipherMessage([&] { DecipherText(cipher, builtInKey()); }), error);
}

void StoredTextCipherTest::wrongKeyIsRejected()
{
    const QString key = builtInKey();
    int rejected = 0;
    for (int i = 0; i < 50; ++i) {
        const QString cipher = EncipherText(QStringLiteral("password %1").arg(i), key);
        // Odd passes use a key that shares up to 52 leading characters with the right one, even
        // passes an unrelated key. A similar key must fail as surely as a different one.
        const QString other = i % 2 ? key.left(52) + "X" : QStringLiteral("wrong %1").arg(i);
        try {
            QVERIFY(DecipherText(cipher, other) != QStringLiteral("password %1").arg(i));
        } catch (const CipherError& error) {
            QVERIFY(error.message() == "Invalid Base64 Character" || error.message() == "Invalid file format");
            ++rejected;
        }
    }
    // The format has no checksum, so a wrong key is noticed through a bad length byte or a
    // character outside the Base64 range. Two of the 50 passes may therefore decipher to
    // something, as long as it is not the original text.
    QVERIFY(rejected >= 48);
}

void StoredTextCipherTest::exchangedLayerKeysAreUnreadable()
{
    const QString key = builtInKey();
    const QByteArray k1 = DeriveKey(key.toUtf8());
    const QByteArray k2 = DeriveKey((key + key).toUtf8());
    // Holds because the built-in key has the same bytes in Latin-1 and UTF-8, so this hash does
    // not depend on which encoding is used.
    QCOMPARE(k1, QCryptographicHash::hash(key.toLatin1(), QCryptographicHash::Md5));

    // Rebuilds EncipherText from its parts. The first key serves the innermost and the outermost
    // layer, the second key the Triple DES layer between them.
    auto layered = [](const QByteArray& first, const QByteArray& second, const QByteArray& plain) {
        const QByteArray t1 = EncodeBase64(BlockEncipher(BlockCipher::TripleDes, first, plain));
        const QByteArray t2 = EncodeBase64(BlockEncipher(BlockCipher::TripleDes, second, t1));
        return QString::fromLatin1(EncodeBase64(BlockEncipher(BlockCipher::Aes128, first, t2)));
    };
    const QByteArray plain = "operator password";
    // Ties the rebuilt layering to the real function; without this match the swapped case below
    // would prove nothing.
    QCOMPARE(EncipherText(QString::fromLatin1(plain), key), layered(k1, k2, plain));

    const QString swapped = layered(k2, k1, plain);
    QVERIFY(swapped != layered(k1, k2, plain));
    QString readBack;
    try {
        readBack = DecipherText(swapped, key);
    } catch (const CipherError&) {
        readBack = QStringLiteral("<unreadable>");
    }
    // Either outcome is accepted, an error or other text, as long as the original does not come
    // back.
    QVERIFY(readBack != QString::fromLatin1(plain));
}

void StoredTextCipherTest::settingsValueConvention_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addRow("empty") << QString();
    QTest::addRow("connection string") << QStringLiteral("Provider=SQLite;Data Source=C:\\Data\\Vanedesk.db");
    // "QUJD" decodes as Base64, but to three bytes, which is less than a block. Deciphering fails
    // and the value counts as plain text.
    QTest::addRow("Base64-looking plain") << QStringLiteral("QUJD");
}

void StoredTextCipherTest::settingsValueConvention()
{
    QFETCH(QString, plain);
    const QString key = builtInKey();
    // Stored plain (typed by hand): used unchanged.
    QCOMPARE(ReadEncipheredSetting(plain, key), plain);
    // Written enciphered, read back plain.
    const QString stored = WriteEncipheredSetting(plain, key);
    // An empty value is enciphered as well, so what is stored for it is a 44-character text and
    // not an empty entry.
    QCOMPARE(stored, EncipherText(plain, key));
    QCOMPARE(ReadEncipheredSetting(stored, key), plain);
}

QTEST_GUILESS_MAIN(StoredTextCipherTest)
#include "StoredTextCipherTest.moc"
