#pragma once
// Draws a list cell from the model's roles: the image of the cell, bold text
// for enrolled rows, and the static text after the name.

#include <QStyledItemDelegate>

namespace tv {

class EmployeeListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace tv
