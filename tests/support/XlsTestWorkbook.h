#pragma once
// Excel 97-2003 workbooks (.xls: BIFF8 records in a compound file) made in a
// test, with the cells a spreadsheet program writes: shared and inline text,
// numbers in their three encodings, booleans and errors, formulas with their
// saved results, dates by number format, and text long enough to go on in
// CONTINUE records (split as Excel splits it, at 8,224 bytes). Tests that need
// damage write raw records or change the bytes of the result.

#include <QByteArray>
#include <QList>
#include <QString>

namespace tv::test {

class XlsTestWorkbook {
public:
    // The cell formats every workbook has (index of its XF record).
    enum Format : quint16 {
        General = 0,
        DateFormat = 1,     // built-in 14, "m/d/yy"
        DateTimeFormat = 2, // built-in 22
        TimeFormat = 3,     // built-in 20, "h:mm"
        OwnDateFormat = 4,  // the workbook's own "dd.mm.yyyy"
    };
    static constexpr quint16 ErrorRef = 0x17;
    static constexpr quint16 ErrorNA = 0x2A;

    // Starts the next sheet; cells go to the last sheet started.
    XlsTestWorkbook& sheet(const QString& name);
    XlsTestWorkbook& use1904Dates();

    XlsTestWorkbook& text(int row, int column, const QString& text);                      // shared string (LABELSST)
    XlsTestWorkbook& label(int row, int column, const QString& text);                     // LABEL
    XlsTestWorkbook& number(int row, int column, double value, quint16 format = General); // NUMBER
    XlsTestWorkbook& rk(int row, int column, quint32 rk, quint16 format = General);       // RK as stored
    XlsTestWorkbook& mulRk(int row, int column, const QList<quint32>& rks);               // MULRK
    XlsTestWorkbook& boolean(int row, int column, bool value);
    XlsTestWorkbook& error(int row, int column, quint8 code);
    XlsTestWorkbook& formula(int row, int column, double result, quint16 format = General);
    XlsTestWorkbook& formulaText(int row, int column, const QString& result); // FORMULA, then STRING
    XlsTestWorkbook& formulaBoolean(int row, int column, bool result);
    XlsTestWorkbook& formulaError(int row, int column, quint8 code);
    // A text result without its STRING record.
    XlsTestWorkbook& formulaTextUnsaved(int row, int column);
    XlsTestWorkbook& record(quint16 type, const QByteArray& data);       // into the current sheet
    XlsTestWorkbook& globalRecord(quint16 type, const QByteArray& data); // before the sheets

    // The "Workbook" stream.
    QByteArray stream() const;
    // The file: a compound file with 512-byte sectors (4,096 with
    // `sectorShift` 12) holding the stream.
    QByteArray bytes(int sectorShift = 9) const;

    // A compound file of `streams` (name, bytes): those under 4,096 bytes in
    // the mini stream. Sectors: the FAT first, then the directory, the mini
    // FAT, the mini stream and the other streams, each chain in order.
    static QByteArray compoundFile(const QList<QPair<QString, QByteArray>>& streams, int sectorShift = 9);

private:
    struct Sheet {
        QString name;
        QByteArray records;
    };
    QByteArray cellHeader(int row, int column, quint16 format) const;
    XlsTestWorkbook& formulaRecord(int row, int column, const QByteArray& result, quint16 format = General);

    QList<Sheet> m_sheets;
    QStringList m_strings;
    QByteArray m_globals;
    bool m_1904 = false;
};

} // namespace tv::test
