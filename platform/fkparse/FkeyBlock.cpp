/*
 * Lays a menu out as reserved FF bytes, three little-endian 16-bit offsets at byte 22, key records
 * from byte 28, item records right behind them, and FF up to the end. encode runs check first, so
 * the writing code can rely on the counts, codes and texts fitting their fields. decode proves the
 * offsets before using them as positions and passes the menu it read through the same check. No
 * state is kept between calls.
 */
#include "FkeyBlock.h"

#include <QSet>

#include <algorithm>

namespace tv {

namespace {

// Returns false so that a check can report and leave in one statement; a null error just drops the
// text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

quint16 read16(const QByteArray& b, int at)
{
    // The quint8 casts keep a byte such as 0xFF from being widened as a negative char, which would
    // set the high bits of the result.
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

void write16(QByteArray& b, int at, int value)
{
    b[at] = char(value & 0xFF);
    b[at + 1] = char((value >> 8) & 0xFF);
}

void write32(QByteArray& b, int at, quint32 value)
{
    // Low byte first: code 1000 (0x3E8) is stored as E8 03 00 00.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((value >> (8 * i)) & 0xFF);
}

quint32 read32(const QByteArray& b, int at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

void writeText(QByteArray& b, int at, const QString& text)
{
    const QByteArray latin = text.toLatin1();
    for (int i = 0; i < fkey::TextSize; ++i)
        b[at + i] = i < latin.size() ? latin[i] : ' ';
}

// The blank-padded text field at `at`, trailing blanks removed; null when a byte is not printable ASCII.
QString readText(const QByteArray& b, int at)
{
    QByteArray raw = b.mid(at, fkey::TextSize);
    for (char c : raw) {
        // The null text returned here, like the empty one from an all-blank field, fails
        // isDisplayText in check, so decode needs no test of its own.
        if (quint8(c) < 0x20 || quint8(c) > 0x7E)
            return {};
    }
    while (!raw.isEmpty() && raw.back() == ' ')
        raw.chop(1);
    return QString::fromLatin1(raw);
}

} // namespace

QByteArray FkeyBlock::clearBlock()
{
    QByteArray b(fkey::BlockSize, char(0xFF));
    // All three offsets point at byte 28, so both tables are empty; decode accepts this as a menu
    // without keys.
    for (int i = 0; i < 3; ++i)
        write16(b, fkey::HeaderOffset + 2 * i, fkey::DataOffset);
    return b;
}

bool FkeyBlock::check(const FkeyMenu& menu, QString* error)
{
    QSet<int> numbers;
    for (const FkeyKey& key : menu.keys) {
        const QString name = QStringLiteral("F%1").arg(key.number);
        if (key.number < 1 || key.number > fkey::MaxKeyNumber)
            return fail(error,
                        QStringLiteral("function key %1 is not one of F1 to F%2").arg(name).arg(fkey::MaxKeyNumber));
        if (numbers.contains(key.number))
            return fail(error, QStringLiteral("%1 appears more than once").arg(name));
        numbers.insert(key.number);
        if (!fkey::isDisplayText(key.title))
            return fail(error, QStringLiteral("%1 has no valid title").arg(name));
        if (key.items.isEmpty() || key.items.size() > fkey::MaxItemsPerKey)
            return fail(error, QStringLiteral("%1 has %2 items; 1 to %3 are allowed")
                                   .arg(name)
                                   .arg(key.items.size())
                                   .arg(fkey::MaxItemsPerKey));
        // The set starts afresh for each key: a code must be unique within its key, but F1 and F2
        // may both use code 10.
        QSet<quint32> codes;
        for (const FkeyItem& item : key.items) {
            if (item.code > fkey::MaxCode)
                return fail(error,
                            QStringLiteral("%1 item code %2 is above %3").arg(name).arg(item.code).arg(fkey::MaxCode));
            if (codes.contains(item.code))
                return fail(error, QStringLiteral("%1 item code %2 appears more than once").arg(name).arg(item.code));
            codes.insert(item.code);
            if (!fkey::isDisplayText(item.text))
                return fail(error, QStringLiteral("%1 item %2 has no valid text").arg(name).arg(item.code));
        }
    }
    // The per-key limits alone do not keep a menu inside the block: two keys of 99 items need 28 +
    // 36 + 3960 = 4024 bytes, and a third such key goes over.
    const int needed = fkey::bytesNeeded(int(menu.keys.size()), menu.itemCount());
    if (needed > fkey::BlockSize)
        return fail(error,
                    QStringLiteral("the menu needs %1 bytes; the block holds %2").arg(needed).arg(fkey::BlockSize));
    return true;
}

QByteArray FkeyBlock::encode(const FkeyMenu& menu, QString* error)
{
    if (!check(menu, error))
        return {};
    // Sorted as a copy because the menu is const; decode refuses records that are not in rising
    // F-number order.
    QList<FkeyKey> keys = menu.keys;
    std::stable_sort(keys.begin(), keys.end(), [](const FkeyKey& a, const FkeyKey& b) { return a.number < b.number; });

    QByteArray b(fkey::BlockSize, char(0xFF));
    const int keyTable = fkey::DataOffset;
    // With 2 keys and 3 items the item table starts at 28 + 36 = 64 and the end offset is 64 + 60
    // = 124.
    const int itemTable = keyTable + int(keys.size()) * fkey::KeyRecordSize;
    const int end = itemTable + menu.itemCount() * fkey::ItemRecordSize;
    write16(b, fkey::HeaderOffset, keyTable);
    write16(b, fkey::HeaderOffset + 2, itemTable);
    write16(b, fkey::HeaderOffset + 4, end);

    // k steps once per key while i runs on across keys, so the items lie in key order. No record
    // stores where its items begin; decode finds them by adding up the item counts.
    int k = keyTable;
    int i = itemTable;
    for (const FkeyKey& key : keys) {
        b[k] = char(key.number);
        b[k + 1] = char(key.items.size());
        writeText(b, k + 2, key.title);
        k += fkey::KeyRecordSize;
        for (const FkeyItem& item : key.items) {
            write32(b, i, item.code);
            writeText(b, i + 4, item.text);
            i += fkey::ItemRecordSize;
        }
    }
    return b;
}

bool FkeyBlock::decode(const QByteArray& block, FkeyMenu* menu, QString* error)
{
    if (block.size() != fkey::BlockSize)
        return fail(error,
                    QStringLiteral("the block has %1 bytes instead of %2").arg(block.size()).arg(fkey::BlockSize));
    for (int at = 0; at < fkey::HeaderOffset; ++at) {
        if (quint8(block[at]) != 0xFF)
            return fail(error, QStringLiteral("byte %1 of the reserved area is not FF").arg(at));
    }
    const int keyTable = read16(block, fkey::HeaderOffset);
    const int itemTable = read16(block, fkey::HeaderOffset + 2);
    const int end = read16(block, fkey::HeaderOffset + 4);
    if (keyTable != fkey::DataOffset)
        return fail(error,
                    QStringLiteral("the key table starts at %1 instead of %2").arg(keyTable).arg(fkey::DataOffset));
    if (itemTable < keyTable || (itemTable - keyTable) % fkey::KeyRecordSize != 0)
        return fail(error, QStringLiteral("the item table offset %1 does not follow whole key records").arg(itemTable));
    // With end capped at the block size and the item table not above end, the record positions
    // computed below lie inside the block.
    if (end < itemTable || end > fkey::BlockSize || (end - itemTable) % fkey::ItemRecordSize != 0)
        return fail(error, QStringLiteral("the end offset %1 does not follow whole item records").arg(end));
    for (int at = end; at < fkey::BlockSize; ++at) {
        if (quint8(block[at]) != 0xFF)
            return fail(error, QStringLiteral("byte %1 after the menu data is not FF").arg(at));
    }

    const int keyCount = (itemTable - keyTable) / fkey::KeyRecordSize;
    const int itemCount = (end - itemTable) / fkey::ItemRecordSize;
    FkeyMenu read;
    int item = 0;
    int previous = 0;
    for (int k = 0; k < keyCount; ++k) {
        const int at = keyTable + k * fkey::KeyRecordSize;
        FkeyKey key;
        key.number = quint8(block[at]);
        const int items = quint8(block[at + 1]);
        // previous starts at 0, so this refuses number 0, duplicates and falling numbers at once;
        // numbers above 12 are left to check.
        if (key.number <= previous)
            return fail(error, QStringLiteral("key record %1 is out of F-number order").arg(k + 1));
        previous = key.number;
        // Compared with what is left of the item table, so the loop below cannot run past it.
        if (items > itemCount - item)
            return fail(error, QStringLiteral("key record %1 claims more items than the item table holds").arg(k + 1));
        key.title = readText(block, at + 2);
        for (int n = 0; n < items; ++n, ++item) {
            const int it = itemTable + item * fkey::ItemRecordSize;
            key.items.append(FkeyItem{read32(block, it), readText(block, it + 4), 0});
        }
        read.keys.append(key);
    }
    if (item != itemCount)
        return fail(error, QStringLiteral("the item table holds %1 items that belong to no key").arg(itemCount - item));
    if (!check(read, error))
        return false;
    // Written last, so a refused block leaves the caller's menu as it was.
    if (menu)
        *menu = read;
    return true;
}

} // namespace tv
