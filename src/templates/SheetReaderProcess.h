#pragma once
// Reading a workbook through the workbook reader program (System/sheetread):
// the desk never parses a workbook itself. The reader runs as a process of
// its own with limits on time and memory, so a library that crashes on a
// damaged file or a hostile file that asks for unbounded memory or time ends
// that process only, and the operator gets a message that says so.

#include "SheetText.h"

#include <QString>
#include <QStringList>

namespace tv {

struct SheetReaderOptions {
    QString program; // empty: System/sheetread beside the running program
    int timeoutMs = 30000;
    int cpuSeconds = 20;
    qint64 memoryBytes = 1024ll * 1024 * 1024; // address space of the reader process
};

// The reader installed with the running program.
QString SheetReaderProgram();

// The rows of a sheet (an empty name: the first sheet). False and a message
// for the operator when the reader refuses the workbook, stops unexpectedly,
// outgrows its limits or cannot be started.
bool ReadSheetThroughReader(const QString& fileName, const QString& sheet, SheetRows* rows, QString* errorText,
                            const SheetReaderOptions& options = {});
bool ReadSheetNamesThroughReader(const QString& fileName, QStringList* names, QString* errorText,
                                 const SheetReaderOptions& options = {});

} // namespace tv
