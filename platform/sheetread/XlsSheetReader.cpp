#include "templates/XlsSheetReader.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

namespace tv {

namespace {

bool fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

QString freexlErrorText(const QString& fileName, int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("The workbook \"%1\" does not exist or cannot be read.").arg(fileName);
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("Not enough memory to read the workbook \"%1\".").arg(fileName);
    default:
        return QStringLiteral("\"%1\" is not an Excel 97-2003 workbook that can be read (FreeXL error %2).")
            .arg(fileName)
            .arg(code);
    }
}

// An open workbook, closed when it goes.
class XlsWorkbook {
public:
    ~XlsWorkbook()
    {
        if (handle_)
            freexl_close(handle_);
    }

    bool open(const QString& fileName, QString* errorText)
    {
        if (!QFileInfo(fileName).isFile())
            return fail(errorText, freexlErrorText(fileName, FREEXL_FILE_NOT_FOUND));
        const int rc = freexl_open(QFile::encodeName(fileName).constData(), &handle_);
        if (rc != FREEXL_OK) {
            if (handle_)
                freexl_close(handle_);
            handle_ = nullptr;
            return fail(errorText, freexlErrorText(fileName, rc));
        }
        unsigned int obfuscated = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &obfuscated) == FREEXL_OK
            && obfuscated == FREEXL_BIFF_OBFUSCATED)
            return fail(errorText, QStringLiteral("The workbook \"%1\" is protected by a password.").arg(fileName));
        return true;
    }

    bool sheetNames(const QString& fileName, QStringList* names, QString* errorText)
    {
        unsigned int count = 0;
        const int rc = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count);
        if (rc != FREEXL_OK)
            return fail(errorText, freexlErrorText(fileName, rc));
        names->clear();
        for (unsigned int i = 0; i < count; ++i) {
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

bool ReadXlsSheet(const QString& fileName, const QString& sheet, SheetRows* rows, QString* errorText)
{
    XlsWorkbook workbook;
    QStringList names;
    if (!workbook.open(fileName, errorText) || !workbook.sheetNames(fileName, &names, errorText))
        return false;
    const qsizetype index = FindSpreadsheetSheet(names, sheet);
    if (index < 0)
        return fail(errorText, MissingSheetText(fileName, sheet));
    int rc = freexl_select_active_worksheet(workbook.handle(), static_cast<unsigned short>(index));
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(workbook.handle(), &rowCount, &columnCount);
    if (rc != FREEXL_OK)
        return fail(errorText, freexlErrorText(fileName, rc));
    rows->clear();
    rows->reserve(rowCount);
    for (unsigned int r = 0; r < rowCount; ++r) {
        QStringList cells;
        cells.reserve(columnCount);
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue value;
            rc = freexl_get_cell_value(workbook.handle(), r, c, &value);
            if (rc != FREEXL_OK)
                return fail(errorText, freexlErrorText(fileName, rc));
            cells << cellText(value);
        }
        rows->append(cells);
    }
    return true;
}

} // namespace tv
