#pragma once
// A selection model whose current item only changes when a guard allows it:
// mouse, keyboard and program all ask the guard before leaving the current item.

#include <QItemSelectionModel>

#include <functional>

namespace tv {

class GuardedSelectionModel : public QItemSelectionModel {
    Q_OBJECT
public:
    explicit GuardedSelectionModel(QAbstractItemModel* model, QObject* parent = nullptr);

    // Asked before the current item moves to another; false keeps it.
    std::function<bool()> allowChange;

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

private:
    bool refusesSelection(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) const;
    bool m_changingCurrent = false;
};

} // namespace tv
