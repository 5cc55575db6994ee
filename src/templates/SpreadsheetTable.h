#pragma once
// One sheet of a workbook read as a table: the column names and the rows as
// cell texts, the way the names source reads a workbook. The workbook is read
// by the workbook reader program (templates/SheetReaderProcess.h).

#include "templates/SpreadsheetSource.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tv {

struct SpreadsheetTable {
    QStringList columns;
    QList<QStringList> rows;

    // The column with the name (without regard to case or surrounding blanks); -1 when absent.
    int columnIndex(const QString& name) const;
    QString cell(qsizetype row, qsizetype column) const;
};

// Reads the sheet a table name stands for ("[Sheet1$]"). The first row with
// any value gives the column names (or F1, F2, ... without a header row);
// rows without any value are left out. False and the reason on failure.
bool ReadSpreadsheetTable(const SpreadsheetSource& source, const QString& tableName, SpreadsheetTable* table,
                          QString* errorText);
// The names of the workbook's sheets; false and the reason when it cannot be read.
bool ReadSpreadsheetSheetNames(const SpreadsheetSource& source, QStringList* names, QString* errorText);

} // namespace tv
