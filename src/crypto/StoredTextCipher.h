#pragma once
// The stored-text cipher: operator passwords of old databases, the stored
// connection string and the update settings file are kept in this form, and
// both programs must read them byte for byte.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tv {

// Raised by the decoding steps with the texts "Invalid Base64 Character" and
// "Invalid file format".
class CipherError : public std::runtime_error {
public:
    explicit CipherError(const QString& message);
    QString message() const;
};

enum class BlockCipher { TripleDes, Aes128 };

// The deployment values the key is built from. Loaded from the key file in the
// program's System folder when it exists, else the built-in values.
struct StoredTextKeySource {
    QByteArray seed;   // 4,224 uppercase hexadecimal digits
    QByteArray suffix; // 14 characters
};
StoredTextKeySource BuiltInKeySource();
// Reads a key file ("Seed=" and "Suffix=" lines); the built-in values stand in
// for a missing file or a missing or malformed line.
StoredTextKeySource LoadKeySource(const QString& keyFilePath);
// Name of the key file inside the program folder's System folder.
QString KeyFileName();
// The contents of a key file holding `source`.
QByteArray KeyFileText(const StoredTextKeySource& source);

QString BuildStoredTextKey(const StoredTextKeySource& source);
// The key from the key file of the given program folder (or the built-in values).
QString BuildStoredTextKey(const QString& programFolder);
// Writes a new key file of random values, readable by its owner only; false
// with the reason when it cannot be made or exists already.
bool CreateRandomKeyFile(const QString& keyFilePath, QString* errorText);
struct InstallationPaths;
// The key of an installation. An installed copy whose user has no settings
// file and no key file yet (a new installation: nothing is enciphered so far)
// gets a key file of its own first; an existing one keeps its key file or the
// built-in values.
QString InstallationStoredTextKey(const InstallationPaths& paths);

QByteArray DeriveKey(const QByteArray& text); // MD5 of the bytes

QByteArray BlockEncipher(BlockCipher cipher, const QByteArray& key, const QByteArray& input);
// Raises CipherError("Invalid file format") for input shorter than one block or
// a final block whose length byte is larger than the block size minus one.
QByteArray BlockDecipher(BlockCipher cipher, const QByteArray& key, const QByteArray& input);

QByteArray EncodeBase64(const QByteArray& bytes);
// Raises CipherError("Invalid Base64 Character") or ("Invalid file format").
QByteArray DecodeBase64(const QByteArray& text);

QString EncipherText(const QString& plain, const QString& key);
QString DecipherText(const QString& cipher, const QString& key); // raises CipherError

struct ListFileResult {
    bool ok = false;
    QString message;
};
// Fills `lines` from an enciphered list file. Returns the messages "File is
// missing!", "Stream is empty!", "File is empty!"; errors of the decoding
// steps are raised as CipherError.
ListFileResult DecipherListFile(const QString& fileName, const QString& key, QStringList& lines);
// The bytes of a list file holding `lines` (the format DecipherListFile reads).
QByteArray EncipherListFile(const QStringList& lines, const QString& key);

// The convention for enciphered settings values: a value that does not
// decipher is used unchanged, one that cannot be enciphered is written plain.
QString ReadEncipheredSetting(const QString& stored, const QString& key);
QString WriteEncipheredSetting(const QString& plain, const QString& key);

} // namespace tv
