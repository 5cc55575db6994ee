#pragma once
// Draws the check control of a list row as a radio button, for lists where
// only one row can be checked.

#include <QStyledItemDelegate>

namespace tv {

class RadioCheckDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace tv
