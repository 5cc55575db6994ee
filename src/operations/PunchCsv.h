#pragma once
// The punches as a CSV file for payroll: a header line, then one line per
// punch with the employee's name, in the order given, then one line per loss
// the terminals reported (kind "lost", the count in the last column, Lost,
// which is empty for a punch). The desk's Transactions view and `vaneadmin
// punches export` both write through it.

#include "db/TransactionStore.h"

#include <QList>
#include <QString>

namespace tv {

// The file's text: lines end with CR LF; a field with a comma, a quote or a
// line break is quoted, and one that begins like a spreadsheet formula is
// kept as text.
QString PunchCsvText(const QList<PunchRow>& rows, const QList<PunchLossRow>& losses = {});

// Writes PunchCsvText(rows, losses) as UTF-8; the file is replaced only when
// the whole text was written. False and the reason on failure.
bool WritePunchCsv(const QString& fileName, const QList<PunchRow>& rows, const QList<PunchLossRow>& losses,
                   QString* errorText);

} // namespace tv
