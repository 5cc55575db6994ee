/*
 * Makes keys from text and enciphers or deciphers byte strings in whole blocks through OpenSSL.
 * BlockEncipher fills up the last block and stores in its final byte how many data bytes that
 * block holds; BlockDecipher uses this count to restore the length. Both pass their blocks to
 * runBlocks, and failures are thrown as CipherError.
 */
#include "crypto/StoredTextCipher.h"

#include <memory>
#include <openssl/evp.h>

namespace tv {

namespace {

// Lets the smart pointer free the context on every way out of runBlocks, including the throws.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

int blockSize(BlockCipher cipher)
{
    return cipher == BlockCipher::TripleDes ? 8 : 16;
}

// Two-key Triple DES (EDE: encrypt K1, decrypt K2, encrypt K1) takes the
// 16 key bytes K1 || K2; AES-128 takes them as they are. Both in ECB mode.
const EVP_CIPHER* evpCipher(BlockCipher cipher)
{
    return cipher == BlockCipher::TripleDes ? EVP_des_ede_ecb() : EVP_aes_128_ecb();
}

// Runs whole blocks through the cipher, without any padding of its own.
QByteArray runBlocks(BlockCipher cipher, const QByteArray& key, const char* data, qsizetype size, bool encrypt)
{
    // OpenSSL gets only a pointer to the key and reads 16 bytes for either cipher, so a shorter
    // key would be read past its end.
    if (key.size() != 16)
        throw CipherError(QStringLiteral("Invalid key length"));
    CipherContext ctx(EVP_CIPHER_CTX_new());
    const EVP_CIPHER* evp = evpCipher(cipher);
    // The library's padding is switched off because the callers supply their own; left on,
    // enciphering would add one more block.
    if (!ctx || !evp
        || EVP_CipherInit_ex(ctx.get(), evp, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), nullptr,
                             encrypt ? 1 : 0)
               != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        throw CipherError(QStringLiteral("Block cipher not available"));

    // Whole blocks in chunks, so the length always fits the library's int.
    constexpr qsizetype chunk = qsizetype(1) << 20;
    // The spare block leaves room for what EVP_CipherUpdate may write beyond its input length; the
    // final resize cuts the unused part. The chunk size is a multiple of both block sizes, so no
    // chunk splits a block.
    QByteArray out(size + blockSize(cipher), Qt::Uninitialized);
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    const auto* source = reinterpret_cast<const unsigned char*>(data);
    qsizetype done = 0;
    qsizetype produced = 0;
    while (done < size) {
        const int part = int(qMin(chunk, size - done));
        int written = 0;
        if (EVP_CipherUpdate(ctx.get(), target + produced, &written, source + done, part) != 1)
            throw CipherError(QStringLiteral("Block cipher failed"));
        done += part;
        produced += written;
    }
    int last = 0;
    if (EVP_CipherFinal_ex(ctx.get(), target + produced, &last) != 1)
        throw CipherError(QStringLiteral("Block cipher failed"));
    out.resize(produced + last);
    return out;
}

} // namespace

// An MD5 digest has 16 bytes, exactly the key length runBlocks demands.
QByteArray DeriveKey(const QByteArray& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.constData(), size_t(text.size()), digest, &length, EVP_md5(), nullptr) != 1)
        throw CipherError(QStringLiteral("Digest not available"));
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

QByteArray BlockEncipher(BlockCipher cipher, const QByteArray& key, const QByteArray& input)
{
    const int b = blockSize(cipher);
    const qsizetype full = input.size() / b * b;
    const int rest = int(input.size() - full);

    // With 8-byte blocks, 10 bytes of input give full 8 and rest 2, so 5 zeros and a byte of value
    // 2 follow, 16 bytes in all. Input that already fills its blocks gets a whole extra block
    // ending in 0, so the count is always there.
    QByteArray plain = input.left(full);
    plain.append(input.constData() + full, rest);
    plain.append(QByteArray(b - 1 - rest, '\0'));
    plain.append(char(rest));
    return runBlocks(cipher, key, plain.constData(), plain.size(), true);
}

QByteArray BlockDecipher(BlockCipher cipher, const QByteArray& key, const QByteArray& input)
{
    const int b = blockSize(cipher);
    const qsizetype blocks = input.size() / b;
    // Even empty input is enciphered to one block, so anything shorter cannot come from
    // BlockEncipher.
    if (blocks == 0)
        throw CipherError(QStringLiteral("Invalid file format"));

    QByteArray plain = runBlocks(cipher, key, input.constData(), blocks * b, false);
    const int count = quint8(plain.back());
    // The stored count is at most b - 1, because a full block is never counted as the rest.
    if (count > b - 1)
        throw CipherError(QStringLiteral("Invalid file format"));
    // Drops the filling and the count: two 8-byte blocks with count 2 leave 8 + 2 = 10 bytes.
    plain.resize((blocks - 1) * b + count);
    return plain;
}

} // namespace tv
