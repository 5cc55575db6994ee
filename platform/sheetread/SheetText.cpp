#include "SheetText.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace tv {

std::optional<WorkbookFormat> WorkbookFormatOf(const QString& fileName)
{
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
        if (cell.value().isEmpty() || cell.key() < fields)
            continue;
        const int separators = fields == 0 ? cell.key() : cell.key() - fields + 1;
        line += QString(separators, QLatin1Char(','));
        line += CsvField(cell.value());
        fields = cell.key() + 1;
    }
    return fields == 0 ? line : line + QLatin1Char('\n');
}

QString SheetTextFromUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QChar DetectCsvSeparator(const QString& text)
{
    int commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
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
    if (semicolons > commas && semicolons >= tabs)
        return QLatin1Char(';');
    if (tabs > commas)
        return QLatin1Char('\t');
    return QLatin1Char(',');
}

std::optional<SheetRows> ParseCsvText(const QString& text, QChar separator, qint64 maxFields)
{
    SheetRows rows;
    QStringList row;
    QString field;
    qint64 fields = 0;
    bool quoted = false;
    bool rowStarted = false;
    const auto endField = [&]() -> bool {
        row << field;
        field.clear();
        return ++fields <= maxFields;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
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
        if (c == QLatin1Char('"')) {
            quoted = true;
            rowStarted = true;
        } else if (c == separator) {
            if (!endField())
                return std::nullopt;
            rowStarted = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            if (!endField())
                return std::nullopt;
            rows << row;
            row.clear();
            rowStarted = false;
        } else {
            field += c;
            rowStarted = true;
        }
    }
    if (rowStarted || !field.isEmpty()) {
        if (!endField())
            return std::nullopt;
        rows << row;
    }
    return rows;
}

} // namespace tv
