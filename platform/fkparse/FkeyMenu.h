#pragma once
// A function-key menu as the terminal shows it: keys F1..F12, each with a title and its items.

#include <QList>
#include <QString>

namespace tv {

struct FkeyItem {
    quint32 code = 0; // the number the terminal records with a punch
    QString text;     // what the display shows for the item
    int line = 0;     // line of the menu file it came from, 0 when not from a file

    bool operator==(const FkeyItem& o) const { return code == o.code && text == o.text; }
};

struct FkeyKey {
    int number = 0; // 1 for F1 … 12 for F12
    QString title;
    QList<FkeyItem> items;
    int line = 0;

    bool operator==(const FkeyKey& o) const { return number == o.number && title == o.title && items == o.items; }
};

struct FkeyMenu {
    QList<FkeyKey> keys;

    int itemCount() const
    {
        int n = 0;
        for (const FkeyKey& k : keys)
            n += int(k.items.size());
        return n;
    }
    bool operator==(const FkeyMenu& o) const { return keys == o.keys; }
};

// What the terminal's 4096-byte function-key block can hold (docs/fkey-menu-format.md).
namespace fkey {
inline constexpr int BlockSize = 4096;
inline constexpr int HeaderOffset = 22;
inline constexpr int DataOffset = 28;
inline constexpr int KeyRecordSize = 18;
inline constexpr int ItemRecordSize = 20;
inline constexpr int TextSize = 16;
inline constexpr int MaxKeyNumber = 12;
inline constexpr int MaxItemsPerKey = 99;
inline constexpr quint32 MaxCode = 999999;
inline constexpr int MaxCodeDigits = 6;

// Bytes a menu with these counts takes from the start of the block.
inline constexpr int bytesNeeded(int keys, int items)
{
    return DataOffset + keys * KeyRecordSize + items * ItemRecordSize;
}

// A text the display can show: 1 to 16 printable ASCII characters, no blank at either end.
inline bool isDisplayText(const QString& text)
{
    if (text.isEmpty() || text.size() > TextSize)
        return false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return text.front() != QLatin1Char(' ') && text.back() != QLatin1Char(' ');
}
} // namespace fkey

} // namespace tv
