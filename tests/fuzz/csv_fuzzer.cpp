// CSV: any text splits into rows within the field limit, and what the
// workbook reader writes of any rows reads back as those rows.
#include "FuzzSupport.h"
#include "SheetCsvWriter.h"
#include "SheetText.h"

#include <QBuffer>

using namespace tv;
using tv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = SheetTextFromUtf8(bytes);
    const auto rows = ParseCsvText(text, DetectCsvSeparator(text), 4096);
    if (!rows)
        return 0;

    // The parsed cells, kept where they were, written and read back.
    QList<SheetRow> sheet;
    for (const QStringList& cells : *rows) {
        SheetRow row;
        for (qsizetype c = 0; c < cells.size(); ++c)
            if (!cells.at(c).isEmpty())
                row.insert(int(c), cells.at(c));
        if (!row.isEmpty())
            sheet << row;
    }
    QByteArray written;
    QBuffer device(&written);
    device.open(QIODevice::WriteOnly);
    SheetCsvWriter writer(&device);
    for (const SheetRow& row : sheet)
        require(writer.writeRow(row), "rows within the limits are written");
    const auto back = ParseCsvText(SheetTextFromUtf8(written), QLatin1Char(','));
    require(back && back->size() == sheet.size(), "as many rows read back as written", QString::fromUtf8(written));
    for (qsizetype r = 0; r < sheet.size(); ++r) {
        require(back->at(r).size() == sheet.at(r).lastKey() + 1, "a row ends with its last value");
        for (qsizetype c = 0; c < back->at(r).size(); ++c)
            require(back->at(r).at(c) == sheet.at(r).value(int(c)), "each cell reads back", QString::fromUtf8(written));
    }
    return 0;
}
