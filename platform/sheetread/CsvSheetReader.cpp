/*
 * Presents a delimited text file as a workbook with one sheet and copies its values to a
 * SheetCsvWriter. ReadCsvSheet checks the wanted name against the list that ReadCsvSheetNames
 * gives, reads the bytes up to a limit, decodes them, detects the separator and parses everything
 * before the first row is written. An unclosed quote therefore leaves no output, while a failed
 * write may leave earlier rows behind.
 */
#include "CsvSheetReader.h"

#include "WorkbookReading.h"

#include <QFile>
#include <QFileInfo>

namespace tv {

namespace {

QStringList sheetNamesOf(const QString& fileName)
{
    QStringList names{QStringLiteral("Sheet1")};
    const QString base = QFileInfo(fileName).completeBaseName();
    // budget.csv answers to "Sheet1" and "budget", but sheet1.csv gets a single name, so the list
    // has no duplicate.
    if (base.compare(names.front(), Qt::CaseInsensitive) != 0)
        names << base;
    return names;
}

} // namespace

bool ReadCsvSheetNames(const QString& fileName, QStringList* names, QString* errorText)
{
    QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable())
        return FailWith(errorText, MissingWorkbookText(fileName));
    *names = sheetNamesOf(fileName);
    return true;
}

bool ReadCsvSheet(const QString& fileName, const QString& sheet, SheetCsvWriter& out, QString* errorText)
{
    QStringList names;
    if (!ReadCsvSheetNames(fileName, &names, errorText))
        return false;
    // The index serves only the check and the messages, since both names stand for the same text.
    const qsizetype index = FindSpreadsheetSheet(names, sheet);
    if (index < 0)
        return FailWith(errorText, MissingSheetText(fileName, sheet));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return FailWith(errorText,
                        QStringLiteral("The workbook \"%1\" cannot be read: %2").arg(fileName, file.errorString()));
    // Read in steps up to one byte more than a sheet may hold, so a longer
    // file (or a device without a size) is refused rather than read whole,
    // and a small file takes no more memory than its size.
    QByteArray bytes;
    while (bytes.size() <= MaxSheetTextBytes) {
        // The loop's condition keeps the requested size at 1 or more, so an empty step means the
        // end or an error; file.error() below tells them apart.
        const QByteArray step = file.read(qMin<qint64>(1 << 20, MaxSheetTextBytes + 1 - bytes.size()));
        if (step.isEmpty())
            break;
        bytes += step;
    }
    if (file.error() != QFileDevice::NoError)
        return FailWith(errorText,
                        QStringLiteral("The workbook \"%1\" cannot be read: %2").arg(fileName, file.errorString()));
    if (bytes.size() > MaxSheetTextBytes)
        return FailWith(errorText, SheetTooLargeText(fileName, names.at(index)));
    const QString text = DecodeTextFile(bytes);
    CsvParseError parseError;
    const auto rows = ParseCsvText(text, DetectCsvSeparator(text), MaxSheetFields, &parseError);
    if (!rows && parseError.kind == CsvParseError::UnclosedQuote)
        return FailWith(errorText, QStringLiteral("The file \"%1\" has a quote (\") on line %2 that is never closed; "
                                                  "close it, or remove it, and load the file again.")
                                       .arg(fileName)
                                       .arg(parseError.line));
    if (!rows)
        return FailWith(errorText, SheetTooLargeText(fileName, names.at(index)));
    for (const QStringList& cells : *rows) {
        SheetRow row;
        // The position in the line becomes the column: a,,b gives columns 0 and 2, and the empty
        // field is left out.
        for (qsizetype c = 0; c < cells.size(); ++c)
            if (!cells.at(c).isEmpty())
                row.insert(int(c), cells.at(c));
        if (!out.writeRow(row))
            return FailWith(errorText, WriteFailureText(out, fileName, names.at(index)));
    }
    return true;
}

} // namespace tv
