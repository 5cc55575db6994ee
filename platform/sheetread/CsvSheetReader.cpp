#include "CsvSheetReader.h"

#include "WorkbookReading.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace tv {

namespace {

QStringList sheetNamesOf(const QString& fileName)
{
    QStringList names{QStringLiteral("Sheet1")};
    const QString base = QFileInfo(fileName).completeBaseName();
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
    const qsizetype index = FindSpreadsheetSheet(names, sheet);
    if (index < 0)
        return FailWith(errorText, MissingSheetText(fileName, sheet));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return FailWith(errorText,
                        QStringLiteral("The workbook \"%1\" cannot be read: %2").arg(fileName, file.errorString()));
    // Read one byte more than a sheet may hold, so a longer file (or a device
    // without a size) is refused rather than read whole.
    const QByteArray bytes = file.read(MaxSheetTextBytes + 1);
    if (bytes.size() > MaxSheetTextBytes)
        return FailWith(errorText, SheetTooLargeText(fileName, names.at(index)));
    // UTF-8 (with or without its mark); a file that is not valid UTF-8 is
    // read as Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const auto rows = ParseCsvText(text, DetectCsvSeparator(text));
    if (!rows)
        return FailWith(errorText, SheetTooLargeText(fileName, names.at(index)));
    for (const QStringList& cells : *rows) {
        SheetRow row;
        for (qsizetype c = 0; c < cells.size(); ++c)
            if (!cells.at(c).isEmpty())
                row.insert(int(c), cells.at(c));
        if (!out.writeRow(row))
            return FailWith(errorText, WriteFailureText(out, fileName, names.at(index)));
    }
    return true;
}

} // namespace tv
