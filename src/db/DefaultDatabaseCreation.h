#pragma once
// The first start: when the default SQLite system database is missing, the
// operator is offered to create it with the organisation and a first
// (administrator) operator, as `vaneadmin init-db` does.

#include <QString>

namespace tv {

enum class DefaultDatabaseOffer {
    NotNeeded, // not an SQLite file, or the file is there
    Declined,  // the operator said no or cancelled a question
    Created,
    Failed // creation went wrong; the operator was told and nothing is left behind
};

DefaultDatabaseOffer OfferDefaultDatabaseCreation(const QString& connectionString);

} // namespace tv
