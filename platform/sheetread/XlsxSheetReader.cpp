/*
 * Turns one sheet of an Office Open XML workbook into rows for a SheetCsvWriter, or lists the
 * names of its sheets. An archive is opened from a file or from bytes; the package relationships
 * lead to the workbook part, and that part with its own relationships leads to the sheets. The
 * shared strings are read before the sheet, because its cells refer to them by position. The cells
 * of a sheet are gathered first and written only once the whole XML has been read without error.
 * Failures travel back as false or nullopt, with the reason left in errorText by the step that
 * failed.
 */
#include "XlsxSheetReader.h"

#include "SheetCells.h"
#include "WorkbookReading.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

namespace tv {

namespace {

// No part of a names workbook comes near this; a larger one is refused
// rather than unpacked into memory.
constexpr zip_uint64_t kMaxPartSize = 256ull * 1024 * 1024;

// One wording for a bad archive, a part that cannot be read and a broken sheet, so the user gets
// the same message whichever step noticed it.
QString notWorkbookText(const QString& fileName)
{
    return QStringLiteral("\"%1\" is not an Excel workbook (.xlsx) that can be read.").arg(fileName);
}

// A sheet as the workbook part lists it. The list keeps the workbook's order, so an index into the
// names is also an index into the entries.
struct SheetEntry {
    QString name;
    QString part; // path inside the archive
};

// Owns the libzip handle for as long as parts are being read. One of the two open methods must
// have succeeded before part() or hasPart() is called, since both use the handle without testing
// it.
class XlsxArchive {
public:
    XlsxArchive() = default;
    // Not copyable, because two owners would both discard the same handle.
    XlsxArchive(const XlsxArchive&) = delete;
    XlsxArchive& operator=(const XlsxArchive&) = delete;
    ~XlsxArchive()
    {
        // Discarding closes the archive without writing anything back. It also releases the source
        // that openBytes() handed over.
        if (zip_)
            zip_discard(zip_);
    }

    bool open(const QString& fileName, QString* errorText)
    {
        // Set before the first check, so that label() names the workbook whatever comes next.
        label_ = fileName;
        if (!QFileInfo(fileName).isFile())
            return FailWith(errorText, MissingWorkbookText(fileName));
        int error = 0;
        // The path goes to libzip as bytes in the encoding Qt uses for file names, which keeps
        // names outside ASCII working.
        zip_ = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
        if (!zip_)
            return FailWith(errorText, notWorkbookText(fileName));
        return true;
    }

    // The bytes must outlive the archive.
    bool openBytes(const QByteArray& bytes, const QString& label, QString* errorText)
    {
        label_ = label;
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer. It reads straight from the caller's bytes and
        // makes no copy, which is why they have to stay alive and unchanged.
        zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source)
            zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        // An archive that opened has taken over the source, and discarding it frees both. Only
        // when opening failed is the source still ours to free; doing so after success would free
        // it twice.
        if (source && !zip_)
            zip_source_free(source);
        zip_error_fini(&error);
        return zip_ || FailWith(errorText, notWorkbookText(label));
    }

    const QString& label() const { return label_; }

    // The part's bytes; nullopt when it is absent or cannot be read.
    std::optional<QByteArray> part(const QString& name, QString* errorText)
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        const QByteArray path = name.toUtf8();
        // The unpacked size must be known before anything is allocated, so an entry for which
        // libzip gives no size is treated like a missing one.
        if (zip_stat(zip_, path.constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            FailWith(errorText, notWorkbookText(label_));
            return std::nullopt;
        }
        // Checked before the allocation below. A part of exactly kMaxPartSize is still accepted,
        // and the limit also keeps the cast to qsizetype in range on 32-bit builds.
        if (stat.size > kMaxPartSize) {
            FailWith(errorText, QStringLiteral("The workbook \"%1\" is too large to be read.").arg(label_));
            return std::nullopt;
        }
        zip_file_t* file = zip_fopen(zip_, path.constData(), 0);
        if (!file) {
            FailWith(errorText, notWorkbookText(label_));
            return std::nullopt;
        }
        // Left uninitialized because the read has to fill all of it; the length check below
        // rejects the buffer otherwise.
        QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        // A negative count is a read error and a smaller one a truncated part. Either way the tail
        // of the buffer would hold undefined bytes.
        if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
            FailWith(errorText, notWorkbookText(label_));
            return std::nullopt;
        }
        return bytes;
    }

    bool hasPart(const QString& name) const { return zip_name_locate(zip_, name.toUtf8().constData(), 0) >= 0; }

private:
    QString label_;
    zip_t* zip_ = nullptr;
};

// "worksheets/sheet1.xml" relative to "xl/workbook.xml", or an absolute "/xl/...".
QString resolvePart(const QString& basePart, const QString& target)
{
    // Archive entries have no leading slash, so "/xl/workbook.xml" becomes "xl/workbook.xml" and
    // the base part plays no role.
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    // The folder keeps its trailing slash, and is empty for a base part at the root, so joining
    // needs no special case.
    QString folder = basePart.left(basePart.lastIndexOf(QLatin1Char('/')) + 1);
    QString rest = target;
    // Each "../" drops one folder: from "xl/worksheets/sheet1.xml", "../sharedStrings.xml" cuts
    // "xl/worksheets/" to "xl/" and gives "xl/sharedStrings.xml". More steps than there are
    // folders stay at the root.
    while (rest.startsWith(QLatin1String("../"))) {
        rest = rest.mid(3);
        folder.chop(1);
        folder = folder.left(folder.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return folder + rest;
}

// Relationships sit in a "_rels" folder beside their part: "xl/workbook.xml" has
// "xl/_rels/workbook.xml.rels".
QString relsPartOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// Maps each relationship Id to its Target as written, still unresolved. When an Id occurs twice
// the later one wins.
QHash<QString, QString> readRelationships(const QByteArray& xml)
{
    QHash<QString, QString> targets;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("Relationship"))
            targets.insert(reader.attributes().value(QLatin1String("Id")).toString(),
                           reader.attributes().value(QLatin1String("Target")).toString());
    }
    return targets;
}

// Follows the package relationships to the main part, since its name is not fixed. The usual path
// is the fallback when the relationships are absent or name no such part.
QString workbookPart(XlsxArchive& archive)
{
    const auto rels = archive.part(QStringLiteral("_rels/.rels"), nullptr);
    if (rels) {
        QXmlStreamReader reader(*rels);
        while (!reader.atEnd()) {
            reader.readNext();
            // Only the end of the type is compared, because the transitional and the strict form
            // of the format use different namespaces with the same last segment.
            if (reader.isStartElement() && reader.name() == QLatin1String("Relationship")
                && reader.attributes().value(QLatin1String("Type")).endsWith(QLatin1String("/officeDocument")))
                return resolvePart(QString(), reader.attributes().value(QLatin1String("Target")).toString());
        }
    }
    return QStringLiteral("xl/workbook.xml");
}

// Lists the sheets in workbook order with their part paths. The workbook part gives only a name
// and a relationship id; the path comes from the relationships, which is why both parts are
// required.
bool readSheets(XlsxArchive& archive, const QString& fileName, QList<SheetEntry>* sheets, QString* errorText)
{
    const QString workbook = workbookPart(archive);
    const auto xml = archive.part(workbook, errorText);
    if (!xml)
        return false;
    const auto relsXml = archive.part(relsPartOf(workbook), errorText);
    if (!relsXml)
        return false;
    const QHash<QString, QString> targets = readRelationships(*relsXml);
    QXmlStreamReader reader(*xml);
    sheets->clear();
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("sheet")) {
            QString id;
            // The id attribute is found by namespace, not by its usual prefix "r", which a writer
            // may choose freely. The namespace ending is the same in the transitional and the
            // strict form.
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                if (attribute.name() == QLatin1String("id")
                    && attribute.namespaceUri().endsWith(QLatin1String("/relationships")))
                    id = attribute.value().toString();
            sheets->append({reader.attributes().value(QLatin1String("name")).toString(),
                            resolvePart(workbook, targets.value(id))});
        }
    }
    // Tested after the loop because atEnd() also becomes true on an XML error. Without it a
    // damaged workbook would pass for one with fewer sheets.
    if (reader.hasError())
        return FailWith(errorText, notWorkbookText(fileName));
    return true;
}

// The text of an <si> or <is> element: every <t>, leaving out phonetic runs.
QString readRichText(QXmlStreamReader& reader)
{
    // Copied, as name() changes with each token. The loop stops at the end tag of this element, so
    // the caller goes on right behind it.
    const QString element = reader.name().toString();
    QString text;
    // A depth count: text is taken only while it is 0. The formatted runs "ab" and "c" of one
    // string are joined to "abc".
    int phonetic = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (reader.name() == QLatin1String("t") && phonetic == 0)
                text += reader.readElementText();
        } else if (reader.isEndElement()) {
            if (reader.name() == QLatin1String("rPh"))
                --phonetic;
            else if (reader.name() == element)
                break;
        }
    }
    return text;
}

// Fills the list for the workbook at the given part. The relationships may name another part than
// the usual one; a failure to read them is not reported, as the usual path is tried next.
bool readSharedStringsPart(XlsxArchive& archive, const QString& workbook, QStringList* strings, QString* errorText)
{
    strings->clear();
    QString part = QStringLiteral("xl/sharedStrings.xml");
    const auto relsXml = archive.part(relsPartOf(workbook), nullptr);
    if (relsXml) {
        QXmlStreamReader reader(*relsXml);
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QLatin1String("Relationship")
                && reader.attributes().value(QLatin1String("Type")).endsWith(QLatin1String("/sharedStrings")))
                part = resolvePart(workbook, reader.attributes().value(QLatin1String("Target")).toString());
        }
    }
    // A workbook without text cells may have no such part, so its absence means an empty list and
    // not an error.
    if (!archive.hasPart(part))
        return true;
    const auto xml = archive.part(part, errorText);
    return xml && ReadXlsxSharedStrings(*xml, strings, errorText);
}

// "BC12" -> column 54 (0-based); -1 when the reference has no letters.
int columnOfReference(QStringView reference)
{
    int column = 0;
    int letters = 0;
    for (QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        // Letters are digits 1 to 26 in base 26: for "BC", B gives 2 and C gives 2 * 26 + 3 = 55,
        // which is 54 counted from 0.
        column = column * 26 + (u - u'A' + 1);
        // No valid column has more than three letters. Stopping here also keeps the number from
        // overflowing on a long run of letters.
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

// Zero-based row of a cell reference or a bare row number: "BC12" and "12" both give 11. Missing,
// zero, negative or overflowing numbers give -1, which the caller takes as not numbered.
int rowOfReference(QStringView reference)
{
    qsizetype i = 0;
    while (i < reference.size() && reference.at(i).isLetter())
        ++i;
    bool ok = false;
    const int row = reference.mid(i).toInt(&ok);
    return ok && row > 0 ? row - 1 : -1;
}

// Turns the stored text of a cell into the text to print, by the cell's type attribute. A missing
// type means a number.
QString cellValue(const QString& type, const QString& raw, const QStringList& shared)
{
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = raw.trimmed().toInt(&ok);
        // The value is a position in the shared strings. One that is no number or lies outside the
        // list gives an empty cell instead of failing the sheet.
        return ok && index >= 0 && index < shared.size() ? shared.at(index) : QString();
    }
    if (type == QLatin1String("b"))
        return raw.trimmed() == QLatin1String("1") ? QStringLiteral("True") : QStringLiteral("False");
    if (type.isEmpty() || type == QLatin1String("n")) {
        bool ok = false;
        const double number = raw.trimmed().toDouble(&ok);
        // Text that does not parse, including the empty text of a cell without a value, is passed
        // on unchanged.
        return ok ? SpreadsheetNumberText(number) : raw;
    }
    return raw; // "str", "e", dates written as ISO text
}

// Highest row and column indexes a sheet may use (Excel's own limits).
constexpr int kMaxRow = 1048575;
// Zero-based, so this is column XFD: 24 * 676 + 6 * 26 + 4 = 16384, less one.
constexpr int kMaxColumn = 16383;

// The common path for files and bytes: finds the sheet by name, loads the shared strings, then
// reads the sheet's part. The archive must already be open.
bool readSheet(XlsxArchive& archive, const QString& sheet, SheetCsvWriter& out, QString* errorText)
{
    QList<SheetEntry> sheets;
    if (!readSheets(archive, archive.label(), &sheets, errorText))
        return false;
    QStringList names;
    for (const SheetEntry& entry : sheets)
        names.append(entry.name);
    // The names were appended in the order of the entries, so the index found here also picks the
    // right part below.
    const qsizetype index = FindSpreadsheetSheet(names, sheet);
    if (index < 0)
        return FailWith(errorText, MissingSheetText(archive.label(), sheet));
    QStringList shared;
    if (!readSharedStringsPart(archive, workbookPart(archive), &shared, errorText))
        return false;
    const auto xml = archive.part(sheets.at(index).part, errorText);
    return xml && ReadXlsxSheetXml(*xml, shared, archive.label(), names.at(index), out, errorText);
}

} // namespace

bool ReadXlsxSharedStrings(const QByteArray& xml, QStringList* strings, QString* errorText)
{
    // Cleared first, since cells address the strings by position and leftovers would shift every
    // index.
    strings->clear();
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("si")) {
            // A sheet cannot use more strings than it may have cells.
            if (strings->size() >= MaxSheetFields)
                return FailWith(errorText, QStringLiteral("The workbook's shared strings are too many to be read."));
            // An empty string is appended too; skipping it would move all later strings one place
            // forward.
            strings->append(readRichText(reader));
        }
    }
    return !reader.hasError() || FailWith(errorText, reader.errorString());
}

bool ReadXlsxSheetXml(const QByteArray& xml, const QStringList& shared, const QString& label, const QString& sheet,
                      SheetCsvWriter& out, QString* errorText)
{
    // Rows may come in any order.
    SheetCells cells;

    QXmlStreamReader reader(xml);
    // Position of the last row and cell seen. The r attribute is optional, so an element without
    // one follows its predecessor; -1 makes the first land on 0.
    int rowIndex = -1;
    int columnIndex = -1;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("row")) {
            const int numbered = rowOfReference(reader.attributes().value(QLatin1String("r")));
            // An unnumbered row after row 5 is row 6. Checking the limit on every row also keeps
            // this addition from overflowing.
            rowIndex = numbered >= 0 ? numbered : rowIndex + 1;
            columnIndex = -1;
            if (rowIndex > kMaxRow)
                return FailWith(errorText, notWorkbookText(label));
            continue;
        }
        // Cells outside a row have no position and are passed over.
        if (reader.name() != QLatin1String("c") || rowIndex < 0)
            continue;
        const int numbered = columnOfReference(reader.attributes().value(QLatin1String("r")));
        columnIndex = numbered >= 0 ? numbered : columnIndex + 1;
        if (columnIndex > kMaxColumn)
            return FailWith(errorText, notWorkbookText(label));
        const QString type = reader.attributes().value(QLatin1String("t")).toString();
        QString raw;
        // Consumes the cell up to its end tag. Other children are skipped, so a formula's own text
        // is ignored and its stored result in "v" is used.
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isEndElement() && reader.name() == QLatin1String("c"))
                break;
            if (!reader.isStartElement())
                continue;
            if (reader.name() == QLatin1String("v"))
                raw = reader.readElementText();
            else if (reader.name() == QLatin1String("is"))
                raw = readRichText(reader);
        }
        if (!cells.add(rowIndex, columnIndex, cellValue(type, raw, shared)))
            return FailWith(errorText, SheetTooLargeText(label, sheet));
    }
    // Comes before anything is written, so XML that breaks off halfway leaves no partial sheet in
    // the output.
    if (reader.hasError())
        return FailWith(errorText, notWorkbookText(label));
    return cells.writeTo(out) || FailWith(errorText, WriteFailureText(out, label, sheet));
}

// The caller's list is replaced only after the whole workbook part was read; on failure it keeps
// what it held.
bool ReadXlsxSheetNames(const QString& fileName, QStringList* names, QString* errorText)
{
    XlsxArchive archive;
    QList<SheetEntry> sheets;
    if (!archive.open(fileName, errorText) || !readSheets(archive, fileName, &sheets, errorText))
        return false;
    names->clear();
    for (const SheetEntry& sheet : sheets)
        names->append(sheet.name);
    return true;
}

bool ReadXlsxSheet(const QString& fileName, const QString& sheet, SheetCsvWriter& out, QString* errorText)
{
    XlsxArchive archive;
    return archive.open(fileName, errorText) && readSheet(archive, sheet, out, errorText);
}

bool ReadXlsxSheetFromBytes(const QByteArray& workbook, const QString& label, const QString& sheet, SheetCsvWriter& out,
                            QString* errorText)
{
    // Lives only for this call, so the caller's bytes need to last no longer than that.
    XlsxArchive archive;
    return archive.openBytes(workbook, label, errorText) && readSheet(archive, sheet, out, errorText);
}

} // namespace tv
