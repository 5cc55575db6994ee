/*
 * Turns the records of an .xls workbook into its sheet names or into the rows of one sheet. The
 * file's bytes go through workbookStream(), which takes the "Workbook" stream out of the compound
 * file, and readGlobals(), which fills an XlsWorkbook with date system, formats, sheet offsets and
 * shared strings. This comes first because cells refer to formats and strings by index.
 * readSheet() then finds the sheet, seeks to its offset and lets XlsSheetCells collect the cell
 * texts. Rows go to the writer after the whole sheet was read without failure, so a bad cell
 * leaves no half-written sheet.
 */
#include "XlsSheetReader.h"

#include "BiffContinuedReader.h"
#include "BiffRecordReader.h"
#include "CompoundFile.h"
#include "SheetCells.h"
#include "WorkbookReading.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace tv {

namespace {

// No names workbook comes near this; a larger file is refused rather than
// read into memory.
constexpr qint64 kMaxFileSize = 128ll * 1024 * 1024;

namespace Record {
// Blank and MulBlank yield no text but are needed: XlsSheetCells::cell() takes them, like other
// cell records, as the sign that a formula's awaited text is not coming.
constexpr quint16 Formula = 0x0006;
constexpr quint16 Eof = 0x000A;
constexpr quint16 DateMode = 0x0022;
constexpr quint16 FilePass = 0x002F;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 MulRk = 0x00BD;
constexpr quint16 MulBlank = 0x00BE;
constexpr quint16 RString = 0x00D6;
constexpr quint16 Xf = 0x00E0;
constexpr quint16 Sst = 0x00FC;
constexpr quint16 LabelSst = 0x00FD;
constexpr quint16 Blank = 0x0201;
constexpr quint16 Number = 0x0203;
constexpr quint16 Label = 0x0204;
constexpr quint16 BoolErr = 0x0205;
constexpr quint16 String = 0x0207;
constexpr quint16 Rk = 0x027E;
constexpr quint16 Format = 0x041E;
constexpr quint16 Bof = 0x0809;
} // namespace Record

// The version stands in the first two bytes of a BOF record and the kind of what it opens in the
// next two, where kWorksheet is compared.
constexpr quint16 kBiff8 = 0x0600;
constexpr quint16 kBiff5 = 0x0500;
constexpr quint16 kWorksheet = 0x0010;

enum class DateKind { None, Date, DateTime, Time };

// What the workbook's globals say.
struct XlsWorkbook {
    bool date1904 = false;
    // A cell names its format by position in this list, so entries are appended in the order of
    // their records.
    QList<quint16> xfFormats;             // number format of each cell format (XF)
    // Holds no entry of kind None; a number that is missing reads as None.
    QHash<quint16, DateKind> dateFormats; // the workbook's own date and time formats
    QStringList names;
    // Runs parallel to `names`: both are appended for the same record, and one index serves both.
    QList<quint32> offsets; // where each sheet's records start
    // May hold fewer strings than the file declares, so an index from a cell must be checked
    // against its size.
    QStringList sharedStrings;
};

// Like u32() and f64(), does not check bounds: the caller must have tested the record's size. `at`
// need not be aligned.
quint16 u16(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.data() + at);
}

quint32 u32(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.data() + at);
}

double f64(QByteArrayView data, qsizetype at)
{
    const quint64 bits = qFromLittleEndian<quint64>(data.data() + at);
    double value = 0;
    // Copying the bits keeps the value exact and avoids reading a double through a pointer of
    // another type.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString notReadableText(const QString& fileName, const QString& problem)
{
    return QStringLiteral("\"%1\" is not an Excel 97-2003 workbook that can be read (%2).").arg(fileName, problem);
}

QString damagedText(const QString& fileName)
{
    return notReadableText(fileName, QStringLiteral("a record runs past the end of the workbook stream"));
}

QString oldFormatText(const QString& fileName)
{
    return QStringLiteral("The workbook \"%1\" is in the Excel 5.0/95 format, which is not read: save it as an Excel "
                          "97-2003 workbook (.xls) or an Excel workbook (.xlsx) in a spreadsheet program.")
        .arg(fileName);
}

// "B7" for row 6, column 1.
QString cellName(int row, int column)
{
    QString letters;
    // Letters count in base 26 without a zero digit, hence the "- 1" at each step. Column 27
    // starts with c = 28: 27 % 26 = 1 gives B, then c = 27 / 26 = 1 gives A, so the name is "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QLatin1Char(char('A' + (c - 1) % 26)));
    return letters + QString::number(row + 1);
}

QString cellPlace(const QString& fileName, const QString& sheet, int row, int column)
{
    return QStringLiteral("The cell %1 of the sheet \"%2\" in the workbook \"%3\"")
        .arg(cellName(row, column), sheet, fileName);
}

QString errorName(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    // A code outside the table is shown in decimal: 0x2B reads "error 43".
    default: return QStringLiteral("error %1").arg(code);
    }
}

QString formulaErrorText(const QString& place, quint8 code)
{
    return QStringLiteral("%1 holds a formula whose result is the error %2: correct the formula, or replace it with "
                          "its value, in a spreadsheet program and save the workbook again.")
        .arg(place, errorName(code));
}

QString errorValueText(const QString& place, quint8 code)
{
    return QStringLiteral("%1 holds the error %2 instead of a value: replace it with the value in a spreadsheet "
                          "program and save the workbook again.")
        .arg(place, errorName(code));
}

QString unsavedResultText(const QString& place)
{
    return QStringLiteral("%1 holds a formula whose result was not saved with the workbook: open the workbook in a "
                          "spreadsheet program, let it calculate and save it again, or replace the formula with its "
                          "value.")
        .arg(place);
}

QString damagedCellText(const QString& place)
{
    return QStringLiteral("%1 holds text that is damaged and cannot be read: type it again in a spreadsheet program "
                          "and save the workbook again.")
        .arg(place);
}

// The kind of a number format by the letters of its code, as FreeXL 1.0 judged it.
DateKind dateKindOfCode(const QString& code)
{
    // The counts serve only as "present or not". The letter m stands for months and minutes alike,
    // so its neighbours decide: "mm:ss" is a time, "mm/yy" a date.
    int y = 0, m = 0, d = 0, h = 0, s = 0;
    for (const QChar c : code) {
        switch (c.toLower().unicode()) {
        case u'y': ++y; break;
        case u'm': ++m; break;
        case u'd': ++d; break;
        case u'h': ++h; break;
        case u's': ++s; break;
        default: break;
        }
    }
    // Must be tested first: "d/m/yyyy h:mm" would also pass the date test below and lose its time
    // of day.
    if (y && m && d && h)
        return DateKind::DateTime;
    if ((y && m) || (m && d))
        return DateKind::Date;
    if ((h && m) || (m && s))
        return DateKind::Time;
    return DateKind::None;
}

DateKind dateKindOfXf(const XlsWorkbook& book, quint16 xf)
{
    // A cell pointing past the list is shown as a plain number instead of failing the sheet.
    if (xf >= book.xfFormats.size())
        return DateKind::None;
    const quint16 format = book.xfFormats.at(xf);
    // The built-in format numbers are settled before the workbook's own formats are looked up, so
    // a FORMAT record for number 14 cannot change its kind.
    if (format >= 14 && format <= 17)
        return DateKind::Date;
    if ((format >= 18 && format <= 21) || (format >= 45 && format <= 47))
        return DateKind::Time;
    if (format == 22)
        return DateKind::DateTime;
    return book.dateFormats.value(format, DateKind::None);
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Day `serial` counted from 1900-01-01 as day 1 (from 1904-01-02 with the
// 1904 date system), as Excel shows it: with 29 February 1900, which it
// counts as day 60. A serial below 1 is the first day.
QString dateOfSerial(int serial, bool date1904)
{
    QDate date;
    // Two base days step over the day that never was. Serial 59 counts from 1899-12-31 and gives
    // 1900-02-28; serial 61 counts from 1899-12-30 and gives 1900-03-01. The 1904 system has no
    // such day and needs one base.
    if (date1904)
        date = QDate(1904, 1, 1).addDays(qMax(serial, 1));
    else if (serial == 60)
        return QStringLiteral("1900-02-29");
    else
        date = serial < 60 ? QDate(1899, 12, 31).addDays(qMax(serial, 1)) : QDate(1899, 12, 30).addDays(serial);
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(twoDigits(date.month()), twoDigits(date.day()));
}

QString timeOfFraction(double fraction)
{
    // Expects the part of a serial after the whole days, not negative. Rounding to whole seconds
    // comes before the split, so the parts agree with each other: 0.75 gives 64800 seconds and
    // "18:00:00".
    long seconds = std::lround(86400.0 * fraction);
    const long hours = seconds / 3600;
    seconds -= hours * 3600;
    const long minutes = seconds / 60;
    seconds -= minutes * 60;
    return twoDigits(int(hours)) + QLatin1Char(':') + twoDigits(int(minutes)) + QLatin1Char(':')
           + twoDigits(int(seconds));
}

// The text of a numeric cell, whether it came from a NUMBER, RK, MULRK or FORMULA record. With a
// date and time format 1.5 becomes "1900-01-01 12:00:00"; without a date format it stays "1.5".
QString numberText(const XlsWorkbook& book, quint16 xf, double value)
{
    const DateKind kind = dateKindOfXf(book, xf);
    // Beyond the year 9999 no format shows a date.
    if (kind == DateKind::None || !std::isfinite(value) || value >= 2958466.0 || value <= -2147483648.0)
        return SpreadsheetNumberText(value);
    // Rounding down, not toward zero, keeps the remainder from going negative: -0.25 splits into
    // day -1 and 0.75 of a day.
    const double whole = std::floor(value);
    // The limits tested above keep this conversion within the range of int.
    const int serial = int(whole);
    switch (kind) {
    case DateKind::Date: return dateOfSerial(serial, book.date1904);
    case DateKind::DateTime:
        return dateOfSerial(serial, book.date1904) + QLatin1Char(' ') + timeOfFraction(value - whole);
    case DateKind::Time: return timeOfFraction(value - whole);
    case DateKind::None: break;
    }
    return SpreadsheetNumberText(value);
}

// An RK number: 30 bits of an integer or the top 30 bits of a double,
// possibly to be divided by 100.
double rkValue(quint32 rk)
{
    double value = 0;
    if (rk & 0x02) {
        // The shift is done on a signed value so that negative integers keep their sign. With both
        // flag bits set, 0xC0E7 is 49383; shifted right by two it is 12345, and the division below
        // makes it 123.45.
        value = double(qint32(rk) >> 2);
    } else {
        // The two flag bits are cleared because they are not part of the number, and the low half
        // of the double is zero: 0x3FF00000 gives 1.0.
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

bool readFile(const QString& fileName, QByteArray* bytes, QString* errorText)
{
    // A folder or a missing file gets the same message as a file that cannot be opened.
    if (!QFileInfo(fileName).isFile())
        return FailWith(errorText, MissingWorkbookText(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return FailWith(errorText, MissingWorkbookText(fileName));
    if (file.size() > kMaxFileSize)
        return FailWith(errorText, QStringLiteral("The workbook \"%1\" is too large to be read.").arg(fileName));
    // What the file held when opened; a file growing meanwhile is read as far as that.
    *bytes = file.read(file.size());
    return true;
}

bool workbookStream(const QByteArray& file, const QString& label, QByteArray* stream, QString* errorText)
{
    CompoundFile compound;
    QString problem;
    if (!compound.open(file, &problem))
        return FailWith(errorText, notReadableText(label, problem));
    // The old format is reported when "Book" stands alone. A file holding both streams is read
    // from "Workbook"; one holding neither goes on to stream(), whose problem text ends up in the
    // message.
    if (!compound.hasStream(QStringLiteral("Workbook")) && compound.hasStream(QStringLiteral("Book")))
        return FailWith(errorText, oldFormatText(label));
    const auto bytes = compound.stream(QStringLiteral("Workbook"), &problem);
    if (!bytes)
        return FailWith(errorText, notReadableText(label, problem));
    *stream = *bytes;
    return true;
}

bool readSharedStrings(BiffRecordReader& records, const BiffRecord& sst, QStringList* strings)
{
    // Two counts of four bytes each come before the strings. The one at byte 4 limits the loop.
    if (sst.data.size() < 8)
        return false;
    // The continuation records are handed over too, since the table may run on into them.
    BiffContinuedReader reader(sst.data.sliced(8), records.continuations());
    const quint32 unique = u32(sst.data, 4);
    // Each string takes at least three bytes: the count cannot outrun the data.
    for (quint32 i = 0; i < unique && !reader.atEnd(); ++i) {
        QString text;
        if (!reader.unicodeString(&text))
            return false; // the strings before it stay readable
        // A cell refers to a string by its position here. Reading therefore stops at the first
        // damaged string: skipping it would give the cells after it the wrong text.
        strings->append(text);
    }
    // Data that ends before the declared count is accepted; a cell asking for one of the absent
    // strings is refused in XlsSheetCells::cell().
    return true;
}

// The globals: date system, number formats, sheets, shared strings.
bool readGlobals(const QByteArray& stream, const QString& label, XlsWorkbook* book, QString* errorText)
{
    // Starts at the beginning of the stream and succeeds at the EOF record that closes the
    // globals. Formats and cell formats may come in either order, as they are matched only when a
    // cell is turned into text.
    BiffRecordReader records(stream);
    BiffRecord record;
    if (!records.next(&record) || record.type != Record::Bof || record.data.size() < 4)
        return FailWith(errorText, notReadableText(label, QStringLiteral("its workbook stream does not start with "
                                                                         "the workbook's globals")));
    // The version is checked here as well, because the name of the stream does not prove it.
    if (u16(record.data, 0) == kBiff5)
        return FailWith(errorText, oldFormatText(label));
    if (u16(record.data, 0) != kBiff8)
        return FailWith(errorText, notReadableText(label, QStringLiteral("its format version is unknown")));
    while (records.next(&record)) {
        switch (record.type) {
        case Record::Eof: return true;
        // The records after this one are encrypted, so reading on would give meaningless names and
        // strings.
        case Record::FilePass:
            return FailWith(errorText, QStringLiteral("The workbook \"%1\" is protected by a password.").arg(label));
        case Record::DateMode:
            // Without a usable record the 1900 date system stays in force.
            if (record.data.size() >= 2)
                book->date1904 = u16(record.data, 0) == 1;
            break;
        case Record::Xf:
            if (record.data.size() >= 4)
                book->xfFormats.append(u16(record.data, 2));
            break;
        case Record::Format: {
            // Passed no continuation records, so the code must lie within this one record.
            BiffContinuedReader reader(record.data, {});
            quint16 index = 0;
            QString code;
            if (reader.u16(&index) && reader.unicodeString(&code)) {
                const DateKind kind = dateKindOfCode(code);
                // Of several date formats under one number the first stays. A code that cannot be
                // read is passed over, and its cells then appear as plain numbers.
                if (kind != DateKind::None && !book->dateFormats.contains(index))
                    book->dateFormats.insert(index, kind);
            }
            break;
        }
        case Record::BoundSheet: {
            QString name;
            // The size is tested before slicing, since the name starts at byte 6 and sliced() must
            // not go past the end. A shorter record gets an empty view, which the size test in the
            // next condition keeps from being read.
            BiffContinuedReader reader(record.data.size() >= 6 ? record.data.sliced(6) : QByteArrayView(), {});
            // One bad name fails the whole workbook; leaving the sheet out would shift the index
            // that stands for a sheet.
            if (record.data.size() < 8 || !reader.unicodeString(&name, true))
                return FailWith(errorText, notReadableText(label, QStringLiteral("a sheet's name is damaged")));
            book->names.append(name);
            book->offsets.append(u32(record.data, 0));
            break;
        }
        // Once a table has given strings a later one is ignored, so the positions that cells refer
        // to stay put.
        case Record::Sst:
            // A damaged table keeps the strings before the damage; a cell
            // using one of the others is named when the sheet is read.
            if (book->sharedStrings.isEmpty())
                readSharedStrings(records, record, &book->sharedStrings);
            break;
        default: break;
        }
    }
    // The loop ended without an EOF record. A record cut short and a stream that simply stops get
    // different messages.
    if (records.damaged())
        return FailWith(errorText, damagedText(label));
    return FailWith(errorText, notReadableText(label, QStringLiteral("its workbook globals have no end")));
}

bool loadWorkbook(const QByteArray& file, const QString& label, QByteArray* stream, XlsWorkbook* book,
                  QString* errorText)
{
    // The globals are read only if the stream was found. The stream belongs to the caller because
    // readSheet() goes on to read the sheet's records from it.
    return workbookStream(file, label, stream, errorText) && readGlobals(*stream, label, book, errorText);
}

// The cells of one worksheet.
class XlsSheetCells {
public:
    XlsSheetCells(const XlsWorkbook& book, const QString& label, const QString& sheet)
        : m_book(book), m_label(label), m_sheet(sheet)
    {}

    bool read(BiffRecordReader& records, QString* errorText);
    // To be called after read() has returned true; before that the cells may be incomplete.
    bool writeTo(SheetCsvWriter& out, QString* errorText) const
    {
        return m_cells.writeTo(out) || FailWith(errorText, WriteFailureText(out, m_label, m_sheet));
    }

private:
    bool cell(const BiffRecord& record, BiffRecordReader& records, QString* errorText);
    bool add(int row, int column, const QString& text, QString* errorText)
    {
        // add() of the cell store reports no more than a refusal; here it becomes the message that
        // the sheet is too large.
        return m_cells.add(row, column, text) || FailWith(errorText, SheetTooLargeText(m_label, m_sheet));
    }
    QString place(int row, int column) const { return cellPlace(m_label, m_sheet, row, column); }

    // These three are references, so the workbook, the label and the sheet name must outlive this
    // object. readSheet() keeps them alive for the whole read.
    const XlsWorkbook& m_book;
    const QString& m_label;
    const QString& m_sheet;
    SheetCells m_cells;
    // A formula whose text result is in the STRING record that follows it.
    int m_pendingRow = -1;
    // Row and column are set together by the FORMULA case and put back to -1 together by the
    // STRING case; a row of 0 or more means that a text is awaited.
    int m_pendingColumn = -1;
};

// Expects `records` to stand at the sheet's own BOF record and reads up to the EOF that matches
// it. Cells gather in `m_cells`; the caller writes them out afterwards.
bool XlsSheetCells::read(BiffRecordReader& records, QString* errorText)
{
    BiffRecord record;
    if (!records.next(&record) || record.type != Record::Bof || record.data.size() < 4)
        return FailWith(errorText, notReadableText(m_label, QStringLiteral("the sheet \"%1\" is not where the "
                                                                           "workbook says")
                                                                .arg(m_sheet)));
    // Success without cells, so such a sheet gives empty output and no error.
    if (u16(record.data, 2) != kWorksheet)
        return true; // a chart or macro sheet: no cells
    int depth = 1;   // charts embedded in the sheet have records of their own
    while (records.next(&record)) {
        // An embedded chart takes the depth from 1 to 2 and its EOF takes it back to 1. Records in
        // between are not passed to cell(), so the chart's own numbers do not land in the sheet.
        if (record.type == Record::Bof) {
            ++depth;
        } else if (record.type == Record::Eof) {
            // Stopping at depth 0 keeps the records of the next sheet out of this one.
            if (--depth == 0)
                break;
        } else if (depth == 1 && !cell(record, records, errorText)) {
            return false;
        }
    }
    if (records.damaged())
        return FailWith(errorText, damagedText(m_label));
    // The sheet ended while a formula still awaited its text. Without this test its cell would
    // silently be missing.
    if (m_pendingRow >= 0)
        return FailWith(errorText, unsavedResultText(place(m_pendingRow, m_pendingColumn)));
    return true;
}

// Works in two steps. The first switch deals with an awaited formula text and lets go of records
// that are not cells; the second decodes the cell. A false result means that `errorText` is set
// and the read must stop.
bool XlsSheetCells::cell(const BiffRecord& record, BiffRecordReader& records, QString* errorText)
{
    const QByteArrayView data = record.data;
    switch (record.type) {
    case Record::String: {
        const QList<QByteArrayView> rest = records.continuations();
        // A text that no formula awaits has no cell to go to and is ignored.
        if (m_pendingRow < 0)
            return true;
        const int row = m_pendingRow, column = m_pendingColumn;
        // The place is copied and then cleared, so the next cell record is not taken for an
        // interruption.
        m_pendingRow = m_pendingColumn = -1;
        BiffContinuedReader reader(data, rest);
        QString text;
        if (!reader.unicodeString(&text))
            return FailWith(errorText, damagedCellText(place(row, column)));
        return add(row, column, text, errorText);
    }
    case Record::Formula:
    case Record::LabelSst:
    case Record::Label:
    case Record::RString:
    case Record::Number:
    case Record::Rk:
    case Record::MulRk:
    case Record::BoolErr:
    case Record::Blank:
    case Record::MulBlank:
        // Another cell arrived before the awaited text, so the formula's result is not in the
        // file. The message names the formula's cell, not the one just met.
        if (m_pendingRow >= 0)
            return FailWith(errorText, unsavedResultText(place(m_pendingRow, m_pendingColumn)));
        break;
    // Other records leave the awaited place alone, so they may stand between a formula and its
    // text.
    default: return true;
    }
    // The cell records handled below share a start of six bytes: row, column and format. Longer
    // parts are checked case by case before they are read.
    if (data.size() < 6)
        return FailWith(errorText, damagedText(m_label));
    const int row = u16(data, 0);
    const int column = u16(data, 2);
    // For MULRK these bytes are the format of its first cell; that case reads them again in its
    // loop and does not use `xf`.
    const quint16 xf = u16(data, 4);
    switch (record.type) {
    case Record::LabelSst: {
        if (data.size() < 10)
            return FailWith(errorText, damagedText(m_label));
        const quint32 index = u32(data, 6);
        // Happens when the shared strings broke off early or the cell is damaged. The message
        // names this cell, while sheets that do not use the lost strings stay readable.
        if (index >= quint32(m_book.sharedStrings.size()))
            return FailWith(errorText, damagedCellText(place(row, column)));
        return add(row, column, m_book.sharedStrings.at(index), errorText);
    }
    case Record::Label:
    case Record::RString: {
        BiffContinuedReader reader(data.sliced(6), records.continuations());
        QString text;
        if (!reader.unicodeString(&text))
            return FailWith(errorText, damagedCellText(place(row, column)));
        return add(row, column, text, errorText);
    }
    case Record::Number:
        if (data.size() < 14)
            return FailWith(errorText, damagedText(m_label));
        return add(row, column, numberText(m_book, xf, f64(data, 6)), errorText);
    case Record::Rk:
        if (data.size() < 10)
            return FailWith(errorText, damagedText(m_label));
        return add(row, column, numberText(m_book, xf, rkValue(u32(data, 6))), errorText);
    // The number of cells follows from the record's size, not from the last column it states. With
    // 18 bytes the cells start at 4 and 10; at 16 the test 22 <= 16 fails, which leaves the
    // closing two bytes out.
    case Record::MulRk:
        // Column, then (format, RK) for each cell, then the last column.
        for (qsizetype at = 4, c = column; at + 6 <= data.size() - 2; at += 6, ++c)
            if (!add(row, int(c), numberText(m_book, u16(data, at), rkValue(u32(data, at + 2))), errorText))
                return false;
        return true;
    case Record::BoolErr:
        if (data.size() < 8)
            return FailWith(errorText, damagedText(m_label));
        // Byte 7 says whether byte 6 is an error code or a truth value. An error stops the read so
        // that it cannot pass for data.
        if (data.at(7) != 0)
            return FailWith(errorText, errorValueText(place(row, column), quint8(data.at(6))));
        return add(row, column, data.at(6) != 0 ? QStringLiteral("1") : QStringLiteral("0"), errorText);
    case Record::Formula:
        // Six bytes of cell start and eight bytes of saved result; the formula itself is not read.
        if (data.size() < 14)
            return FailWith(errorText, damagedText(m_label));
        // The saved result: a number, or a kind marked by 0xFFFF in its last two bytes.
        if (u16(data, 12) != 0xFFFF)
            return add(row, column, numberText(m_book, xf, f64(data, 6)), errorText);
        // Byte 6 gives the kind of result, byte 8 its truth value or error code. No ordinary
        // number is mistaken for a kind, as a double whose top 16 bits are all set is not a
        // number.
        switch (quint8(data.at(6))) {
        case 0: // text, in the STRING record that follows
            m_pendingRow = row;
            m_pendingColumn = column;
            return true;
        case 1: return add(row, column, data.at(8) != 0 ? QStringLiteral("1") : QStringLiteral("0"), errorText);
        case 2: return FailWith(errorText, formulaErrorText(place(row, column), quint8(data.at(8))));
        // Adds no cell, so the result looks the same as a blank cell.
        case 3: return true; // empty text
        // A kind not known here is reported as a result that was not saved, not guessed at.
        default: return FailWith(errorText, unsavedResultText(place(row, column)));
        }
    default: return true; // blank cells
    }
}

// `names` must not be null. It is replaced after the globals were read to their end, so a failure
// leaves the caller's list as it was.
bool sheetNames(const QByteArray& file, const QString& label, QStringList* names, QString* errorText)
{
    QByteArray stream;
    XlsWorkbook book;
    if (!loadWorkbook(file, label, &stream, &book, errorText))
        return false;
    *names = book.names;
    return true;
}

bool readSheet(const QByteArray& file, const QString& label, const QString& sheet, SheetCsvWriter& out,
               QString* errorText)
{
    QByteArray stream;
    XlsWorkbook book;
    if (!loadWorkbook(file, label, &stream, &book, errorText))
        return false;
    // An empty name picks the first sheet; from here on the index stands for the sheet.
    const qsizetype index = FindSpreadsheetSheet(book.names, sheet);
    if (index < 0)
        return FailWith(errorText, MissingSheetText(label, sheet));
    BiffRecordReader records(stream);
    // A second reader over the same stream, since the one in readGlobals() was local to it. An
    // offset that cannot be reached is reported with the sheet's name.
    if (!records.seek(book.offsets.at(index)))
        return FailWith(errorText, notReadableText(label, QStringLiteral("the sheet \"%1\" is not where the "
                                                                         "workbook says")
                                                              .arg(book.names.at(index))));
    // Passes the name as the workbook spells it, so messages name the real sheet even when the
    // caller gave another case or no name.
    XlsSheetCells cells(book, label, book.names.at(index));
    return cells.read(records, errorText) && cells.writeTo(out, errorText);
}

} // namespace

bool ReadXlsSheetNames(const QString& fileName, QStringList* names, QString* errorText)
{
    QByteArray file;
    // The file name doubles as the label that messages carry.
    return readFile(fileName, &file, errorText) && sheetNames(file, fileName, names, errorText);
}

bool ReadXlsSheet(const QString& fileName, const QString& sheet, SheetCsvWriter& out, QString* errorText)
{
    QByteArray file;
    return readFile(fileName, &file, errorText) && readSheet(file, fileName, sheet, out, errorText);
}

bool ReadXlsSheetNamesFromBytes(const QByteArray& workbook, const QString& label, QStringList* names,
                                QString* errorText)
{
    return sheetNames(workbook, label, names, errorText);
}

// Takes the same path as ReadXlsSheet() from readSheet() on. The size limit is tested in
// readFile() and so does not apply here; `label` is never opened as a file.
bool ReadXlsSheetFromBytes(const QByteArray& workbook, const QString& label, const QString& sheet, SheetCsvWriter& out,
                           QString* errorText)
{
    return readSheet(workbook, label, sheet, out, errorText);
}

} // namespace tv
