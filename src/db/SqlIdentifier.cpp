/*
 * Accepts or refuses a table or column name by its characters alone, with no look at the database.
 * Both public functions run the same two tests, first for a plain name and then for the inside of
 * a quoted one, so they agree on what is refused. A quoted name is taken out of its own quotes and
 * put into double ones: [Order Items] becomes "Order Items".
 */
#include "db/SqlIdentifier.h"

namespace tv {

namespace {

bool isPlainName(QStringView name)
{
    if (name.isEmpty() || name.front().isDigit())
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    return true;
}

// The inside of a quoted name, or nullopt when `name` is not quoted.
std::optional<QStringView> quotedInside(QStringView name)
{
    // The shortest quoted name has three characters. This turns away [] and also a lone quote
    // character, which would otherwise match as both first and last.
    if (name.size() < 3)
        return std::nullopt;
    const QChar first = name.front();
    const QChar last = name.back();
    if ((first == QLatin1Char('[') && last == QLatin1Char(']'))
        || (first == QLatin1Char('"') && last == QLatin1Char('"'))
        || (first == QLatin1Char('`') && last == QLatin1Char('`')))
        return name.mid(1, name.size() - 2);
    return std::nullopt;
}

bool isQuotedNameValid(QStringView inside)
{
    if (inside.trimmed().isEmpty())
        return false;
    // No quote or bracket passes here, so the text cannot end the quotes that QuoteSqlIdentifier
    // puts around it.
    for (QChar c : inside)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(' ')))
            return false;
    return true;
}

} // namespace

bool IsValidSqlIdentifier(const QString& name)
{
    if (isPlainName(name))
        return true;
    const auto inside = quotedInside(name);
    return inside && isQuotedNameValid(*inside);
}

std::optional<QString> QuoteSqlIdentifier(const QString& name, DatabaseProvider provider)
{
    if (isPlainName(name))
        return name;
    const auto inside = quotedInside(name);
    if (!inside || !isQuotedNameValid(*inside))
        return std::nullopt;
    Q_UNUSED(provider); // '"' is the standard quote of SQLite, PostgreSQL and ODBC sources alike
    return QLatin1Char('"') + inside->toString() + QLatin1Char('"');
}

} // namespace tv
