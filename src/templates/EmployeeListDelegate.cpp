/*
 * Turns the model's custom roles into the style option a cell is painted from, on top of what Qt's
 * standard delegate fills in.
 */
#include "templates/EmployeeListDelegate.h"

#include "templates/EmployeeListIcons.h"
#include "templates/EmployeeListModel.h"

namespace tv {

void EmployeeListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // Has to run first: it fills the option from the standard roles, and the lines below change or
    // extend that.
    QStyledItemDelegate::initStyleOption(option, index);
    const auto image = EmployeeListImage(index.data(EmployeeListModel::ImageRole).toInt());
    if (image != EmployeeListImage::None) {
        option->icon = EmployeeListIcon(image);
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
    }
    if (index.data(EmployeeListModel::BoldRole).toBool())
        option->font.setBold(true);
    const QString staticText = index.data(EmployeeListModel::StaticTextRole).toString();
    // Added to the painted text alone; the model's DisplayRole stays without it.
    if (!staticText.isEmpty())
        option->text += QStringLiteral("  ") + staticText;
}

} // namespace tv
