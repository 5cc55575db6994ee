/*
 * Reads and writes list files in two layers: each line is enciphered by itself and closed with
 * ';', then the joined text is enciphered once more as a whole. Reading undoes the outer layer,
 * splits at ';' and deciphers the items.
 */
#include "crypto/StoredTextCipher.h"

#include <QFile>
#include <QFileInfo>

namespace tv {

ListFileResult DecipherListFile(const QString& fileName, const QString& key, QStringList& lines)
{
    if (!QFileInfo(fileName).isFile())
        return {false, QStringLiteral("File is missing!")};

    lines.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw CipherError(QStringLiteral("Cannot open file \"%1\"").arg(fileName));
    const QByteArray text = BlockDecipher(BlockCipher::TripleDes, DeriveKey(key.toUtf8()), file.readAll());
    if (text.isEmpty())
        return {false, QStringLiteral("Stream is empty!")};

    QList<QByteArray> items = text.split(';');
    // The closing ';' makes "a;b;" split into "a", "b" and an empty tail, which is no item.
    if (items.last().isEmpty())
        items.removeLast();
    if (items.isEmpty())
        return {false, QStringLiteral("File is empty!")};

    // Collected aside, so that a CipherError from a later item leaves `lines` empty, not half
    // filled.
    QStringList plain;
    plain.reserve(items.size());
    for (const QByteArray& item : items)
        plain.append(DecipherText(QString::fromLatin1(item), key));
    lines = plain;
    return {true, QString()};
}

QByteArray EncipherListFile(const QStringList& lines, const QString& key)
{
    QByteArray joined;
    for (const QString& line : lines)
        joined += EncipherText(line, key).toLatin1() + ';';
    return BlockEncipher(BlockCipher::TripleDes, DeriveKey(key.toUtf8()), joined);
}

} // namespace tv
