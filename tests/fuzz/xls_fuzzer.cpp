// .xls workbooks, the reader's own code under libFuzzer: an input that starts
// like a compound file is a workbook file as it is; any other input is the
// records of a Workbook stream, put into a compound file (the test support's
// writer), so mutations reach the records without first having to keep the
// container whole. Whatever the input, the reader answers with rows within
// the limits of a sheet as text, or with a reason; the sheet list as well.
#include "FuzzSupport.h"
#include "SheetCsvWriter.h"
#include "SheetOutput.h"
#include "XlsSheetReader.h"
#include "XlsTestWorkbook.h"

#include <QBuffer>

using namespace tv;
using tv::fuzz::CheckSheetOutput;
using tv::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray workbook = input.startsWith("\xD0\xCF\x11\xE0")
                                    ? input
                                    : tv::test::XlsTestWorkbook::compoundFile({{QStringLiteral("Workbook"), input}});
    QByteArray written;
    QBuffer device(&written);
    device.open(QIODevice::WriteOnly);
    SheetCsvWriter writer(&device);
    QString error;
    if (!ReadXlsSheetFromBytes(workbook, QStringLiteral("fuzz.xls"), QString(), writer, &error))
        require(!error.isEmpty(), "a refused workbook says why");
    CheckSheetOutput(written);
    QStringList names;
    error.clear();
    if (!ReadXlsSheetNamesFromBytes(workbook, QStringLiteral("fuzz.xls"), &names, &error))
        require(!error.isEmpty(), "a workbook whose sheets are not listed says why");
    return 0;
}
