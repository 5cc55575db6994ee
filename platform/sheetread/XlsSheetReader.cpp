#include "XlsSheetReader.h"

#include "WorkbookReading.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

namespace tv {

namespace {

QString freexlErrorText(const QString& fileName, int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return MissingWorkbookText(fileName);
    case FREEXL_INSUFFICIENT_MEMORY: return NoMemoryText(fileName);
    default:
        return QStringLiteral("\"%1\" is not an Excel 97-2003 workbook that can be read (FreeXL error %2).")
            .arg(fileName, QString::number(code));
    }
}

// An open workbook, closed when it goes.
class XlsWorkbook {
public:
    XlsWorkbook() = default;
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;
    ~XlsWorkbook()
    {
        if (handle_)
            freexl_close(handle_);
    }

    bool open(const QString& fileName, QString* errorText)
    {
        if (!QFileInfo(fileName).isFile())
            return FailWith(errorText, MissingWorkbookText(fileName));
        const int rc = freexl_open(QFile::encodeName(fileName).constData(), &handle_);
        if (rc != FREEXL_OK) {
            if (handle_)
                freexl_close(handle_);
            handle_ = nullptr;
            return FailWith(errorText, freexlErrorText(fileName, rc));
        }
        unsigned int obfuscated = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &obfuscated) == FREEXL_OK
            && obfuscated == FREEXL_BIFF_OBFUSCATED)
            return FailWith(errorText, QStringLiteral("The workbook \"%1\" is protected by a password.").arg(fileName));
        return true;
    }

    bool sheetNames(const QString& fileName, QStringList* names, QString* errorText)
    {
        unsigned int count = 0;
        const int rc = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count);
        if (rc != FREEXL_OK)
            return FailWith(errorText, freexlErrorText(fileName, rc));
        names->clear();
        for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
                names->append(QString());
            else
                names->append(QString::fromUtf8(name));
        }
        return true;
    }

    const void* handle() const { return handle_; }

private:
    const void* handle_ = nullptr;
};

QString cellText(const FreeXL_CellValue& value)
{
    switch (value.type) {
    case FREEXL_CELL_INT: return QString::number(value.value.int_value);
    case FREEXL_CELL_DOUBLE: return SpreadsheetNumberText(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
    default: return QString();
    }
}

} // namespace

bool ReadXlsSheetNames(const QString& fileName, QStringList* names, QString* errorText)
{
    XlsWorkbook workbook;
    return workbook.open(fileName, errorText) && workbook.sheetNames(fileName, names, errorText);
}

bool ReadXlsSheet(const QString& fileName, const QString& sheet, SheetCsvWriter& out, QString* errorText)
{
    XlsWorkbook workbook;
    QStringList names;
    if (!workbook.open(fileName, errorText) || !workbook.sheetNames(fileName, &names, errorText))
        return false;
    const qsizetype index = FindSpreadsheetSheet(names, sheet);
    if (index < 0)
        return FailWith(errorText, MissingSheetText(fileName, sheet));
    int rc = freexl_select_active_worksheet(workbook.handle(), static_cast<unsigned short>(index));
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(workbook.handle(), &rowCount, &columnCount);
    if (rc != FREEXL_OK)
        return FailWith(errorText, freexlErrorText(fileName, rc));
    // The declared row count is only a bound of the loop: each row is written
    // (or left out when empty) as it is read, so a file that declares millions
    // of rows it does not hold costs time within the reader's limits, never
    // memory.
    SheetRow row;
    for (unsigned int r = 0; r < rowCount; ++r) {
        row.clear();
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue value;
            rc = freexl_get_cell_value(workbook.handle(), r, c, &value);
            if (rc != FREEXL_OK)
                return FailWith(errorText, freexlErrorText(fileName, rc));
            QString text = cellText(value);
            if (!text.isEmpty())
                row.insert(c, text);
        }
        if (!out.writeRow(row))
            return FailWith(errorText, WriteFailureText(out, fileName, names.at(index)));
    }
    return true;
}

} // namespace tv
