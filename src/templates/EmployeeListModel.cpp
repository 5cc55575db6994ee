/*
 * Holds the rows of an employee list with their ticks and presents them to Qt's views as a flat
 * table. Rows stay where they were stored; m_order maps a list position to a stored position, and
 * sorting rearranges that map alone. m_checked runs parallel to the stored rows, so a tick follows
 * its employee through a sort, and m_checkedCount must match it after every change. Changes of
 * ticks end in dataChanged for the check boxes and checksChanged for whoever shows the count. The
 * focused row is kept as a list position and has to be translated when the order changes.
 */
#include "templates/EmployeeListModel.h"

#include "base/TextDateHelpers.h"
#include "templates/EmployeeAuthority.h"
#include "templates/EmployeeRowOrder.h"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace tv {

EmployeeListModel::EmployeeListModel(EmployeeListKind kind, QObject* parent)
    : QAbstractTableModel(parent), m_kind(kind), m_columns(EmployeeListColumnCount(kind))
{}

int EmployeeListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a table.
    return parent.isValid() ? 0 : count();
}

int EmployeeListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

// `index` is a list position. From column 3 on the same number means different things in the two
// kinds, so these cases must follow the tables in EmployeeListColumns. A name of blanks alone is
// replaced by the UserID, so that the row can still be told apart.
QString EmployeeListModel::cellText(int index, int column) const
{
    const TUserNodeData& r = row(index);
    if (column == ColEmployeeName)
        return r.Name.trimmed().isEmpty() ? r.UserID : r.Name;
    if (column == ColEmployeeID)
        return r.UserID;
    if (m_kind == EmployeeListKind::Templates) {
        switch (column) {
        case 3: return r.Template;
        case 4: return AuthorityCellText(r.Authority);
        case 5: return r.Reject;
        case 6: return r.TimeZone;
        default: return QString();
        }
    }
    switch (column) {
    case 3: return QString::number(r.InMachines);
    case 4: return QString::number(r.Versions);
    case 5: return r.Template;
    case 6: return AuthorityCellText(r.Authority);
    case 7: return r.Reject;
    case 8: return r.TimeZone;
    default: return QString();
    }
}

QVariant EmployeeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: return cellText(index.row(), column);
    case Qt::CheckStateRole:
        if (column == ColEmployeeName)
            return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case ImageRole: {
        // Sent as an int because the delegate reads it with toInt(); None stands for no picture.
        // The ID column has a picture just while duplicate marks are switched on, and then every
        // row gets one, a warning or the plain mark.
        EmployeeListImage image = EmployeeListImage::None;
        if (column == ColEmployeeName)
            image = m_kind == EmployeeListKind::Templates ? EmployeeListImage::Employee : EmployeeListImage::Name;
        else if (column == ColPointer && index.row() == m_focusedRow)
            image = EmployeeListImage::Pointer;
        else if (column == ColEmployeeID && m_kind == EmployeeListKind::Templates && m_duplicateMarks)
            image = row(index.row()).Duplicate ? EmployeeListImage::DuplicateWarning : EmployeeListImage::Plain;
        return int(image);
    }
    case BoldRole: return m_kind == EmployeeListKind::Names && row(index.row()).Enrolled;
    case StaticTextRole: return column == ColEmployeeName ? row(index.row()).StaticText : QString();
    default: return QVariant();
    }
}

QVariant EmployeeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns)
        return QVariant();
    // Works because a column's number is also its place in the list; the range test above keeps
    // at() within bounds.
    return EmployeeListColumns(m_kind).at(section).header;
}

Qt::ItemFlags EmployeeListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ColEmployeeName)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool EmployeeListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != ColEmployeeName || index.row() >= count())
        return false;
    // setChecked emits the signals itself, and none when the state is unchanged. A partially
    // checked value counts as unticked.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

void EmployeeListModel::clear()
{
    // The vectors keep their capacity: the next load of a list of the same
    // size fills them without moving a row.
    beginResetModel();
    // The sort column and the next click's direction are not reset here, so they carry over to the
    // next load, whose rows arrive in load order.
    m_rows.clear();
    m_checked.clear();
    m_order.clear();
    m_checkedCount = 0;
    m_focusedRow = -1;
    endResetModel();
    emit checksChanged();
}

void EmployeeListModel::reserve(int rows)
{
    if (rows <= 0)
        return;
    m_rows.reserve(size_t(rows));
    m_checked.reserve(size_t(rows));
    m_order.reserve(size_t(rows));
}

// Lends the emptied row storage to a loader; while the model still has rows, the caller gets an
// empty vector instead. After the swap m_rows has no capacity, which lets appendRows take the
// filled vector over whole.
std::vector<TUserNodeData> EmployeeListModel::takeRoom()
{
    std::vector<TUserNodeData> room;
    if (m_rows.empty())
        room.swap(m_rows);
    return room;
}

void EmployeeListModel::appendRows(std::vector<TUserNodeData>&& rows)
{
    if (rows.empty())
        return;
    const int first = count();
    // The last row is inclusive: two rows added to three are announced as 3 to 4.
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    const size_t needed = m_rows.size() + rows.size();
    // Applies when nothing is stored and the reserved room is too small. After a names load has
    // reserved its full count, a batch fits and is moved in below instead.
    if (m_rows.empty() && m_rows.capacity() < rows.size()) {
        m_rows.swap(rows); // a whole list at once: taken over as it is
        reserve(int(needed));
    } else {
        // At least doubles the room, since growing to the exact size would move the stored rows
        // again at every batch.
        if (needed > m_rows.capacity())
            reserve(int(std::max(needed, m_rows.capacity() * 2)));
        std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
    }
    m_checked.resize(m_rows.size(), 0);
    // New rows go to the end of the list even if it is sorted: the order {2, 0, 1} with two rows
    // added becomes {2, 0, 1, 3, 4}.
    for (int stored = int(m_order.size()); stored < int(m_rows.size()); ++stored)
        m_order.push_back(stored);
    endInsertRows();
    rows.clear();
}

// Replaces the data under a list position. The tick stays, and the row keeps its place even if its
// sort value has changed.
void EmployeeListModel::setRow(int index, const TUserNodeData& data)
{
    if (index < 0 || index >= count())
        return;
    m_rows[size_t(m_order[size_t(index)])] = data;
    emit dataChanged(this->index(index, 0), this->index(index, m_columns - 1));
}

// Does nothing when the tick already has this state; otherwise m_checkedCount would drift, as it
// is adjusted by one and not recounted.
void EmployeeListModel::setChecked(int index, bool checked)
{
    if (index < 0 || index >= count() || isChecked(index) == checked)
        return;
    m_checked[size_t(m_order[size_t(index)])] = checked ? 1 : 0;
    m_checkedCount += checked ? 1 : -1;
    const QModelIndex cell = this->index(index, ColEmployeeName);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
    emit checksChanged();
}

// One signal spans the whole check box column; an empty list has no last row to name, so just the
// count is announced.
void EmployeeListModel::notifyAllChecks()
{
    if (!m_rows.empty())
        emit dataChanged(index(0, ColEmployeeName), index(count() - 1, ColEmployeeName), {Qt::CheckStateRole});
    emit checksChanged();
}

void EmployeeListModel::checkAll()
{
    std::fill(m_checked.begin(), m_checked.end(), 1);
    m_checkedCount = count();
    notifyAllChecks();
}

void EmployeeListModel::uncheckAll()
{
    std::fill(m_checked.begin(), m_checked.end(), 0);
    m_checkedCount = 0;
    notifyAllChecks();
}

void EmployeeListModel::invertChecks()
{
    for (char& c : m_checked)
        c = c ? 0 : 1;
    // Of 5 rows with 2 ticked, 3 are ticked afterwards.
    m_checkedCount = count() - m_checkedCount;
    notifyAllChecks();
}

// Ticks the rows whose UserID lies within `from` and `to`, both included. Without clearPrevious
// earlier ticks remain, so the total is counted afresh. A UserID that is not an integer is not
// ticked by the range.
void EmployeeListModel::checkRange(int from, int to, bool clearPrevious)
{
    int ticked = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (clearPrevious)
            m_checked[i] = 0;
        int id = 0;
        if (TryParseInteger(m_rows[i].UserID, id) && id >= from && id <= to)
            m_checked[i] = 1;
        ticked += m_checked[i];
    }
    m_checkedCount = ticked;
    notifyAllChecks();
}

// Leaves one tick, on the first row in list order whose UserID text equals the number's plain
// decimal form, and returns its list position. Without a match it returns -1 and the earlier ticks
// stay.
int EmployeeListModel::selectOnlyUser(int userId)
{
    const QString wanted = QString::number(userId);
    for (int index = 0; index < count(); ++index) {
        if (row(index).UserID != wanted)
            continue;
        std::fill(m_checked.begin(), m_checked.end(), 0);
        m_checked[size_t(m_order[size_t(index)])] = 1;
        m_checkedCount = 1;
        notifyAllChecks();
        return index;
    }
    return -1;
}

// Goes through m_order, so the pairs come in the order seen on screen, such as "17,0" for employee
// 17 with MachineID 0.
QStringList EmployeeListModel::CollectSelectedRows() const
{
    QStringList pairs;
    pairs.reserve(m_checkedCount);
    for (const int stored : m_order) {
        if (m_checked[size_t(stored)]) {
            const TUserNodeData& r = m_rows[size_t(stored)];
            pairs << r.UserID.trimmed() + QLatin1Char(',') + r.MachineID.trimmed();
        }
    }
    return pairs;
}

bool EmployeeListModel::userIdBounds(int* lowest, int* highest) const
{
    bool any = false;
    for (const TUserNodeData& r : m_rows) {
        int id = 0;
        if (!TryParseInteger(r.UserID, id))
            continue;
        // `any` is tested first because the caller's values may be unset before the first number.
        // When false is returned, neither has been written.
        if (!any || id < *lowest)
            *lowest = id;
        if (!any || id > *highest)
            *highest = id;
        any = true;
    }
    return any;
}

void EmployeeListModel::setFocusedRow(int index)
{
    // A position past the end means no focus. The stored position cannot go stale, as rows leave
    // the list through clear() alone, which resets it.
    if (index >= count())
        index = -1;
    if (index == m_focusedRow)
        return;
    const int previous = m_focusedRow;
    m_focusedRow = index;
    for (int r : {previous, index}) {
        if (r >= 0) {
            const QModelIndex cell = this->index(r, ColPointer);
            emit dataChanged(cell, cell, {ImageRole});
        }
    }
}

void EmployeeListModel::setDuplicateMarks(bool shown)
{
    if (shown == m_duplicateMarks)
        return;
    m_duplicateMarks = shown;
    if (!m_rows.empty())
        emit dataChanged(index(0, ColEmployeeID), index(count() - 1, ColEmployeeID), {ImageRole});
}

void EmployeeListModel::sort(int column, Qt::SortOrder order)
{
    sortRows(column, order);
}

// The first click on a column sorts ascending, the second descending, the third ascending again;
// another column starts over. The signal goes out even when the column has no sort key and the
// order stays. Calls of sort() do not affect this alternation.
void EmployeeListModel::sortByHeaderClick(int column)
{
    if (column != m_sortColumn) {
        m_sortColumn = column;
        m_nextDirection = Qt::AscendingOrder;
    }
    const Qt::SortOrder order = m_nextDirection;
    sortRows(column, order);
    m_nextDirection = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    emit sortedByHeader(column, order);
}

// Sorts pairs of key and list position, with the keys fetched once per row. The sort is stable,
// and descending uses its own comparison instead of a reversal, so rows with equal keys keep their
// previous order in both directions. Sorting by one column and then by another thus leaves the
// first as the order within equal values.
void EmployeeListModel::sortRows(int column, Qt::SortOrder order)
{
    const size_t n = m_order.size();
    const EmployeeSortKey key = EmployeeSortKeyOf(m_kind, column);
    if (n < 2 || key == EmployeeSortKey::None)
        return; // every row compares equal: a stable sort keeps the order
    const bool ascending = order == Qt::AscendingOrder;

    // sorted[i]: the list position whose row goes to position i.
    std::vector<int> sorted(n);
    if (key == EmployeeSortKey::Integer) {
        std::vector<std::pair<int, int>> keys(n);
        for (size_t i = 0; i < n; ++i)
            keys[i] = {EmployeeSortInteger(m_kind, column, row(int(i))), int(i)};
        if (ascending)
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        else
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < n; ++i)
            sorted[i] = keys[i].second;
    } else {
        // The texts' characters are reached directly, without going through the rows.
        std::vector<std::pair<QStringView, int>> keys(n);
        // The views do not own their characters: EmployeeSortText has to return text that outlives
        // the sort, not a temporary.
        for (size_t i = 0; i < n; ++i)
            keys[i] = {QStringView(EmployeeSortText(m_kind, column, row(int(i)))), int(i)};
        if (ascending)
            std::stable_sort(keys.begin(), keys.end(),
                             [](const auto& a, const auto& b) { return CompareFoldedText(a.first, b.first) < 0; });
        else
            std::stable_sort(keys.begin(), keys.end(),
                             [](const auto& a, const auto& b) { return CompareFoldedText(a.first, b.first) > 0; });
        for (size_t i = 0; i < n; ++i)
            sorted[i] = keys[i].second;
    }

    // Must come before the order changes, so that views can save what they hold by position.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Only the list positions move; the rows stay where they are stored.
    std::vector<int> positions(n);
    std::vector<int> newIndexOf(n);
    for (size_t i = 0; i < n; ++i) {
        // With the order {2, 0, 1} and sorted {1, 2, 0}, positions becomes {0, 1, 2} and
        // newIndexOf {2, 0, 1}: the row from list position 0 is now at 2.
        positions[i] = m_order[size_t(sorted[i])];
        newIndexOf[size_t(sorted[i])] = int(i);
    }
    m_order.swap(positions);
    if (m_focusedRow >= 0)
        m_focusedRow = newIndexOf[size_t(m_focusedRow)];
    // Views keep selection and current cell as persistent indexes. Moving them along with their
    // rows has to happen between the two layout signals, or they would point at whatever row now
    // stands there.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << this->index(newIndexOf[size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace tv
