/*
 * Paints a checkable row through the widget's style with the check box area clipped out, then
 * draws a radio button into that gap; rows without a check indicator take the base class's
 * painting.
 */
#include "operations/RadioCheckDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace tv {

void RadioCheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect checkRect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);

    // The row is drawn as usual except where the check box would go.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    // The clip shuts out the very rectangle the radio button needs, so it has to be gone before
    // the button is drawn, and it must not carry over to the next row.
    painter->save();
    painter->setClipRegion(QRegion(opt.rect).subtracted(QRegion(checkRect)));
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    painter->restore();

    QStyleOptionButton radio;
    radio.rect = checkRect;
    radio.palette = opt.palette;
    radio.state = (opt.state & (QStyle::State_Enabled | QStyle::State_Active))
                  | (opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, painter, widget);
}

} // namespace tv
