#pragma once
// The view of one template or employee list: the columns of its kind in their
// positions and widths, a check box per row, sorting by a header click, and
// opening the highlighted row (double click, Ctrl+Enter).

#include "templates/EmployeeListColumns.h"

#include <QTreeView>

namespace tv {

class EmployeeListModel;

class EmployeeListView : public QTreeView {
    Q_OBJECT
public:
    // The view owns its model.
    EmployeeListView(EmployeeListKind kind, const QString& objectName, QWidget* parent = nullptr);

    EmployeeListModel& rows() const { return *m_model; }
    // The highlighted (focused) row; -1 for none.
    int focusedRow() const;
    // Highlights and focuses the row and scrolls it into sight.
    void focusRow(int row);
    // Sorting by a header click and opening a row; off while a load runs.
    void setCommandsEnabled(bool enabled);
    // The names list's "In Machines" column.
    void setInMachinesShown(bool shown);

signals:
    // Double click or Ctrl+Enter on a highlighted row.
    void openRecordRequested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    EmployeeListModel* m_model;
    bool m_commandsEnabled = true;
};

} // namespace tv
