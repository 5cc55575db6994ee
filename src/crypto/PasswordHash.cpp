/*
 * Turns passwords into salted PBKDF2 texts and checks passwords against them. Hashing draws a
 * salt, derives the hash and joins four parts with '$'; verifying splits the text, checks each
 * part, derives again with the stored salt and count, and compares. As the count comes from the
 * text, stored hashes still verify after the default count changes.
 */
#include "crypto/PasswordHash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace tv {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
const QChar kSeparator = QLatin1Char('$');

bool derive(const QByteArray& password, const QByteArray& salt, int iterations, QByteArray& hash)
{
    hash.resize(PasswordHashBytes);
    return PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                             iterations, EVP_sha256(), PasswordHashBytes, reinterpret_cast<unsigned char*>(hash.data()))
           == 1;
}

// Strict Base64 (standard alphabet, padded) into `bytes`; false on anything else.
bool decodeBase64(const QString& text, QByteArray& bytes)
{
    if (text.isEmpty())
        return false;
    const QByteArray latin = text.toLatin1();
    // toLatin1 replaces characters outside Latin-1, so a text that does not survive the round trip
    // is refused before decoding.
    if (QString::fromLatin1(latin) != text)
        return false;
    auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again must give the same text: "QQ" decodes to the same byte as "QQ==" but is
    // refused for its missing padding.
    if (!decoded || decoded.decoded.toBase64() != latin)
        return false;
    bytes = std::move(decoded.decoded);
    return true;
}

} // namespace

QString HashPassword(const QString& plain, int iterations)
{
    // VerifyPassword refuses counts outside this range, so a hash made with one could not be
    // verified.
    if (iterations < 1 || iterations > PasswordHashMaxIterations)
        throw std::invalid_argument("password hash iteration count out of range");
    QByteArray salt(PasswordSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), PasswordSaltBytes) != 1)
        throw std::runtime_error("Could not make a random password salt");
    QByteArray hash;
    if (!derive(plain.toUtf8(), salt, iterations, hash))
        throw std::runtime_error("Could not hash the password");
    return QStringList{kScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(hash.toBase64())}
        .join(kSeparator);
}

bool VerifyPassword(const QString& plain, const QString& stored)
{
    const QStringList parts = stored.split(kSeparator);
    if (parts.size() != 4 || parts.at(0) != kScheme)
        return false;
    bool isNumber = false;
    const int iterations = parts.at(1).toInt(&isNumber);
    // The count must be spelled as HashPassword writes it: "01000" is refused although toInt reads
    // it as 1000.
    if (!isNumber || iterations < 1 || iterations > PasswordHashMaxIterations
        || parts.at(1) != QString::number(iterations))
        return false;
    QByteArray salt;
    QByteArray expected;
    if (!decodeBase64(parts.at(2), salt) || !decodeBase64(parts.at(3), expected))
        return false;
    // The comparison below reads PasswordHashBytes from both arrays and would run past a shorter
    // stored hash.
    if (expected.size() != PasswordHashBytes)
        return false;
    QByteArray actual;
    if (!derive(plain.toUtf8(), salt, iterations, actual))
        return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the duration does not tell
    // how much matched.
    return CRYPTO_memcmp(actual.constData(), expected.constData(), PasswordHashBytes) == 0;
}

bool IsPasswordHash(const QString& stored)
{
    // '$' is not a Base64 character, so the older form cannot match. Only the tag is looked at;
    // VerifyPassword may still refuse the rest.
    return stored.startsWith(kScheme + kSeparator);
}

} // namespace tv
