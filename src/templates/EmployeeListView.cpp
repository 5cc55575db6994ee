/*
 * Shows an EmployeeListModel as a flat, single-selection list and turns user input into calls on
 * the model or a request to open a row. The view's current index decides which row is highlighted;
 * currentChanged() copies it to the model, which needs it for drawing. One flag guards both ways
 * of opening a row, while header sorting is stopped at the header itself.
 */
#include "templates/EmployeeListView.h"

#include "templates/EmployeeListDelegate.h"
#include "templates/EmployeeListModel.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace tv {

EmployeeListView::EmployeeListView(EmployeeListKind kind, const QString& objectName, QWidget* parent)
    : QTreeView(parent), m_model(new EmployeeListModel(kind, this))
{
    setObjectName(objectName);
    setModel(m_model);
    setItemDelegate(new EmployeeListDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's own sorting stays off because the model sorts on sectionClicked; with both, one
    // click would sort twice.
    setSortingEnabled(false);

    QHeaderView* head = header();
    head->setStretchLastSection(false);
    head->setMinimumSectionSize(16);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(false);
    for (const EmployeeListColumn& column : EmployeeListColumns(kind)) {
        head->resizeSection(column.column, column.width);
        if (column.maxWidth > 0)
            head->setSectionResizeMode(column.column, QHeaderView::Fixed);
    }
    // Positions are visual, and each move shifts other sections, so the current visual index is
    // asked for every time. Moving column 2 to position 0, for instance, pushes column 0 to 1.
    for (const EmployeeListColumn& column : EmployeeListColumns(kind))
        head->moveSection(head->visualIndex(column.column), column.position);

    // The signal carries the logical column, so moved sections still sort by the right one.
    connect(head, &QHeaderView::sectionClicked, m_model, &EmployeeListModel::sortByHeaderClick);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && m_commandsEnabled)
            emit openRecordRequested(index.row());
    });
}

int EmployeeListView::focusedRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

// A row outside the list is ignored. Setting the current index also reaches the model through
// currentChanged().
void EmployeeListView::focusRow(int row)
{
    if (row < 0 || row >= m_model->count())
        return;
    const QModelIndex index = m_model->index(row, ColEmployeeName);
    setCurrentIndex(index);
    scrollTo(index);
}

void EmployeeListView::setCommandsEnabled(bool enabled)
{
    m_commandsEnabled = enabled;
    header()->setSectionsClickable(enabled);
}

void EmployeeListView::setInMachinesShown(bool shown)
{
    if (m_model->kind() == EmployeeListKind::Names)
        setColumnHidden(ColInMachines, !shown);
}

// Ctrl+Enter is consumed even when no row can be opened, so the base class never sees it; other
// keys go there unchanged.
void EmployeeListView::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        const int row = focusedRow();
        if (row >= 0 && m_commandsEnabled)
            emit openRecordRequested(row);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// The test follows the base class call, so that a current row chosen there is kept.
void EmployeeListView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    if (focusedRow() < 0 && m_model->count() > 0)
        focusRow(0);
}

void EmployeeListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    m_model->setFocusedRow(current.isValid() ? current.row() : -1);
}

} // namespace tv
