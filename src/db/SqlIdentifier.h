#pragma once
// Table and column names in SQL texts. Names cannot be bound as values, so a
// name that comes from settings is checked and quoted before it is used.

#include "db/ConnectionString.h"

#include <QString>

#include <optional>

namespace tv {

// True for a plain name (letters, digits, '_', not starting with a digit) and
// for a name in [brackets], "double quotes" or `back quotes` made of letters,
// digits, '_' and spaces.
bool IsValidSqlIdentifier(const QString& name);
// The name as the engine wants it: a plain name stays unquoted (so PostgreSQL
// folds it like the schema's own names), a bracketed or quoted one gets the
// engine's quotes. nullopt for a name that IsValidSqlIdentifier refuses.
std::optional<QString> QuoteSqlIdentifier(const QString& name, DatabaseProvider provider);

} // namespace tv
