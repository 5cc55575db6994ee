/*
 * Enciphers text in three layers, each followed by Base64, so that a layer's input is the Base64
 * text of the one before. Deciphering runs the same layers backwards, and the order and keys in
 * both functions must stay matched or stored texts become unreadable. The settings pair wraps this
 * and returns its input instead of raising.
 */
#include "crypto/StoredTextCipher.h"

namespace tv {

namespace {

// k1 from the key text, k2 from the key text written twice. Texts are
// converted to bytes as UTF-8.
struct LayerKeys {
    QByteArray k1;
    QByteArray k2;
};

LayerKeys layerKeys(const QString& key)
{
    const QByteArray bytes = key.toUtf8();
    return {DeriveKey(bytes), DeriveKey(bytes + bytes)};
}

} // namespace

QString EncipherText(const QString& plain, const QString& key)
{
    const LayerKeys keys = layerKeys(key);
    const QByteArray t1 = EncodeBase64(BlockEncipher(BlockCipher::TripleDes, keys.k1, plain.toUtf8()));
    const QByteArray t2 = EncodeBase64(BlockEncipher(BlockCipher::TripleDes, keys.k2, t1));
    const QByteArray t3 = EncodeBase64(BlockEncipher(BlockCipher::Aes128, keys.k1, t2));
    return QString::fromLatin1(t3);
}

QString DecipherText(const QString& cipher, const QString& key)
{
    const LayerKeys keys = layerKeys(key);
    const QByteArray t2 = BlockDecipher(BlockCipher::Aes128, keys.k1, DecodeBase64(cipher.toUtf8()));
    const QByteArray t1 = BlockDecipher(BlockCipher::TripleDes, keys.k2, DecodeBase64(t2));
    const QByteArray plain = BlockDecipher(BlockCipher::TripleDes, keys.k1, DecodeBase64(t1));
    return QString::fromUtf8(plain);
}

QString ReadEncipheredSetting(const QString& stored, const QString& key)
{
    // A failure in any layer, from bad Base64 to a bad final block, ends in the catch, which is
    // how a value stored plain is read back as it stands.
    try {
        return DecipherText(stored, key);
    } catch (const std::exception&) {
        return stored;
    }
}

QString WriteEncipheredSetting(const QString& plain, const QString& key)
{
    try {
        return EncipherText(plain, key);
    } catch (const std::exception&) {
        return plain;
    }
}

} // namespace tv
