#include "network/GuardedSelectionModel.h"

namespace tv {

GuardedSelectionModel::GuardedSelectionModel(QAbstractItemModel* model, QObject* parent)
    : QItemSelectionModel(model, parent)
{}

void GuardedSelectionModel::setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    if (index != currentIndex() && allowChange && !allowChange())
        return;
    m_changingCurrent = true;
    QItemSelectionModel::setCurrentIndex(index, command);
    m_changingCurrent = false;
}

void GuardedSelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    select(QItemSelection(index, index), command);
}

void GuardedSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    if (refusesSelection(selection, command))
        return;
    QItemSelectionModel::select(selection, command);
}

// The view selects the clicked item right after moving the current item to it;
// when the guard kept the current item, that selection must not happen either.
bool GuardedSelectionModel::refusesSelection(const QItemSelection& selection,
                                             QItemSelectionModel::SelectionFlags command) const
{
    if (m_changingCurrent || !(command & QItemSelectionModel::Select) || selection.isEmpty())
        return false;
    return !selection.contains(currentIndex());
}

} // namespace tv
