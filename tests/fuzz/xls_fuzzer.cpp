// .xls workbooks through the workbook reader program, as the desk reads them:
// the reader runs as a process of its own (FreeXL is not safe against damaged
// files), so this harness checks the desk's side: whatever the file, reading
// it ends with rows or a message, within the limits. The reader's own code
// is not instrumented from here; crashes inside FreeXL are expected and must
// only reach the desk as a message.
#include "templates/SheetReaderProcess.h"

#include "FuzzSupport.h"

#include <QCoreApplication>

using namespace tv;
using tv::fuzz::require;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static tv::fuzz::ScratchFile scratch(QStringLiteral("fuzz.xls"));
    static const SheetReaderOptions options = [] {
        SheetReaderOptions o;
        o.program = qEnvironmentVariable("TV_SHEETREAD", QStringLiteral(SHEETREAD_PATH));
        o.timeoutMs = 10000;
        o.cpuSeconds = 5;
        o.memoryBytes = 512ll * 1024 * 1024;
        return o;
    }();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    SheetRows rows;
    QString error;
    const bool read = ReadSheetThroughReader(scratch.write(bytes), QString(), &rows, &error, options);
    require(read || !error.isEmpty(), "a workbook that is not read says why");
    if (read) {
        qint64 fields = 0;
        for (const QStringList& row : rows)
            fields += row.size();
        require(fields <= MaxSheetFields, "the rows keep to the field limit");
    }
    // The sheet list as well for every other input: each run of the reader
    // is a process start, the cost of this harness.
    if (size % 2 == 1) {
        QStringList names;
        require(ReadSheetNamesThroughReader(scratch.path(), &names, &error, options) || !error.isEmpty(),
                "a workbook whose sheets are not listed says why");
    }
    return 0;
}
