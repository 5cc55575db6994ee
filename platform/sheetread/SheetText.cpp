/*
 * Turns rows into CSV lines and text files into rows, and tells a workbook's format by its file
 * name. The functions share no state, but for reading they form a chain: DecodeTextFile gives the
 * text, DetectCsvSeparator looks at its first line, and ParseCsvText splits it with that
 * separator. In the other direction CsvLine joins values with commas, whatever separator they were
 * read with, and leaves the quoting to CsvField.
 */
#include "SheetText.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace tv {

std::optional<WorkbookFormat> WorkbookFormatOf(const QString& fileName)
{
    // Only the part after the last dot counts, in any case; the file's content isn't looked at.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return WorkbookFormat::Xls;
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm"))
        return WorkbookFormat::Xlsx;
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return WorkbookFormat::Csv;
    return std::nullopt;
}

QString CsvField(const QString& text)
{
    bool quote = false;
    for (QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvLine(const SheetRow& row)
{
    QString line;
    int fields = 0; // fields written so far
    for (auto cell = row.cbegin(); cell != row.cend(); ++cell) {
        // Also passes over negative columns, as fields starts at 0.
        if (cell.value().isEmpty() || cell.key() < fields)
            continue;
        // A first value in column 2 gets 2 commas before it and sets fields to 3; a next value in
        // column 5 gets 5 - 3 + 1 = 3.
        const int separators = fields == 0 ? cell.key() : cell.key() - fields + 1;
        line += QString(separators, QLatin1Char(','));
        line += CsvField(cell.value());
        fields = cell.key() + 1;
    }
    // A row without values gives an empty string with no line end, so it leaves no blank line.
    return fields == 0 ? line : line + QLatin1Char('\n');
}

QString SheetTextFromUtf8(const QByteArray& bytes)
{
    // The flag keeps a leading byte order mark as a character of the text, where the decoder would
    // otherwise drop it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

TextBom DetectTextBom(const QByteArray& head, int* length)
{
    TextBom bom = TextBom::None;
    int size = 0;
    if (head.startsWith("\xEF\xBB\xBF")) {
        bom = TextBom::Utf8;
        size = 3;
    } else if (head.startsWith("\xFF\xFE")) {
        bom = TextBom::Utf16LE;
        size = 2;
    } else if (head.startsWith("\xFE\xFF")) {
        bom = TextBom::Utf16BE;
        size = 2;
    }
    if (length)
        *length = size;
    return bom;
}

QString FromWindows1252(const QByteArray& bytes)
{
    // Only the bytes 0x80 to 0x9F need a table; the others have the same number as their Unicode
    // character.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : char16_t(byte));
    }
    return text;
}

QString DecodeTextFile(const QByteArray& bytes)
{
    int bomLength = 0;
    switch (DetectTextBom(bytes, &bomLength)) {
    case TextBom::Utf8: return QString::fromUtf8(bytes.mid(bomLength));
    case TextBom::Utf16LE: return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(bomLength));
    case TextBom::Utf16BE: return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(bomLength));
    case TextBom::None: break;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for more input. The decoding runs when the result becomes a QString, so hasError must be
    // asked after that. One bad sequence has the whole file read again as Windows-1252.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? FromWindows1252(bytes) : text;
}

QChar DetectCsvSeparator(const QString& text)
{
    int commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    // Only the first line is counted, but line breaks inside quotes don't end it. A doubled quote
    // flips the state twice and so changes nothing.
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
        else if (!quoted && c == QLatin1Char('\t'))
            ++tabs;
    }
    // A semicolon wins a tie with tabs, and a comma wins any tie, including a line with no
    // separators.
    if (semicolons > commas && semicolons >= tabs)
        return QLatin1Char(';');
    if (tabs > commas)
        return QLatin1Char('\t');
    return QLatin1Char(',');
}

std::optional<SheetRows> ParseCsvText(const QString& text, QChar separator, qint64 maxFields, CsvParseError* error)
{
    if (error)
        *error = CsvParseError();
    SheetRows rows;
    QStringList row;
    QString field;
    qint64 fields = 0;
    qint64 line = 1;
    qint64 quoteLine = 0;
    bool quoted = false;
    bool rowStarted = false;
    const auto tooMany = [&]() -> std::optional<SheetRows> {
        if (error)
            error->kind = CsvParseError::TooManyFields;
        return std::nullopt;
    };
    // The limit is inclusive: exactly maxFields fields pass, and one more fails.
    const auto endField = [&]() -> bool {
        row << field;
        field.clear();
        return ++fields <= maxFields;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Keeps line numbers right for a later unclosed quote. A \r\n pair is counted once, at
            // its \n.
            if (c == QLatin1Char('\n')
                || (c == QLatin1Char('\r') && (i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('\n'))))
                ++line;
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote may open in the middle of a field: ab"c,d" becomes the single field abc,d.
        if (c == QLatin1Char('"')) {
            quoted = true;
            quoteLine = line;
            rowStarted = true;
        } else if (c == separator) {
            if (!endField())
                return tooMany();
            rowStarted = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++line;
            // A blank line still ends a field, so it becomes a row with one empty field.
            if (!endField())
                return tooMany();
            rows << row;
            row.clear();
            rowStarted = false;
        } else {
            field += c;
            rowStarted = true;
        }
    }
    if (quoted) {
        if (error)
            *error = CsvParseError{CsvParseError::UnclosedQuote, quoteLine};
        return std::nullopt;
    }
    // Adds a last line that has no line break, while text ending in one gets no extra row.
    // rowStarted is needed for a last line such as "" or a, where the current field is empty but
    // the row exists.
    if (rowStarted || !field.isEmpty()) {
        if (!endField())
            return tooMany();
        rows << row;
    }
    return rows;
}

} // namespace tv
