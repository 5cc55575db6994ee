#pragma once
// Workbooks as a source of employee names: which connection strings name a
// workbook (.xls, .xlsx or .csv file), and how sheet and column names are written.

#include "SheetText.h"

#include <QString>

#include <optional>

namespace tv {

using SpreadsheetFormat = WorkbookFormat;

struct SpreadsheetSource {
    QString fileName;
    SpreadsheetFormat format = SpreadsheetFormat::Xls;
    // The first row holds the column names ("HDR=YES", the default); without
    // it the columns are called F1, F2, ...
    bool firstRowHasNames = true;
};

// True when the connection string names a workbook: "Provider=Spreadsheet",
// a Jet/ACE provider with Excel or Text extended properties, or a Data Source
// ending in .xls, .xlsx or .csv.
bool IsSpreadsheetConnectionString(const QString& connectionString);
// The workbook a spreadsheet connection string names; nullopt and the reason
// for one that names no file or a file of another kind.
std::optional<SpreadsheetSource> ResolveSpreadsheetSource(const QString& connectionString,
                                                          QString* errorText = nullptr);

// The sheet a table name stands for: "[Sheet1$]", "Sheet1$", "'Sheet1$'" and
// "Sheet1" all name the sheet "Sheet1".
QString SpreadsheetSheetName(const QString& tableName);
// A column name without its brackets or quotes.
QString SpreadsheetColumnName(const QString& fieldName);

// The names workbook preset: the workbook "Employee Names.xls" in `dataFolder`
// (which ends with a separator), its table and its two columns.
QString ExcelPresetConnectionString(const QString& dataFolder);
inline constexpr const char* ExcelPresetFileName = "Employee Names.xls";
inline constexpr const char* ExcelPresetTable = "[Sheet1$]";
inline constexpr const char* ExcelPresetIDField = "Employee_ID";
inline constexpr const char* ExcelPresetNameField = "Employee_FullName";

} // namespace tv
