/*
 * Encodes through Qt and decodes with its own reader, which turns each group of four characters
 * into one to three bytes and throws CipherError for characters out of range or an incomplete
 * group.
 */
#include "crypto/StoredTextCipher.h"

namespace tv {

namespace {

// Value of a character of the Base64 alphabet; the other characters between
// '+' and 'z' (including '=') count as 0.
int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 0;
}

} // namespace

QByteArray EncodeBase64(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64Encoding);
}

QByteArray DecodeBase64(const QByteArray& text)
{
    for (char c : text) {
        if (c < '+' || c > 'z')
            throw CipherError(QStringLiteral("Invalid Base64 Character"));
    }
    if (text.size() % 4 != 0)
        throw CipherError(QStringLiteral("Invalid file format"));

    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    for (qsizetype i = 0; i < text.size(); i += 4) {
        // Four 6-bit values make 24 bits, taken out as bytes from the top. "TWE=" has the values
        // 19, 22, 4 and 0, which give "M" and "a"; the '=' then stops the third byte. Padding is
        // honoured in every group, not just the last.
        const quint32 group = (quint32(sextet(text[i])) << 18) | (quint32(sextet(text[i + 1])) << 12)
                              | (quint32(sextet(text[i + 2])) << 6) | quint32(sextet(text[i + 3]));
        out.append(char(group >> 16));
        if (text[i + 2] == '=')
            continue;
        out.append(char((group >> 8) & 0xFF));
        if (text[i + 3] == '=')
            continue;
        out.append(char(group & 0xFF));
    }
    return out;
}

} // namespace tv
