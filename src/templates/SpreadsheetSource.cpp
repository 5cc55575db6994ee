/*
 * Decides whether a connection string names a workbook and turns such a string into a file name, a
 * format and a header-row flag. The yes/no question and the resolving function parse the string
 * and apply the same test, but resolving goes further: a string that passes the test is still
 * refused when it has no data source or the file's format is not recognised. The other functions
 * reduce quoted sheet and column names to plain ones and build the preset string, which is written
 * so that it passes that same test.
 */
#include "templates/SpreadsheetSource.h"

#include "db/ConnectionString.h"

#include <QFileInfo>

namespace tv {

namespace {

void setError(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
}

QString dataSourceOf(const ConnectionStringItems& items)
{
    // The keys are tried in this order and the first value that is not blank wins, so a blank
    // "Data Source" falls through to "DBQ".
    for (const char* key : {"Data Source", "DataSource", "DBQ"}) {
        const QString value = ConnectionStringValue(items, QString::fromLatin1(key)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

bool namesWorkbook(const ConnectionStringItems& items)
{
    const QString provider = ConnectionStringValue(items, QStringLiteral("Provider")).trimmed();
    if (provider.compare(QLatin1String("Spreadsheet"), Qt::CaseInsensitive) == 0)
        return true;
    const QString properties = ConnectionStringValue(items, QStringLiteral("Extended Properties"));
    // Jet and ACE open ordinary databases too, so the provider alone decides nothing; the extended
    // properties must also mention Excel or Text. Matching a part of the name accepts any version
    // number after it, as in "Microsoft.Jet.OLEDB.4.0".
    const bool jet = provider.contains(QLatin1String("Jet.OLEDB"), Qt::CaseInsensitive)
                     || provider.contains(QLatin1String("ACE.OLEDB"), Qt::CaseInsensitive);
    if (jet
        && (properties.contains(QLatin1String("Excel"), Qt::CaseInsensitive)
            || properties.contains(QLatin1String("Text"), Qt::CaseInsensitive)))
        return true;
    // The file's extension is the last resort and counts whatever the provider is. Without a data
    // source the suffix is empty and matches nothing.
    const QString suffix = QFileInfo(dataSourceOf(items)).suffix().toLower();
    return suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm")
           || suffix == QLatin1String("csv");
}

// "HDR=NO" inside the extended properties (or as an item of its own). The
// properties are a free list such as "Excel 12.0 Xml;HDR=NO".
bool headerRowOff(const ConnectionStringItems& items)
{
    QString hdr = ConnectionStringValue(items, QStringLiteral("HDR")).trimmed();
    if (hdr.isEmpty()) {
        const QString properties = ConnectionStringValue(items, QStringLiteral("Extended Properties"));
        // "Excel 8.0;HDR=NO" splits into "Excel 8.0", skipped for want of an equals sign, and
        // "HDR=NO", which gives "NO". The loop runs to the end, so the last HDR part wins. An HDR
        // item of its own takes precedence over this search.
        for (const QString& part : properties.split(QLatin1Char(';'))) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            if (eq > 0 && part.left(eq).trimmed().compare(QLatin1String("HDR"), Qt::CaseInsensitive) == 0)
                hdr = part.mid(eq + 1).trimmed();
        }
    }
    return hdr.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
}

QString stripQuotes(QString name)
{
    name = name.trimmed();
    // With fewer than two characters, a lone quote would count as both its own opening and closing
    // mark. One call removes one matching pair only.
    if (name.size() >= 2) {
        const QChar first = name.front();
        const QChar last = name.back();
        if ((first == QLatin1Char('[') && last == QLatin1Char(']'))
            || (first == QLatin1Char('`') && last == QLatin1Char('`'))
            || (first == QLatin1Char('\'') && last == QLatin1Char('\''))
            || (first == QLatin1Char('"') && last == QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
    }
    return name;
}

} // namespace

bool IsSpreadsheetConnectionString(const QString& connectionString)
{
    const auto items = ParseConnectionString(connectionString);
    return items && namesWorkbook(*items);
}

std::optional<SpreadsheetSource> ResolveSpreadsheetSource(const QString& connectionString, QString* errorText)
{
    const auto items = ParseConnectionString(connectionString);
    if (!items || !namesWorkbook(*items)) {
        setError(errorText, QStringLiteral("The connection string does not name a workbook."));
        return std::nullopt;
    }
    SpreadsheetSource source;
    source.fileName = dataSourceOf(*items);
    if (source.fileName.isEmpty()) {
        setError(errorText, QStringLiteral("The connection string names no workbook file (Data Source)."));
        return std::nullopt;
    }
    const auto format = WorkbookFormatOf(source.fileName);
    if (!format) {
        setError(errorText,
                 QStringLiteral("\"%1\" is not a workbook this program reads: use an .xls, .xlsx or .csv file.")
                     .arg(source.fileName));
        return std::nullopt;
    }
    source.format = *format;
    source.firstRowHasNames = !headerRowOff(*items);
    return source;
}

QString SpreadsheetSheetName(const QString& tableName)
{
    QString name = tableName;
    // Quotes and the dollar sign can be nested either way. "['Sheet1$']" loses its brackets in the
    // first pass, then its quotes and the dollar in the second; "'Sheet1'$" loses the dollar first
    // and the quotes after it.
    for (int pass = 0; pass < 2; ++pass) {
        name = stripQuotes(name);
        if (name.endsWith(QLatin1Char('$')))
            name.chop(1);
    }
    return name;
}

QString SpreadsheetColumnName(const QString& fieldName)
{
    return stripQuotes(fieldName);
}

QString ExcelPresetConnectionString(const QString& dataFolder)
{
    QString file = dataFolder + QString::fromLatin1(ExcelPresetFileName);
    // A folder holding ';' or '"' only survives in quotes.
    if (file.contains(QLatin1Char(';')) || file.contains(QLatin1Char('"')))
        file = QLatin1Char('"') + QString(file).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    // The extended properties contain semicolons, so they must stay in quotes or they would be
    // split into separate items.
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file + QStringLiteral(";")
           + QStringLiteral("Extended Properties=\"Excel 8.0;HDR=YES;\"");
}

} // namespace tv
