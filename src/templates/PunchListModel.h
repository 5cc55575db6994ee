#pragma once
// The punches of one machine, one group's machines or the whole network as a
// table, newest first: at most `cap` rows, with the employees' names from the
// names source and a status text that says what is shown, the losses the
// terminals reported included; with days chosen, the flagged punches polled
// on those days are shown as well, whatever time they carry. The Transactions
// tab is a view of it; exporting writes exactly the rows it holds.

#include "db/TransactionStore.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tv {

struct AppContext;
class EmployeeNamesSource;

class PunchListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColMachine = 0,
        ColSequence,
        ColUserID,
        ColName,
        ColPunchTime,
        ColKind,
        ColFlags,
        ColPolledAt,
        ColumnCount
    };
    // The value a header click sorts by: sequence and user ID as numbers, else the text shown.
    static constexpr int SortRole = Qt::UserRole;
    static constexpr int DefaultCap = 1000;
    // The count stops at this many times the cap: counting every punch of
    // years would cost far more than reading the page.
    static constexpr int CountFactor = 10;

    PunchListModel(const AppContext& context, const EmployeeNamesSource& names, QObject* parent = nullptr);

    // Which machines' punches: these machines, or with `everyMachine` all.
    // The rows are read again by load().
    void setMachines(const QList<int>& machineIds, bool everyMachine = false);
    // The first and last day included; nullopt leaves that end open.
    void setDays(std::optional<QDate> from, std::optional<QDate> to);
    void setCap(int cap) { m_cap = cap; }

    // Reads the rows; on failure the list is empty, the status text says why
    // and the error text is handed out.
    bool load(QString* errorText = nullptr);
    // Empties the list (another node is shown).
    void clear();

    const QList<PunchRow>& rows() const { return m_rows; }
    // The losses the machines' terminals reported on the chosen days, newest first.
    const QList<PunchLossRow>& losses() const { return m_losses; }
    // How many punches the machines and days hold; counted no further than
    // countLimit() + 1, which reads as "more than countLimit()".
    int total() const { return m_total; }
    int countLimit() const { return CountFactor * m_cap; }
    QString statusText() const { return m_statusText; }
    // Whether the rows are shown in the order read (newest first) or sorted
    // by a column; the status text says "newest first" only in the former.
    void setShownNewestFirst(bool newestFirst);
    // Writes the rows shown, in their order, and the losses with the export's CSV writer.
    bool exportCsv(const QString& fileName, QString* errorText) const;

    // What the column "Flags" shows: the flags' names joined by ", ".
    static QString flagsText(int flags);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void statusTextChanged(const QString& text);

private:
    void setStatusText(const QString& text);
    void updateStatusText();

    const AppContext& m_context;
    const EmployeeNamesSource& m_names;
    QList<int> m_machineIds;
    bool m_everyMachine = false;
    std::optional<QDate> m_from;
    std::optional<QDate> m_to;
    int m_cap = DefaultCap;
    QList<PunchRow> m_rows;
    QList<PunchLossRow> m_losses;
    int m_total = 0;
    bool m_loaded = false;
    QString m_loadError;
    bool m_shownNewestFirst = true;
    QString m_statusText;
};

} // namespace tv
