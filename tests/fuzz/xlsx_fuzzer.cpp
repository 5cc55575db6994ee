// .xlsx workbooks, the reader's own code under libFuzzer: raw archives (an
// input starting with "PK", so a workbook file is an input as it is) and
// archives built from fuzzed parts (shared strings XML, a zero byte, sheet
// XML; the parts are also read on their own). Whatever the input, the
// reader answers within the limits of a sheet as text, and what it writes
// reads back as CSV.
#include "FuzzSupport.h"
#include "SheetCsvWriter.h"
#include "SheetOutput.h"
#include "XlsxSheetReader.h"

#include <QBuffer>

#include <zip.h>

using namespace tv;
using tv::fuzz::CheckSheetOutput;
using tv::fuzz::require;

namespace {

// This part and the next three are the same for each input, so in a built archive just the shared
// strings and the sheet XML vary. They have to agree with each other and with the part names given
// to zipOf.
const char* const kContentTypes = "<?xml version=\"1.0\"?><Types "
                                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"></Types>";
// The target must stay equal to the name under which kWorkbook is added, or the reader has no way
// from the package root to the workbook.
const char* const kRootRels =
    "<?xml version=\"1.0\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// The r:id is looked up in kWorkbookRels, where rId1 leads to the worksheet. The sheet name is the
// one the built archive is asked for below.
const char* const kWorkbook =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
    "name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// Targets are relative to the workbook's own folder: "worksheets/sheet1.xml" here is the part
// "xl/worksheets/sheet1.xml" in the archive.
const char* const kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";

// An archive in memory holding the given parts.
QByteArray zipOf(const QList<QPair<const char*, QByteArray>>& parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // A successful open hands the source over to the archive, and zip_close then drops it. This
    // extra reference keeps the buffer alive so that the finished bytes can still be read
    // afterwards.
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    require(zip != nullptr, "an archive can be made");
    for (const auto& [name, bytes] : parts) {
        // The last argument 0 means libzip neither copies nor frees the bytes. It reads them in
        // zip_close, so the list of parts has to live until then, which the caller's list does.
        zip_source_t* part = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        require(part && zip_file_add(zip, name, part, ZIP_FL_OVERWRITE) >= 0, "a part can be added");
    }
    // The archive is written into the buffer here and not before, so the size and the bytes may be
    // asked for only after this call.
    require(zip_close(zip) == 0, "the archive closes");
    QByteArray out;
    zip_stat_t stat;
    // If the size cannot be told or the source not opened, the result stays empty, and the reader
    // is given an empty archive.
    if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
        out.resize(qsizetype(stat.size));
        zip_source_read(buffer, out.data(), stat.size);
        zip_source_close(buffer);
    }
    // Gives back the reference taken with zip_source_keep.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    tv::fuzz::Input input(data, size);
    QByteArray written;
    QBuffer device(&written);
    device.open(QIODevice::WriteOnly);
    SheetCsvWriter writer(&device);
    QString error;

    // The size is tested first, so an input of no bytes or one byte is never indexed past its end.
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        const QByteArray archive = input.rest();
        if (!ReadXlsxSheetFromBytes(archive, QStringLiteral("fuzz.xlsx"), QString(), writer, &error))
            require(!error.isEmpty(), "a refused workbook says why");
        CheckSheetOutput(written);
        return 0;
    }

    const QByteArray shared = input.until('\0');
    const QByteArray sheet = input.rest();
    QStringList strings;
    // Sheet cells can refer to shared strings by index, so the sheet is read on its own only when
    // the strings could be read.
    if (ReadXlsxSharedStrings(shared, &strings, &error)) {
        if (!ReadXlsxSheetXml(sheet, strings, QStringLiteral("fuzz.xlsx"), QStringLiteral("Sheet1"), writer, &error))
            require(!error.isEmpty(), "a refused sheet says why");
        CheckSheetOutput(written);
    }

    // The first writer left text in the buffer and the device position behind it. Both are reset,
    // so that the check below sees the output of the second reader alone.
    written.clear();
    device.seek(0);
    SheetCsvWriter again(&device);
    const QByteArray archive = zipOf({{"[Content_Types].xml", kContentTypes},
                                      {"_rels/.rels", kRootRels},
                                      {"xl/workbook.xml", kWorkbook},
                                      {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                      {"xl/sharedStrings.xml", shared},
                                      {"xl/worksheets/sheet1.xml", sheet}});
    // The name is asked for as "sheet1" although the workbook says "Sheet1", so the lookup meets a
    // name that differs in case.
    if (!ReadXlsxSheetFromBytes(archive, QStringLiteral("fuzz.xlsx"), QStringLiteral("sheet1"), again, &error))
        require(!error.isEmpty(), "a refused workbook says why");
    CheckSheetOutput(written);
    return 0;
}
