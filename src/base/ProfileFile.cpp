/*
 * Reads and edits a settings file as raw bytes, one line at a time. Each read loads the whole
 * file, walks it with forEachLine and parseLine and converts the bytes it finds to text; a file
 * that cannot be opened counts as empty there. A write uses lookUp to find the place of the key,
 * changes those bytes in memory and puts the result in place through QSaveFile. Reading and
 * writing therefore share one idea of what a section, a key and a duplicate are, and must be
 * changed together.
 */
#include "base/ProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tv {

namespace {

// Where one line lies in the file's bytes: [start, end) is its text without
// the line end, `next` the start of the following line.
struct LineRef {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QByteArray name;  // section or key name, trimmed
    QByteArray value; // key value, trimmed
};

ParsedLine parseLine(const QByteArray& data, const LineRef& ref)
{
    qsizetype from = ref.start;
    // A UTF-8 byte order mark would hide the '[' of a header on the first line, so it is skipped
    // for parsing. The LineRef still includes it, which keeps it in the file when a key is
    // written.
    if (from == 0 && data.startsWith("\xEF\xBB\xBF"))
        from = qMin<qsizetype>(3, ref.end);
    QByteArrayView text(data.constData() + from, ref.end - from);
    text = text.trimmed();
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        // Text after the bracket is ignored, and without a closing bracket the rest of the line is
        // the name: "[Main] x" and "[Main" both give "Main".
        return {LineKind::Section, text.sliced(1, (close < 0 ? text.size() : close) - 1).trimmed().toByteArray(),
                QByteArray()};
    }
    if (text.startsWith(';'))
        return {};
    // The first '=' splits the line, so "Path=a=b" has the name "Path" and the value "a=b". A ';'
    // marks a comment only at the start of a line; inside a value it is kept.
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return {};
    const QByteArrayView name = text.first(eq).trimmed();
    if (name.isEmpty())
        return {};
    return {LineKind::Key, name.toByteArray(), text.sliced(eq + 1).trimmed().toByteArray()};
}

// Calls `visit(line, parsed)` for each line until it returns false.
template <typename Visit>
void forEachLine(const QByteArray& data, Visit visit)
{
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype newline = data.indexOf('\n', start);
        LineRef ref;
        ref.start = start;
        ref.next = newline < 0 ? data.size() : newline + 1;
        // The '\r' of a "\r\n" pair stays outside the text: for "A=1\r\n" at position 0, end is 3
        // and next is 5. Testing newline > start keeps an empty line from looking at the byte
        // before it. A last line without a line end has end equal to next, which writeString
        // relies on.
        ref.end = newline < 0 ? data.size() : (newline > start && data[newline - 1] == '\r' ? newline - 1 : newline);
        if (!visit(ref, parseLine(data, ref)))
            return;
        start = ref.next;
    }
}

// Names are compared without regard to the case of ASCII letters.
bool sameName(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The size test keeps a single quote character from counting as both the opening and the closing
// quote. The two ends must be the same kind of quote.
bool isQuoted(const QByteArray& value)
{
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

// A value in quotes is read without them, as Windows does.
QByteArray unquoted(const QByteArray& value)
{
    return isQuoted(value) ? value.mid(1, value.size() - 2) : value;
}

// A value that reading would change (blanks at its ends, or enclosed in quotes)
// is written inside one more pair of quotes, so it reads back unchanged.
QByteArray encodedValue(const QByteArray& value)
{
    // Reading trims outside the quotes and then removes one pair. A value that already has quotes,
    // such as "x", is stored as ""x"" and comes back as "x" with its own pair intact.
    if (value.trimmed() != value || isQuoted(value))
        return '"' + value + '"';
    return value;
}

// A line break inside a name or value would start a new line, which the next read would take as an
// entry of its own.
bool fitsOnOneLine(const QByteArray& text)
{
    return !text.contains('\n') && !text.contains('\r') && !text.contains('\0');
}

// What a key lookup finds in the first section of the given name.
struct KeyLookup {
    bool sectionFound = false;
    LineRef keyLine;
    bool keyFound = false;
    QByteArray value;
    // A new key goes right after this line, so it lands before the blank lines that separate the
    // section from the next one. Comment lines count as content.
    LineRef lastContentLine; // the header or the section's last non-blank line
};

// The first match wins for sections and for keys: the search ends at the key or at the next
// header, whatever its name. A repeated key or a second section of the same name is never reached.
KeyLookup lookUp(const QByteArray& data, const QByteArray& section, const QByteArray& key)
{
    KeyLookup found;
    bool inSection = false;
    forEachLine(data, [&](const LineRef& ref, const ParsedLine& line) {
        if (line.kind == LineKind::Section) {
            if (inSection)
                return false; // only the first section of that name counts
            inSection = sameName(line.name, section);
            if (inSection) {
                found.sectionFound = true;
                found.lastContentLine = ref;
            }
            return true;
        }
        if (!inSection)
            return true;
        if (line.kind == LineKind::Key && sameName(line.name, key)) {
            found.keyFound = true;
            found.keyLine = ref;
            found.value = line.value;
            return false;
        }
        if (!QByteArrayView(data.constData() + ref.start, ref.end - ref.start).trimmed().isEmpty())
            found.lastContentLine = ref;
        return true;
    });
    return found;
}

// The first line end decides for the whole file, so added lines match it. Data without a line end,
// such as a new file, gets "\n".
QByteArray lineEnding(const QByteArray& data)
{
    const qsizetype newline = data.indexOf('\n');
    return newline > 0 && data[newline - 1] == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

// Distinct names (first spelling kept) of the lines `pick` selects.
template <typename Pick>
QStringList distinctNames(const QByteArray& data, Pick pick)
{
    QList<QByteArray> seen;
    forEachLine(data, [&](const LineRef&, const ParsedLine& line) {
        // A negative choice ends the walk, 0 skips the line and a positive one takes its name.
        const int choice = pick(line);
        if (choice < 0)
            return false;
        if (choice > 0
            && std::none_of(seen.cbegin(), seen.cend(), [&](const QByteArray& s) { return sameName(s, line.name); }))
            seen.append(line.name);
        return true;
    });
    QStringList names;
    for (const QByteArray& name : seen)
        names.append(QString::fromUtf8(name));
    return names;
}

// parseLine trims the names it returns, so names from callers must be trimmed too or they would
// not compare equal.
QByteArray nameBytes(const QString& name)
{
    return name.toUtf8().trimmed();
}

} // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {}

bool ProfileFile::exists() const
{
    return QFileInfo(m_path).isFile();
}

namespace {

// Nothing means the file could not be opened, as opposed to an empty file. Readers treat the two
// alike, but writeString must tell them apart.
std::optional<QByteArray> readAllBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

std::optional<QString> ProfileFile::readValue(const QString& section, const QString& key) const
{
    const KeyLookup found = lookUp(readAllBytes(m_path).value_or(QByteArray()), nameBytes(section), nameBytes(key));
    if (!found.keyFound)
        return std::nullopt;
    return QString::fromUtf8(unquoted(found.value));
}

QString ProfileFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return readValue(section, key).value_or(defaultValue);
}

int ProfileFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const std::optional<QString> value = readValue(section, key);
    if (!value)
        return defaultValue;
    const QString text = value->trimmed();
    // One leading sign is allowed. An empty value or a sign alone has no digits and gives the
    // default.
    const qsizetype digitsFrom = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() <= digitsFrom)
        return defaultValue;
    // The digits are checked first so that "12 kg" or "0x10" gives the default. toInt then rejects
    // numbers outside the range of int, such as 3000000000.
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return defaultValue;
    }
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? number : defaultValue;
}

bool ProfileFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // A word such as "true" is not a number, so it yields the default and not necessarily true.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool ProfileFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QByteArray sectionName = nameBytes(section);
    const QByteArray keyName = nameBytes(key);
    const QByteArray valueBytes = value.toUtf8();
    // Each refused character would change how the line is parsed: ']' cuts a section name short,
    // '=' in a key moves the split, and a leading '[' or ';' turns the key into a header or a
    // comment.
    if (sectionName.isEmpty() || keyName.isEmpty() || !fitsOnOneLine(sectionName) || !fitsOnOneLine(keyName)
        || !fitsOnOneLine(valueBytes) || sectionName.contains(']') || keyName.contains('=') || keyName.startsWith('[')
        || keyName.startsWith(';')) {
        m_error = QStringLiteral("the name or value does not fit on one line");
        return false;
    }

    QByteArray data;
    // A missing file is no error: data stays empty and the section is added to it.
    if (QFileInfo::exists(m_path)) {
        std::optional<QByteArray> existing = readAllBytes(m_path);
        if (!existing) {
            m_error = QStringLiteral("the file cannot be read");
            return false; // never replace what could not be read
        }
        data = std::move(*existing);
    }

    const QByteArray eol = lineEnding(data);
    const QByteArray entry = keyName + '=' + encodedValue(valueBytes);
    const KeyLookup found = lookUp(data, sectionName, keyName);
    if (found.keyFound) {
        // Only this line changes; its name keeps its spelling and spacing.
        const qsizetype eq = data.indexOf('=', found.keyLine.start);
        // The range runs from behind the '=' to the end of the text, so the line end survives and
        // blanks after the sign do not: "Port = 80" set to 90 becomes "Port =90".
        data.replace(eq + 1, found.keyLine.end - eq - 1, encodedValue(valueBytes));
    } else if (found.sectionFound) {
        const LineRef& after = found.lastContentLine;
        if (after.next == after.end) // last line of the file, without a line end
            data.insert(after.end, eol + entry + eol);
        else
            data.insert(after.next, entry + eol);
    } else {
        // Without this line end the new header would be joined to the last line and not be
        // recognised.
        if (!data.isEmpty() && !data.endsWith('\n'))
            data += eol;
        data += '[' + sectionName + ']' + eol + entry + eol;
    }

    QSaveFile file(m_path);
    // QSaveFile collects the data in a temporary file, and only commit puts it in place of the old
    // one. A failed open or write leaves the existing settings as they were.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        m_error = file.errorString();
        file.cancelWriting();
        return false;
    }
    m_error.clear();
    return true;
}

bool ProfileFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool ProfileFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList ProfileFile::sectionNames() const
{
    return distinctNames(readAllBytes(m_path).value_or(QByteArray()),
                         [](const ParsedLine& line) { return line.kind == LineKind::Section ? 1 : 0; });
}

QStringList ProfileFile::keyNames(const QString& section) const
{
    const QByteArray wanted = nameBytes(section);
    bool inSection = false;
    bool done = false;
    return distinctNames(readAllBytes(m_path).value_or(QByteArray()), [&](const ParsedLine& line) {
        // The same rule as in lookUp: the header after the wanted section ends the walk, so keys
        // of a later section with that name are not listed.
        if (line.kind == LineKind::Section) {
            if (inSection)
                done = true;
            inSection = !done && sameName(line.name, wanted);
            return done ? -1 : 0;
        }
        return inSection && line.kind == LineKind::Key ? 1 : 0;
    });
}

} // namespace tv
