/*
 * Builds the text key of the stored-text cipher from a seed and a suffix, and manages the key file
 * that holds them. LoadKeySource starts with the built-in values and replaces those a key file
 * supplies in valid form; BuildStoredTextKey then digests the seed and appends the suffix.
 * InstallationStoredTextKey may create a random key file before it loads. The same seed and suffix
 * give the same key, so changing either makes texts enciphered earlier unreadable.
 */
#include "base/InstallationPaths.h"
#include "crypto/StoredTextCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

namespace tv {

namespace {

constexpr int SeedDigits = 4224;
constexpr int SuffixLength = 14;
constexpr qint64 MaxKeyFileSize = 64 * 1024;

// The built-in seed: 528 counters, each turned into one 32-bit value written
// as eight uppercase hexadecimal digits.
QByteArray generatedSeed()
{
    QByteArray seed;
    seed.reserve(SeedDigits);
    // 528 rounds of eight digits give the 4224 that isSeed asks for, with short values padded by
    // zeros. The unsigned arithmetic wraps at 32 bits and the result depends on it; any change
    // here changes the key of installations without a key file.
    for (quint32 i = 0; i < SeedDigits / 8; ++i) {
        const quint32 value = ((i + 1u) * 0x9E3779B9u) ^ (i * i * 40503u + 0x5A17u);
        seed += QByteArray::number(value, 16).rightJustified(8, '0').toUpper();
    }
    return seed;
}

// Lowercase digits are refused: the digest is taken over the text itself, so the case of a digit
// would change the key.
bool isSeed(const QByteArray& text)
{
    if (text.size() != SeedDigits)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// Spaces and control characters are outside the range, so a valid suffix survives the line
// splitting and trimming of LoadKeySource.
bool isSuffix(const QByteArray& text)
{
    if (text.size() != SuffixLength)
        return false;
    for (char c : text) {
        if (c < '!' || c > '~')
            return false;
    }
    return true;
}

// Uppercase hexadecimal digits of the bytes in groups of four joined by "-".
QByteArray groupedHex(const QByteArray& bytes)
{
    // The bytes 0A 1B 2C give "0A1B-2C". A 20-byte SHA-1 digest becomes ten groups, a 16-byte MD5
    // digest eight.
    const QByteArray hex = bytes.toHex().toUpper();
    QByteArray out;
    for (qsizetype i = 0; i < hex.size(); i += 4) {
        if (i > 0)
            out += '-';
        out += hex.mid(i, 4);
    }
    return out;
}

QByteArray sha1(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha1(), nullptr) != 1)
        throw CipherError(QStringLiteral("Digest not available"));
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

} // namespace

StoredTextKeySource BuiltInKeySource()
{
    return {generatedSeed(), QByteArrayLiteral("TallyvaneStore")};
}

QString KeyFileName()
{
    return QStringLiteral("storedtext.key");
}

StoredTextKeySource LoadKeySource(const QString& keyFilePath)
{
    StoredTextKeySource source = BuiltInKeySource();
    QFile file(keyFilePath);
    // A missing file has size 0, so it passes the size test and is caught by the failing open.
    if (file.size() > MaxKeyFileSize || !file.open(QIODevice::ReadOnly))
        return source;

    bool seedSeen = false;
    bool suffixSeen = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The first line of each kind decides. A malformed one also sets its flag, so the built-in
        // value stays even when a valid line follows.
        if (!seedSeen && line.startsWith("Seed=")) {
            seedSeen = true;
            const QByteArray value = line.mid(5).trimmed();
            if (isSeed(value))
                source.seed = value;
        } else if (!suffixSeen && line.startsWith("Suffix=")) {
            suffixSeen = true;
            const QByteArray value = line.mid(7).trimmed();
            if (isSuffix(value))
                source.suffix = value;
        }
    }
    return source;
}

QByteArray KeyFileText(const StoredTextKeySource& source)
{
    return "Seed=" + source.seed + "\nSuffix=" + source.suffix + "\n";
}

QString BuildStoredTextKey(const StoredTextKeySource& source)
{
    // The second digest is taken over the grouped text of the first, dashes included. The result
    // has 32 digits and 7 dashes, 39 characters, and 53 with a suffix of 14.
    const QByteArray digestPart = groupedHex(DeriveKey(groupedHex(sha1(source.seed))));
    return QString::fromLatin1(digestPart + source.suffix);
}

QString BuildStoredTextKey(const QString& programFolder)
{
    return BuildStoredTextKey(LoadKeySource(QDir(programFolder).filePath(QStringLiteral("System/") + KeyFileName())));
}

// Needs a non-null errorText, which is written on each failure. The folder must exist already.
bool CreateRandomKeyFile(const QString& keyFilePath, QString* errorText)
{
    // One draw serves both parts: 4224 / 2 = 2112 bytes for the seed, two digits each, and 14 for
    // the suffix.
    unsigned char bytes[SeedDigits / 2 + SuffixLength];
    if (RAND_bytes(bytes, int(sizeof bytes)) != 1) {
        *errorText = QStringLiteral("No random values for a new key.");
        return false;
    }
    StoredTextKeySource source;
    source.seed = QByteArray(reinterpret_cast<const char*>(bytes), SeedDigits / 2).toHex().toUpper();
    // Maps a byte onto the 94 characters that isSuffix accepts: 0 gives '!', 93 gives '~' and 94
    // gives '!' again.
    for (int i = 0; i < SuffixLength; ++i)
        source.suffix += char('!' + bytes[SeedDigits / 2 + i] % ('~' - '!' + 1));
    const QByteArray text = KeyFileText(source);

    // O_EXCL makes the call fail when the name is taken, so an existing key is not overwritten,
    // and mode 0600 applies from the moment the file is created.
    const int fd =
        ::open(QFile::encodeName(keyFilePath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *errorText =
            QStringLiteral("%1 cannot be written: %2").arg(keyFilePath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    const int writeError = errno;
    // A partly written file is removed, since O_EXCL would make a later attempt fail on it and
    // LoadKeySource would use whatever valid line it holds.
    if (::close(fd) != 0 || !written) {
        ::unlink(QFile::encodeName(keyFilePath).constData());
        *errorText = QStringLiteral("%1 cannot be written: %2")
                         .arg(keyFilePath, QString::fromLocal8Bit(std::strerror(writeError)));
        return false;
    }
    return true;
}

QString InstallationStoredTextKey(const InstallationPaths& paths)
{
    // A settings file without a key file may hold values enciphered with the built-in key; a
    // random key made now would leave them unreadable.
    if (paths.installedCopy && !QFileInfo::exists(paths.keyFilePath) && !QFileInfo::exists(paths.settingsFilePath)) {
        QString error;
        const QString folder = QFileInfo(paths.keyFilePath).absolutePath();
        if (QDir().mkpath(folder)) {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            CreateRandomKeyFile(paths.keyFilePath, &error); // without it the built-in values stand in
        }
    }
    // The key comes from what is on disk, so the result is the same now and on the next start
    // whether or not a file was created above.
    return BuildStoredTextKey(LoadKeySource(paths.keyFilePath));
}

} // namespace tv
