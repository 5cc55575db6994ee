#include "templates/CsvSheetReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace tv {

namespace {

constexpr qint64 kMaxCsvSize = 256ll * 1024 * 1024;

bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

QChar separatorOf(const QString& text)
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

QStringList sheetNamesOf(const QString& fileName)
{
    QStringList names{QStringLiteral("Sheet1")};
    const QString base = QFileInfo(fileName).completeBaseName();
    if (base.compare(names.front(), Qt::CaseInsensitive) != 0)
        names << base;
    return names;
}

} // namespace

SheetRows ParseCsvText(const QString& text)
{
    const QChar separator = separatorOf(text);
    SheetRows rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool rowStarted = false;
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
            row << field;
            field.clear();
            rowStarted = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            row << field;
            rows << row;
            row.clear();
            field.clear();
            rowStarted = false;
        } else {
            field += c;
            rowStarted = true;
        }
    }
    if (rowStarted || !field.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

bool ReadCsvSheetNames(const QString& fileName, QStringList* names, QString* errorText)
{
    QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable())
        return fail(errorText, QStringLiteral("The workbook \"%1\" does not exist or cannot be read.").arg(fileName));
    *names = sheetNamesOf(fileName);
    return true;
}

bool ReadCsvSheet(const QString& fileName, const QString& sheet, SheetRows* rows, QString* errorText)
{
    QStringList names;
    if (!ReadCsvSheetNames(fileName, &names, errorText))
        return false;
    if (FindSpreadsheetSheet(names, sheet) < 0)
        return fail(errorText, MissingSheetText(fileName, sheet));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(errorText,
                    QStringLiteral("The workbook \"%1\" cannot be read: %2").arg(fileName, file.errorString()));
    if (file.size() > kMaxCsvSize)
        return fail(errorText, QStringLiteral("The workbook \"%1\" is too large to be read.").arg(fileName));
    const QByteArray bytes = file.readAll();
    // UTF-8 (with or without its mark); a file that is not valid UTF-8 is
    // read as Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    *rows = ParseCsvText(text);
    return true;
}

} // namespace tv
