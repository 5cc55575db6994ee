/*
 * Loads stored punches for a set of machines and a span of days into memory and serves them as a
 * flat, read-only table. The setters only note what is wanted; load() runs the queries, fills in
 * the names and swaps the rows in one model reset. The status sentence is built from the same
 * members that load() leaves behind, so it has to be rebuilt after they change. data() gives
 * display text and, for sorting, numbers in two columns.
 */
#include "templates/PunchListModel.h"

#include "base/AppContext.h"
#include "operations/PunchCsv.h"
#include "templates/EmployeeNamesSource.h"
#include "terminal/PunchLogRecords.h"

#include <QLocale>
#include <QStringList>

namespace tv {

PunchListModel::PunchListModel(const AppContext& context, const EmployeeNamesSource& names, QObject* parent)
    : QAbstractTableModel(parent), m_context(context), m_names(names)
{}

void PunchListModel::setMachines(const QList<int>& machineIds, bool everyMachine)
{
    m_machineIds = machineIds;
    m_everyMachine = everyMachine;
}

void PunchListModel::setDays(std::optional<QDate> from, std::optional<QDate> to)
{
    m_from = from;
    m_to = to;
}

// The loaded mark goes down with the rows, so updateStatusText() leaves the status empty until the
// next load() instead of claiming that there are no punches.
void PunchListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_losses.clear();
    m_total = 0;
    m_loaded = false;
    endResetModel();
    setStatusText(QString());
}

void PunchListModel::setShownNewestFirst(bool newestFirst)
{
    m_shownNewestFirst = newestFirst;
    updateStatusText();
}

bool PunchListModel::load(QString* errorText)
{
    QList<PunchRow> rows;
    QList<PunchLossRow> losses;
    int total = 0;
    QString error;
    bool ok = true;
    // An empty ID list in the query stands for every machine. Having no machines must therefore
    // skip the queries, or an empty group would list the whole network.
    if (m_everyMachine || !m_machineIds.isEmpty()) {
        PunchQuery query;
        query.from = m_from;
        query.to = m_to;
        query.machineIds = m_everyMachine ? QList<int>() : m_machineIds;
        query.newestFirst = true;
        query.limit = m_cap;
        // With the default cap of 1000 the limit is 10 * 1000 = 10000. A total of 10001 then only
        // means "more than 10,000".
        query.countAtMost = countLimit();
        query.employeeNames = false; // the names source gives them
        query.flaggedByPollDay = true;
        // The chain stops at the first failure, so `error` holds the text of the read that failed.
        ok = CountPunches(m_context.SystemConnectionString, query, &total, &error)
             && ReadPunches(m_context.SystemConnectionString, query, &rows, &error)
             && ReadPunchLosses(m_context.SystemConnectionString, query, &losses, &error);
    }
    // A later read can fail after an earlier one has filled its result. All three are dropped so
    // that no partial list is shown beside the error.
    if (!ok) {
        rows.clear();
        losses.clear();
        total = 0;
    }
    // Names are filled in before the reset, so views get finished rows. A punch without a user ID
    // gets an empty name.
    for (PunchRow& row : rows)
        row.fullName = row.userId ? m_names.LookupEmployeeName(QString::number(*row.userId)) : QString();

    beginResetModel();
    m_rows = rows;
    m_losses = losses;
    m_total = total;
    endResetModel();

    // Set after a failed load too, because updateStatusText() would otherwise return early and the
    // error would not be shown.
    m_loaded = true;
    m_loadError = ok ? QString() : error;
    updateStatusText();
    if (!ok && errorText)
        *errorText = error;
    return ok;
}

void PunchListModel::updateStatusText()
{
    if (!m_loaded)
        return;
    const QLocale english(QLocale::English);
    const QString shown = english.toString(qsizetype(m_rows.size()));
    const QString order = m_shownNewestFirst ? QStringLiteral(", newest first") : QString();
    QString text;
    // The order of the cases matters: an error also leaves the list empty, and having no machines
    // must not read as having no stored punches. The test against countLimit() comes before the
    // one against the row count, since a total past the limit is not exact. With cap 1000, a total
    // of 2500 gives "The latest 1,000 of 2,500 punches".
    if (!m_loadError.isEmpty())
        text = QStringLiteral("The punches cannot be read: ") + m_loadError;
    else if (!m_everyMachine && m_machineIds.isEmpty())
        text = QStringLiteral("No machines here, so no punches.");
    else if (m_rows.isEmpty())
        text = (m_from || m_to) ? QStringLiteral("No punches on the chosen days.")
                                : QStringLiteral("No punches stored yet: \"Poll Raw Data\" brings them from the "
                                                 "terminals.");
    else if (m_total > countLimit())
        text = QStringLiteral("The latest %1 of more than %2 punches%3; choose days to see older ones.")
                   .arg(shown, english.toString(countLimit()), order);
    else if (m_total > m_rows.size())
        text = QStringLiteral("The latest %1 of %2 punches%3; choose days to see older ones.")
                   .arg(shown, english.toString(m_total), order);
    else
        text = m_rows.size() == 1 ? QStringLiteral("1 punch.") : QStringLiteral("%1 punches%2.").arg(shown, order);
    // Losses are added to whichever sentence was chosen, even when no punch is listed. The first
    // entry serves as the latest because the losses are held newest first.
    if (m_loadError.isEmpty() && !m_losses.isEmpty()) {
        qint64 lost = 0;
        for (const PunchLossRow& loss : std::as_const(m_losses))
            lost += loss.lost;
        const PunchLossRow& latest = m_losses.constFirst();
        text += QStringLiteral(" %1 punches were lost on the terminals before they were polled (latest: %2 "
                               "on %3, found %4).")
                    .arg(english.toString(lost), english.toString(latest.lost),
                         latest.machineName.isEmpty() ? QString::number(latest.machineId) : latest.machineName,
                         latest.detectedAt);
    }
    setStatusText(text);
}

bool PunchListModel::exportCsv(const QString& fileName, QString* errorText) const
{
    // Rows go out in the order load() read them; sorting in a proxy above this model does not
    // change the file.
    return WritePunchCsv(fileName, m_rows, m_losses, errorText);
}

QString PunchListModel::flagsText(int flags)
{
    // The flags are separate bits, so several can apply at once: PunchTimeImpossible with
    // PunchClockSuspect gives "impossible time, clock suspect", and 0 gives an empty text.
    QStringList names;
    if (flags & PunchTimeImpossible)
        names << QStringLiteral("impossible time");
    if (flags & PunchUserIdUnreadable)
        names << QStringLiteral("unreadable ID");
    if (flags & PunchClockSuspect)
        names << QStringLiteral("clock suspect");
    return names.join(QStringLiteral(", "));
}

void PunchListModel::setStatusText(const QString& text)
{
    if (text == m_statusText)
        return;
    m_statusText = text;
    emit statusTextChanged(text);
}

int PunchListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent has to report zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PunchListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PunchListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != SortRole))
        return {};
    const PunchRow& row = m_rows.at(index.row());
    // Sorted as text, "10" would come before "9". A missing user ID sorts as -1, ahead of the IDs
    // from 0 up.
    if (role == SortRole && index.column() == ColUserID)
        return row.userId ? QVariant(qlonglong(*row.userId)) : QVariant(qlonglong(-1));
    if (role == SortRole && index.column() == ColSequence)
        return QVariant(qlonglong(row.sequence));
    // Reached for both roles; the columns not handled above sort by the text they show.
    switch (index.column()) {
    case ColMachine: return row.machineName.isEmpty() ? QString::number(row.machineId) : row.machineName;
    case ColSequence: return QString::number(row.sequence);
    case ColUserID: return row.userId ? QString::number(*row.userId) : QString();
    case ColName: return row.fullName;
    case ColPunchTime: return row.punchTime;
    case ColKind: return PunchKindName(row.kind);
    case ColFlags: return flagsText(row.flags);
    case ColPolledAt: return row.polledAt;
    default: return {};
    }
}

QVariant PunchListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const captions[ColumnCount] = {"Machine",    "Sequence", "User ID", "Name",
                                                      "Punch Time", "Kind",     "Flags",   "Polled At"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(captions[section]) : QVariant();
}

} // namespace tv
