// Stored-text cipher and Base64: any text deciphers to a text or raises
// CipherError, and what is enciphered or encoded comes back unchanged.
#include "crypto/StoredTextCipher.h"

#include "FuzzSupport.h"

using namespace tv;
using tv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const QString key = BuildStoredTextKey(BuiltInKeySource());
    tv::fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const QByteArray bytes = input.rest();

    try {
        DecodeBase64(bytes);
    } catch (const CipherError&) {
    }
    try {
        DecipherText(QString::fromLatin1(bytes), key);
    } catch (const CipherError&) {
    }
    try {
        BlockDecipher(mode & 1 ? BlockCipher::Aes128 : BlockCipher::TripleDes, DeriveKey(key.toUtf8()), bytes);
    } catch (const CipherError&) {
    }

    require(DecodeBase64(EncodeBase64(bytes)) == bytes, "Base64 round trip");
    const QString plain = QString::fromUtf8(bytes);
    const QString stored = EncipherText(plain, key);
    try {
        require(DecipherText(stored, key) == plain, "stored-text round trip", plain);
    } catch (const CipherError& e) {
        require(false, "an enciphered text deciphers", e.message());
    }
    // A setting that does not decipher is used as it is; one that does is the plain text.
    require(ReadEncipheredSetting(WriteEncipheredSetting(plain, key), key) == plain, "enciphered setting round trip",
            plain);
    return 0;
}
