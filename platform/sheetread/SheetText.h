#pragma once
// What the desk and the workbook reader program share: which files are
// workbooks, and the text form in which a sheet travels between them.
//
// The reader prints a sheet as CSV: UTF-8 without a byte-order mark; one line
// per row that holds at least one value, in the sheet's order, each ended by
// "\n"; fields separated by ','; a value sits in the field of its column
// (the empty cells before it are empty fields, nothing follows the row's last
// value); a field holding ',', '"', CR or LF is enclosed in double quotes with
// every '"' inside doubled, and no other field is quoted.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tv {

enum class WorkbookFormat { Xls, Xlsx, Csv };

// By the file's extension: .xls; .xlsx and .xlsm; .csv and .txt.
std::optional<WorkbookFormat> WorkbookFormatOf(const QString& fileName);

// A sheet as rows of cell texts (missing cells are empty or absent).
using SheetRows = QList<QStringList>;
// One row as it is read: the cells holding a value, by 0-based column.
using SheetRow = QMap<int, QString>;

// Limits of a sheet as text. A sheet needing more is refused as too large, so
// neither side's memory depends on what a damaged or hostile file declares.
inline constexpr qint64 MaxSheetTextBytes = 64ll * 1024 * 1024;
// Fields of all rows together, counting the empty fields before each row's last value.
inline constexpr qint64 MaxSheetFields = 4ll * 1024 * 1024;

// One field as the reader writes it (quoted only when it must be).
QString CsvField(const QString& text);
// One line of the reader's output for a row (empty for a row without values).
QString CsvLine(const SheetRow& row);

// The reader's output as text. Decoded as it is: a leading U+FEFF belongs to
// the first cell (the output has no byte-order mark).
QString SheetTextFromUtf8(const QByteArray& bytes);

// The byte-order mark a text file starts with; `length` gets its size in bytes.
enum class TextBom { None, Utf8, Utf16LE, Utf16BE };
TextBom DetectTextBom(const QByteArray& head, int* length = nullptr);
// Bytes in Windows-1252, the code page of text files saved on Windows in
// Western Europe and the Americas (0x80-0x9F hold such as the euro sign and
// curly quotes; the five positions it leaves free read as the C1 controls).
QString FromWindows1252(const QByteArray& bytes);
// A text file's bytes as text: UTF-8 or UTF-16 by its byte-order mark;
// without a mark UTF-8 when the bytes are valid UTF-8, otherwise Windows-1252.
QString DecodeTextFile(const QByteArray& bytes);

// The separator of a CSV file: ',' unless its first line holds more ';' or
// tabs than commas.
QChar DetectCsvSeparator(const QString& text);
// Why CSV text could not be split.
struct CsvParseError {
    enum Kind { None, TooManyFields, UnclosedQuote } kind = None;
    qint64 line = 0; // UnclosedQuote: the 1-based line on which the quote opened
};

// Splits CSV text into rows: quoted fields may hold separators, line breaks
// and doubled quotes; lines end with LF, CR LF or CR. nullopt when the text
// holds more than `maxFields` fields or a quote that is never closed (which
// would swallow the rest of the text into one field); `error` says which.
std::optional<SheetRows> ParseCsvText(const QString& text, QChar separator, qint64 maxFields = MaxSheetFields,
                                      CsvParseError* error = nullptr);

} // namespace tv
