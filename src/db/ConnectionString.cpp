/*
 * Turns connection string text into items, items into an opened-ready target, and targets back
 * into text. Resolving starts with parsing, then picks the provider and fills a target whose unset
 * fields keep the defaults of ConnectionTarget. Formatting quotes values by the same rules the
 * parser reads, so the two have to change together. Masking and comparing build on both, each with
 * its own way to cope with text that does not parse or resolve. No state is kept between calls.
 */
#include "db/ConnectionString.h"

#include <QFileInfo>
#include <QMap>

namespace tv {

namespace {

// The two strings recommended here use keys and provider names that ResolveConnectionString
// accepts; keep them in step when its spellings change.
const char* const kAccessNotSupported =
    "Microsoft Access and Excel files (Jet/ACE OLE DB providers) are not supported. "
    "Convert the data to an SQLite file and use \"Provider=SQLite;Data Source=<file>\", "
    "or use a PostgreSQL server with "
    "\"Provider=PostgreSQL;Host=<host>;Port=5432;Database=<name>;User ID=<user>;Password=<password>\".";

// Decides which items MaskConnectionString hides in a string that parses. A further spelling of
// the password key has to be added here, in the key list of the malformed branch there, and in the
// password lookup of ResolveConnectionString.
bool isPasswordKey(const QString& key)
{
    return key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0
           || key.compare(QLatin1String("Pwd"), Qt::CaseInsensitive) == 0;
}

QString firstValue(const ConnectionStringItems& items, std::initializer_list<const char*> keys)
{
    // The order of the keys outranks the order of the items: with {"Host", "Server"}, the string
    // "Server=a;Host=b" gives "b". An item that is present but empty also ends the search, so
    // "Host=;Server=b" gives an empty text and not "b".
    for (const char* key : keys) {
        for (const auto& item : items)
            if (item.first.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                return item.second;
    }
    return QString();
}

// Tells an item written with an empty value from one that is absent, which the empty text returned
// by firstValue cannot.
bool hasKey(const ConnectionStringItems& items, const char* key)
{
    for (const auto& item : items)
        if (item.first.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Items by key in lower case, the first of a key kept; a provider's name in lower case.
QMap<QString, QString> itemsByKey(const ConnectionStringItems& items)
{
    // The map sorts by key, so two strings with the same items in another order compare equal.
    // Keeping the first of a repeated key matches ConnectionStringValue, which also takes the
    // first.
    QMap<QString, QString> byKey;
    for (const auto& [key, value] : items) {
        const QString folded = key.toLower();
        if (!byKey.contains(folded))
            byKey.insert(folded, folded == QLatin1String("provider") ? value.toLower() : value);
    }
    return byKey;
}

bool setError(QString* errorText, const QString& text)
{
    // Callers may pass a null errorText, as ResolveConnectionString does by default, so the
    // pointer is tested here once for all of them.
    if (errorText)
        *errorText = text;
    return false;
}

} // namespace

// Walks the text once, one item per round, with i at the start of the next item. Text without any
// item, such as "" or ";;", gives an empty list and not nullopt, so a caller that needs items has
// to test for that too.
std::optional<ConnectionStringItems> ParseConnectionString(const QString& text)
{
    ConnectionStringItems items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        // A ';' before the next '=' means that the piece at i has no '=' of its own. In
        // "abc;Host=x" the piece is "abc" and the string is refused; in ";Host=x" it is blank and
        // skipped.
        if (semi != -1 && (eq == -1 || semi < eq)) {
            // An empty item (";;" or trailing blanks) is allowed; anything else needs '='.
            if (!text.mid(i, semi - i).trimmed().isEmpty())
                return std::nullopt;
            i = semi + 1;
            continue;
        }
        if (eq == -1) {
            if (!text.mid(i).trimmed().isEmpty())
                return std::nullopt;
            break;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        if (key.isEmpty())
            return std::nullopt;
        i = eq + 1;
        // Blanks after '=' are passed before the quote test, so that Key= "a;b" is still read as a
        // quoted value.
        while (i < n && text.at(i).isSpace())
            ++i;
        QString value;
        if (i < n && text.at(i) == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text.at(i);
                if (c == QLatin1Char('"')) {
                    // A doubled quote adds one quote and reading goes on; a single one ends the
                    // value. The text "a""b" with its outer quotes gives a"b.
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += c;
                ++i;
            }
            if (!closed)
                return std::nullopt;
            // After the closing quote only blanks may stand before the next ';'. Something like
            // "ab"c is refused rather than cut to ab.
            while (i < n && text.at(i) != QLatin1Char(';')) {
                if (!text.at(i).isSpace())
                    return std::nullopt;
                ++i;
            }
        } else {
            // An unquoted value runs to the next ';' or the end of the text, so '=' may be part of
            // it: "Password=a=b" gives "a=b". A length of -1 makes mid take the whole rest.
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            value = text.mid(i, end == -1 ? -1 : end - i).trimmed();
            i = end == -1 ? n : end;
        }
        items.append({key, value});
        if (i < n && text.at(i) == QLatin1Char(';'))
            ++i;
    }
    return items;
}

QString FormatConnectionString(const ConnectionStringItems& items)
{
    QStringList parts;
    for (const auto& [key, value] : items) {
        // These are the values that the parser would read back differently without quotes: it
        // would cut at ';', take a leading '"' as an opening quote, and trim blanks at the ends. A
        // '=' needs no quotes. The value a"b;c is written as "a""b;c" with the outer quotes.
        const bool quote =
            value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) || value != value.trimmed();
        if (quote) {
            QString escaped = value;
            escaped.replace(QLatin1String("\""), QLatin1String("\"\""));
            parts << key + QLatin1String("=\"") + escaped + QLatin1Char('"');
        } else {
            parts << key + QLatin1Char('=') + value;
        }
    }
    return parts.join(QLatin1Char(';'));
}

QString ConnectionStringValue(const ConnectionStringItems& items, const QString& key)
{
    for (const auto& item : items)
        if (item.first.compare(key, Qt::CaseInsensitive) == 0)
            return item.second;
    return QString();
}

// Works on items when the string parses and on the raw text when it does not, because a malformed
// string may still hold a password and may still be shown.
QString MaskConnectionString(const QString& text)
{
    const auto items = ParseConnectionString(text);
    if (items) {
        ConnectionStringItems masked = *items;
        bool changed = false;
        for (auto& item : masked) {
            if (isPasswordKey(item.first)) {
                item.second = QStringLiteral("*****");
                changed = true;
            }
        }
        // Without a password item the text is returned exactly as written. With one it is joined
        // again from its items, so spacing and quoting may differ from the input.
        return changed ? FormatConnectionString(masked) : text;
    }
    // A malformed string is masked by its text: everything after a password key
    // up to the next ';' is hidden.
    QString result = text;
    static const QStringList keys = {QStringLiteral("password"), QStringLiteral("pwd")};
    for (const QString& key : keys) {
        qsizetype from = 0;
        for (;;) {
            // The word is searched anywhere in the text, as a malformed string has no reliable
            // item borders. A longer key that ends in the word has its value hidden as well.
            const qsizetype at = result.indexOf(key, from, Qt::CaseInsensitive);
            if (at == -1)
                break;
            qsizetype eq = at + key.size();
            while (eq < result.size() && result.at(eq).isSpace())
                ++eq;
            // The word is not followed by '=', so it is no key here. Moving past it is what lets
            // the loop come to an end.
            if (eq >= result.size() || result.at(eq) != QLatin1Char('=')) {
                from = at + key.size();
                continue;
            }
            qsizetype valueStart = eq + 1;
            while (valueStart < result.size() && result.at(valueStart).isSpace())
                ++valueStart;
            // An unclosed quote may hide ';' inside the password: hide the rest.
            const bool quoted = valueStart < result.size() && result.at(valueStart) == QLatin1Char('"');
            qsizetype end = quoted ? -1 : result.indexOf(QLatin1Char(';'), eq + 1);
            if (end == -1)
                end = result.size();
            // The '=' stays and the text after it up to end is replaced. In "Host;Password=ab;X=1"
            // eq is 13 and end is 16, so the two characters from 14 on give way to the mask.
            result.replace(eq + 1, end - eq - 1, QStringLiteral("*****"));
            // Continues behind the '=' and the five asterisks. If the mask changes its length,
            // this step has to change with it.
            from = eq + 6;
        }
    }
    return result;
}

std::optional<ConnectionTarget> ResolveConnectionString(const QString& text, QString* errorText)
{
    if (text.trimmed().isEmpty()) {
        setError(errorText, QStringLiteral("The connection string is empty."));
        return std::nullopt;
    }
    // An empty list is refused here as well, since the parser accepts text made only of ';' and
    // blanks.
    const auto parsed = ParseConnectionString(text);
    if (!parsed || parsed->isEmpty()) {
        setError(errorText, QStringLiteral("The connection string is not valid: it must be a list of "
                                           "Key=Value items separated by ';'."));
        return std::nullopt;
    }
    const ConnectionStringItems& items = *parsed;
    const QString provider = ConnectionStringValue(items, QStringLiteral("Provider")).trimmed();
    const QString dataSource = firstValue(items, {"Data Source", "DataSource", "DBQ"});
    const QString suffix = QFileInfo(dataSource).suffix().toLower();
    // Tested before any provider is chosen, so the file suffix counts whatever the Provider says:
    // "Provider=ODBC;DBQ=a.mdb" is refused too.
    if (provider.contains(QLatin1String("Jet.OLEDB"), Qt::CaseInsensitive)
        || provider.contains(QLatin1String("ACE.OLEDB"), Qt::CaseInsensitive) || suffix == QLatin1String("mdb")
        || suffix == QLatin1String("accdb") || suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx")) {
        setError(errorText, QString::fromLatin1(kAccessNotSupported));
        return std::nullopt;
    }

    ConnectionTarget target;
    // A missing or empty Provider means SQLite, so "Data Source=a.db" alone is enough.
    if (provider.isEmpty() || provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0
        || provider.compare(QLatin1String("SQLite3"), Qt::CaseInsensitive) == 0) {
        // Separates a string that names nothing usable from one that names SQLite but lacks its
        // file; the latter gets the message about the database file below.
        if (!hasKey(items, "Provider") && !hasKey(items, "Data Source") && !hasKey(items, "DataSource")) {
            setError(errorText, QStringLiteral("The connection string names no Provider and no Data Source."));
            return std::nullopt;
        }
        target.provider = DatabaseProvider::SQLite;
        target.fileName = dataSource.trimmed();
        if (target.fileName.isEmpty()) {
            setError(errorText, QStringLiteral("The connection string names no database file (Data Source)."));
            return std::nullopt;
        }
        const QString mode = ConnectionStringValue(items, QStringLiteral("Mode")).trimmed();
        // Only the value "Read", in any letter case, makes the target read-only; another value
        // leaves it writable.
        target.readOnly = mode.compare(QLatin1String("Read"), Qt::CaseInsensitive) == 0;
        const QString busy = firstValue(items, {"Busy Timeout"}).trimmed();
        // A negative or blank value leaves the default of 5000 ms; 0 is accepted.
        if (!busy.isEmpty() && busy.toInt() >= 0)
            target.busyTimeoutMs = busy.toInt();
        return target;
    }
    if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0
        || provider.compare(QLatin1String("PgSQL"), Qt::CaseInsensitive) == 0
        || provider.compare(QLatin1String("Npgsql"), Qt::CaseInsensitive) == 0) {
        target.provider = DatabaseProvider::PostgreSQL;
        const QString host = firstValue(items, {"Host", "Server", "Data Source"}).trimmed();
        if (!host.isEmpty())
            target.host = host;
        const QString port = firstValue(items, {"Port"}).trimmed();
        if (!port.isEmpty()) {
            bool ok = false;
            target.port = port.toInt(&ok);
            // Unlike the timeouts, a bad port is an error and not ignored: "abc", "0" and "70000"
            // are each refused, while a blank one keeps 5432.
            if (!ok || target.port <= 0 || target.port > 65535) {
                setError(errorText, QStringLiteral("The connection string has an invalid Port: %1").arg(port));
                return std::nullopt;
            }
        }
        target.database = firstValue(items, {"Database", "Initial Catalog"}).trimmed();
        // User name and password are not trimmed, because blanks inside quotes may belong to them.
        target.userName = firstValue(items, {"User ID", "UserID", "User", "Username", "UID"});
        target.password = firstValue(items, {"Password", "Pwd"});
        const QString timeout = firstValue(items, {"Timeout", "Connect Timeout", "Connection Timeout"}).trimmed();
        // Text that is no number converts to 0 and so, like 0 and negative values, keeps the
        // default of 10 seconds.
        if (!timeout.isEmpty() && timeout.toInt() > 0)
            target.connectTimeoutSeconds = timeout.toInt();
        if (target.database.isEmpty()) {
            setError(errorText, QStringLiteral("The connection string names no PostgreSQL Database."));
            return std::nullopt;
        }
        return target;
    }
    if (provider.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0
        || provider.compare(QLatin1String("MSDASQL"), Qt::CaseInsensitive) == 0) {
        target.provider = DatabaseProvider::ODBC;
        ConnectionStringItems rest;
        // Every Provider item is dropped, as it is only meant for this function; the others go on
        // in their written order, quoted again where needed.
        for (const auto& item : items)
            if (item.first.compare(QLatin1String("Provider"), Qt::CaseInsensitive) != 0)
                rest.append(item);
        target.odbcConnectionString = FormatConnectionString(rest);
        if (rest.isEmpty()) {
            setError(errorText, QStringLiteral("The ODBC connection string names no data source."));
            return std::nullopt;
        }
        return target;
    }
    setError(
        errorText,
        QStringLiteral("The database provider \"%1\" is not supported. Use SQLite, PostgreSQL or ODBC.").arg(provider));
    return std::nullopt;
}

QString FormatConnectionTarget(const ConnectionTarget& target)
{
    ConnectionStringItems items;
    switch (target.provider) {
    case DatabaseProvider::SQLite:
        items << qMakePair(QStringLiteral("Provider"), QStringLiteral("SQLite"))
              << qMakePair(QStringLiteral("Data Source"), target.fileName);
        if (target.readOnly)
            items << qMakePair(QStringLiteral("Mode"), QStringLiteral("Read"));
        // Compared with a freshly made target, so the default value is stated only in
        // ConnectionTarget.
        if (target.busyTimeoutMs != ConnectionTarget().busyTimeoutMs)
            items << qMakePair(QStringLiteral("Busy Timeout"), QString::number(target.busyTimeoutMs));
        break;
    case DatabaseProvider::PostgreSQL:
        items << qMakePair(QStringLiteral("Provider"), QStringLiteral("PostgreSQL"))
              << qMakePair(QStringLiteral("Host"), target.host)
              << qMakePair(QStringLiteral("Port"), QString::number(target.port))
              << qMakePair(QStringLiteral("Database"), target.database)
              << qMakePair(QStringLiteral("User ID"), target.userName)
              << qMakePair(QStringLiteral("Password"), target.password);
        if (target.connectTimeoutSeconds != ConnectionTarget().connectTimeoutSeconds)
            items << qMakePair(QStringLiteral("Timeout"), QString::number(target.connectTimeoutSeconds));
        break;
    // Returns at once because the ODBC part is already a joined list of items; passing it through
    // FormatConnectionString as a value would quote it as a whole.
    case DatabaseProvider::ODBC: return QStringLiteral("Provider=ODBC;") + target.odbcConnectionString;
    }
    return FormatConnectionString(items);
}

bool SameConnectionString(const QString& a, const QString& b)
{
    // Also makes two identical strings equal when neither of them can be parsed.
    if (a == b)
        return true;
    const auto targetA = ResolveConnectionString(a);
    const auto targetB = ResolveConnectionString(b);
    if (targetA && targetB && targetA->provider != DatabaseProvider::ODBC)
        return *targetA == *targetB;
    const auto itemsA = ParseConnectionString(a);
    const auto itemsB = ParseConnectionString(b);
    return itemsA && itemsB && itemsByKey(*itemsA) == itemsByKey(*itemsB);
}

} // namespace tv
