/*
 * Reads the menu text line by line and stops at the first fault. parse cuts the lines and numbers
 * them from 1; Reader sorts each into blank, comment, key or item and appends to the menu, with
 * items going to the key opened last. Some rules can be judged only later, such as a key needing
 * at least one item, so finish must be called after the last line. The caller's menu is filled in
 * only when all of this succeeded.
 */
#include "FkeyMenuParser.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

namespace tv {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmed(const QByteArray& s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

// Holds references to the menu and the error that parse owns, so both must outlive it. After a
// false result the menu may be half built and is not to be used.
class Reader {
public:
    explicit Reader(FkeyMenu& menu, FkeyMenuError& error) : m_menu(menu), m_error(error) {}

    bool line(int number, QByteArray raw)
    {
        m_line = number;
        // Files with CRLF line ends leave the CR here, since parse cuts at the LF; a CR elsewhere
        // in a key or item line is refused as a control character.
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Tested before comments are skipped, so the limit holds for them too.
        if (raw.size() > FkeyMenuParser::MaxLineLength)
            return fail(QStringLiteral("the line is %1 characters long; at most %2 are allowed")
                            .arg(raw.size())
                            .arg(FkeyMenuParser::MaxLineLength));
        const QByteArray text = trimmed(raw);
        // Comments leave before the character scan and may therefore hold non-ASCII bytes.
        if (text.isEmpty() || text.startsWith('#') || text.startsWith(';'))
            return true;
        // Scans the untrimmed line so that the column counts from its real start: byte 0xE4 at
        // index 4 is reported in column 5.
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const auto c = quint8(raw[i]);
            if ((c < 0x20 && c != '\t') || c > 0x7E)
                return fail(
                    QStringLiteral("unsupported character (byte %1) in column %2; the terminal shows plain ASCII only")
                        .arg(QStringLiteral("0x")
                             + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0')))
                        .arg(i + 1));
        }
        if (text.startsWith('['))
            return keyLine(text);
        return itemLine(text);
    }

    bool finish(int lastLine)
    {
        m_line = std::max(lastLine, 1);
        if (m_menu.keys.isEmpty())
            return fail(
                QStringLiteral("the menu defines no function key; start it with a line such as \"[F1] Department\""));
        // Earlier keys were tested when the next key line came; the last one has no such line.
        return keyHasItems();
    }

private:
    bool fail(const QString& message, int line = 0)
    {
        // 0 means the current line; keyHasItems passes the key's own line, because the gap is
        // noticed only further down.
        m_error.line = line ? line : m_line;
        m_error.message = message;
        return false;
    }

    bool keyHasItems()
    {
        if (!m_menu.keys.isEmpty() && m_menu.keys.back().items.isEmpty()) {
            const FkeyKey& k = m_menu.keys.back();
            return fail(QStringLiteral("F%1 has no items").arg(k.number), k.line);
        }
        return true;
    }

    bool checkText(const QString& what, const QString& text)
    {
        // The line scan lets tabs through as separators, so one inside a title or text has to be
        // caught here.
        if (text.contains(QLatin1Char('\t')))
            return fail(QStringLiteral("%1 contains a tab; use blanks").arg(what));
        if (text.size() > fkey::TextSize)
            return fail(QStringLiteral("%1 \"%2\" is %3 characters long; at most %4 fit on the display")
                            .arg(what, text)
                            .arg(text.size())
                            .arg(fkey::TextSize));
        return true;
    }

    bool checkFits()
    {
        // Called after each append, so the fault falls on the line that crosses the limit. With
        // three keys 200 items fit (4082 bytes) and the 201st needs 4102.
        const int needed = fkey::bytesNeeded(int(m_menu.keys.size()), m_menu.itemCount());
        if (needed > fkey::BlockSize)
            return fail(QStringLiteral("the menu no longer fits in the terminal's %1-byte block (it needs %2 bytes)")
                            .arg(fkey::BlockSize)
                            .arg(needed));
        return true;
    }

    bool keyLine(const QByteArray& text)
    {
        static const QRegularExpression pattern(QStringLiteral("^\\[[ \\t]*[Ff]([0-9]+)[ \\t]*\\](.*)$"));
        const auto m = pattern.match(QString::fromLatin1(text));
        if (!m.hasMatch())
            return fail(QStringLiteral("expected a function key line such as \"[F1] Department\""));
        // A new key line closes the key before it, so that key is judged first.
        if (!keyHasItems())
            return false;
        const QString digits = m.captured(1);
        // More than two digits count as 0 and fail the range test, which also keeps a long number
        // from reaching toInt. "F01" is thus F1, while "F001" is refused.
        const int number = digits.size() <= 2 ? digits.toInt() : 0;
        if (number < 1 || number > fkey::MaxKeyNumber)
            return fail(QStringLiteral("function key F%1 is not one of F1 to F%2").arg(digits).arg(fkey::MaxKeyNumber));
        for (const FkeyKey& k : m_menu.keys) {
            if (k.number == number)
                return fail(QStringLiteral("F%1 is already defined on line %2").arg(number).arg(k.line));
        }
        FkeyKey key;
        key.number = number;
        key.line = m_line;
        // The line scan has left plain ASCII, so the way through QString and back to bytes loses
        // nothing.
        key.title = QString::fromLatin1(trimmed(m.captured(2).toLatin1()));
        if (key.title.isEmpty())
            return fail(QStringLiteral("F%1 has no title").arg(number));
        if (!checkText(QStringLiteral("the title"), key.title))
            return false;
        m_menu.keys.append(key);
        return checkFits();
    }

    bool itemLine(const QByteArray& text)
    {
        if (m_menu.keys.isEmpty())
            return fail(QStringLiteral(
                "an item comes before the first function key; start the menu with a line such as \"[F1] Department\""));
        // The reference stays valid because no key is appended while an item line is handled.
        FkeyKey& key = m_menu.keys.back();
        // The code ends at the first blank or tab: "1001 Cutting table" splits at index 4, and the
        // text is the rest with its outer blanks removed.
        qsizetype split = 0;
        while (split < text.size() && !isBlank(text[split]))
            ++split;
        const QString code = QString::fromLatin1(text.left(split));
        const QString itemText = QString::fromLatin1(trimmed(text.mid(split)));
        // At most six digits, so the value cannot exceed MaxCode or overflow toUInt.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,%1}$").arg(fkey::MaxCodeDigits));
        if (!digits.match(code).hasMatch())
            return fail(QStringLiteral("item code \"%1\" is not a number of 1 to %2 digits")
                            .arg(code)
                            .arg(fkey::MaxCodeDigits));
        FkeyItem item;
        item.code = code.toUInt();
        item.text = itemText;
        item.line = m_line;
        if (item.text.isEmpty())
            return fail(QStringLiteral("item %1 has no text").arg(code));
        if (!checkText(QStringLiteral("the item text"), item.text))
            return false;
        // Compares values, not spellings: "007" and "7" are the same code.
        for (const FkeyItem& other : key.items) {
            if (other.code == item.code)
                return fail(QStringLiteral("item code %1 is already used in F%2 on line %3")
                                .arg(item.code)
                                .arg(key.number)
                                .arg(other.line));
        }
        if (key.items.size() >= fkey::MaxItemsPerKey)
            return fail(QStringLiteral("F%1 has more than %2 items").arg(key.number).arg(fkey::MaxItemsPerKey));
        key.items.append(item);
        return checkFits();
    }

    FkeyMenu& m_menu;
    FkeyMenuError& m_error;
    int m_line = 0;
};

} // namespace

bool FkeyMenuParser::parse(const QByteArray& text, FkeyMenu* menu, FkeyMenuError* error)
{
    FkeyMenu result;
    FkeyMenuError fault;
    Reader reader(result, fault);
    QByteArray body = text;
    // A UTF-8 byte order mark would otherwise be refused as non-ASCII or hide the '[' or '#' that
    // opens the first line.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    int number = 0;
    qsizetype from = 0;
    bool ok = true;
    while (ok && from < body.size()) {
        qsizetype to = body.indexOf('\n', from);
        if (to < 0)
            to = body.size();
        ok = reader.line(++number, body.mid(from, to - from));
        // Skips the line end. After a final LF this equals the size, so no extra empty line is
        // counted; for a last line without LF it goes one past and ends the loop as well.
        from = to + 1;
    }
    if (ok)
        ok = reader.finish(number);
    if (!ok) {
        if (error)
            *error = fault;
        return false;
    }
    if (menu)
        *menu = result;
    return true;
}

} // namespace tv
