#pragma once
// The rows of one template or employee list with their check boxes: cell
// texts, images and bold rows as data roles for the list's view, ticking one,
// all or a range of rows, and sorting by a column with the direction flip of
// a header click. No widgets: the view draws what the roles say.

#include "templates/EmployeeListColumns.h"
#include "templates/TUserNodeData.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace tv {

class EmployeeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        ImageRole = Qt::UserRole + 1, // EmployeeListImage as int
        BoldRole,                     // bool: the row's text is drawn bold
        StaticTextRole,               // column 0: the text drawn after the name
    };

    explicit EmployeeListModel(EmployeeListKind kind, QObject* parent = nullptr);
    EmployeeListKind kind() const { return m_kind; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only the check box of column 0 can be changed.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The rows in list order, for reading and range-for.
    class RowRange {
    public:
        class const_iterator {
        public:
            const_iterator(const EmployeeListModel* model, int index) : m_model(model), m_index(index) {}
            const TUserNodeData& operator*() const { return m_model->row(m_index); }
            const_iterator& operator++()
            {
                ++m_index;
                return *this;
            }
            bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }

        private:
            const EmployeeListModel* m_model;
            int m_index;
        };
        explicit RowRange(const EmployeeListModel* model) : m_model(model) {}
        int size() const { return m_model->count(); }
        const TUserNodeData& operator[](int index) const { return m_model->row(index); }
        const_iterator begin() const { return const_iterator(m_model, 0); }
        const_iterator end() const { return const_iterator(m_model, size()); }

    private:
        const EmployeeListModel* m_model;
    };

    // Rows. A sort reorders the list positions, not the stored rows.
    int count() const { return int(m_order.size()); }
    const TUserNodeData& row(int index) const { return m_rows[size_t(m_order[size_t(index)])]; }
    RowRange rows() const { return RowRange(this); }
    // Empties the list; the room for its rows stays for the next load.
    void clear();
    // Makes room for `rows` rows, so that a load of a known size moves no row.
    void reserve(int rows);
    // The room of an emptied list, for a load to build its rows in before
    // it hands them over with appendRows(): a reload then moves no row.
    std::vector<TUserNodeData> takeRoom();
    // Adds rows at the end, unticked; the room grows by doubling.
    void appendRows(std::vector<TUserNodeData>&& rows);
    // Replaces one row's values (the record editor's save); its tick stays.
    void setRow(int index, const TUserNodeData& data);
    // The text of a cell as the list shows it.
    QString cellText(int row, int column) const;

    // Ticks. Bulk changes notify once (checksChanged), not per row.
    bool isChecked(int index) const { return m_checked[size_t(m_order[size_t(index)])] != 0; }
    void setChecked(int index, bool checked);
    void checkAll();
    void uncheckAll();
    void invertChecks();
    // Unticks every row first when `clearPrevious`; ticks the rows whose
    // UserID lies in [from, to].
    void checkRange(int from, int to, bool clearPrevious);
    // Unticks every row and ticks the first whose UserID text is userId in
    // decimal; its index, or -1 (nothing changed) when there is none.
    int selectOnlyUser(int userId);
    int CountSelected() const { return m_checkedCount; }
    // "UserID,MachineID" of every ticked row, both parts trimmed, in list order.
    QStringList CollectSelectedRows() const;
    // The lowest and highest UserID over the rows that hold a number; false
    // when none does.
    bool userIdBounds(int* lowest, int* highest) const;

    // The highlighted row (the pointer image of column 1); -1 for none.
    void setFocusedRow(int index);
    int focusedRow() const { return m_focusedRow; }
    // Column 2 of a template list shows the duplicate or the plain image
    // while the backup's duplicates are known.
    void setDuplicateMarks(bool shown);
    bool duplicateMarks() const { return m_duplicateMarks; }

    // A header click: a new column starts ascending; the list is sorted in the
    // current direction, which then flips for the next click.
    void sortByHeaderClick(int column);
    // Sorts stably by the column's comparison.
    void sortRows(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder nextSortDirection() const { return m_nextDirection; }

signals:
    // The ticks changed (one row or many).
    void checksChanged();
    // The rows were sorted by a header click.
    void sortedByHeader(int column, Qt::SortOrder order);

private:
    void notifyAllChecks();

    EmployeeListKind m_kind;
    int m_columns;
    std::vector<TUserNodeData> m_rows; // in the order they were added
    std::vector<char> m_checked;       // by stored row
    std::vector<int> m_order;          // list position -> stored row
    int m_checkedCount = 0;
    int m_focusedRow = -1;
    bool m_duplicateMarks = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_nextDirection = Qt::AscendingOrder;
};

} // namespace tv
