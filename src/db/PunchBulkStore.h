#pragma once
// The PostgreSQL way of storing a poll's punches: the rows go to the server
// in one COPY into a temporary table, and one INSERT ... SELECT takes the new
// ones into Transactions, instead of one round trip per punch. Part of
// TransactionStore; the caller holds the transaction.

#include "db/SqlSession.h"
#include "db/TransactionStore.h"

#include <QList>

namespace tv {

// Inserts the punches that are not stored yet, in their order, on the
// session's open transaction: a punch is stored already when Transactions
// holds its machine (or, with more than one, any of `sameTerminal`),
// terminal serial number, sequence number and raw record; a punch listed
// twice is stored once. `added` and `addedFlagged` get how many were new and
// how many of those carry a flag. False and the error text on failure (the
// caller rolls back).
bool StorePunchesByCopy(SqlSession& session, const QList<StoredPunch>& punches, const QList<int>& sameTerminal,
                        int* added, int* addedFlagged, QString* errorText);

} // namespace tv
