#include "MachineTreeIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tv {

namespace {

const QColor kOutline(60, 60, 60);

void drawCheckBox(QPainter& p, bool ticked)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (!ticked)
        return;
    p.setPen(QPen(QColor(20, 120, 30), 2));
    p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(12, 4.5)}));
}

void drawImage(QPainter& p, MachineTreeImage image)
{
    switch (image) {
    case MachineTreeImage::Root:
        p.setPen(QPen(QColor(30, 80, 150), 1));
        p.setBrush(QColor(120, 170, 230));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        break;
    case MachineTreeImage::Group: {
        p.setPen(QPen(QColor(150, 110, 20), 0.8));
        p.setBrush(QColor(240, 196, 70));
        QPainterPath folder;
        folder.moveTo(1.5, 3.5);
        folder.lineTo(6, 3.5);
        folder.lineTo(7.5, 5);
        folder.lineTo(14.5, 5);
        folder.lineTo(14.5, 13.5);
        folder.lineTo(1.5, 13.5);
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    case MachineTreeImage::Machine:
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(200, 200, 190));
        p.drawRoundedRect(QRectF(3.5, 1.5, 9, 13), 1.5, 1.5);
        p.setBrush(QColor(60, 140, 90));
        p.drawRect(QRectF(5, 3, 6, 3.5));
        p.setBrush(QColor(120, 120, 120));
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(5 + col * 2.2, 8.5 + row * 2.5, 1.4, 1.4));
        break;
    case MachineTreeImage::FocusMarker:
    case MachineTreeImage::GotoNext: {
        p.setPen(Qt::NoPen);
        p.setBrush(image == MachineTreeImage::FocusMarker ? QColor(30, 110, 200) : QColor(20, 120, 30));
        QPainterPath arrow;
        if (image == MachineTreeImage::FocusMarker) {
            arrow.moveTo(4, 2.5);
            arrow.lineTo(12.5, 8);
            arrow.lineTo(4, 13.5);
        } else {
            arrow.moveTo(2.5, 4);
            arrow.lineTo(13.5, 4);
            arrow.lineTo(8, 12.5);
        }
        arrow.closeSubpath();
        p.drawPath(arrow);
        break;
    }
    case MachineTreeImage::SelectAll:
        drawCheckBox(p, true);
        break;
    case MachineTreeImage::UnselectAll:
        drawCheckBox(p, false);
        break;
    }
}

} // namespace

QIcon MachineTreeIcon(MachineTreeImage image)
{
    QIcon icon;
    for (int scale = 1; scale <= 2; ++scale) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        drawImage(painter, image);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace tv
