/*
 * Maps each picture identifier to a QIcon by one of two routes. Root, Group and Machine are passed
 * on to NetworkIcon, while the other four are painted here on transparent pixmaps. For those,
 * MachineTreeIcon prepares the painter and drawImage chooses the shape, working in a 16 by 16 grid
 * whatever the pixmap's real size. QPixmap needs a running QGuiApplication, so icons can't be
 * built before it exists.
 */
#include "operations/MachineTreeIcons.h"

#include "ui/NetworkIcons.h"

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
    // With a 1-wide pen, an edge at 2.5 covers exactly 2 to 3, which keeps the outline sharp under
    // antialiasing.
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
    case MachineTreeImage::Group:
    case MachineTreeImage::Machine: break; // the network's own pictures, see MachineTreeIcon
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
    case MachineTreeImage::SelectAll: drawCheckBox(p, true); break;
    case MachineTreeImage::UnselectAll: drawCheckBox(p, false); break;
    }
}

} // namespace

QIcon MachineTreeIcon(MachineTreeImage image)
{
    switch (image) {
    case MachineTreeImage::Root: return NetworkIcon(NetworkImage::Network);
    case MachineTreeImage::Group: return NetworkIcon(NetworkImage::GroupClosed);
    case MachineTreeImage::Machine: return NetworkIcon(NetworkImage::Machine);
    default: break;
    }
    QIcon icon;
    // Two sizes, 16 and 32 pixels, let QIcon pick the larger one on high-density screens.
    for (int scale = 1; scale <= 2; ++scale) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keeps drawImage's coordinates valid at both sizes: x = 12.5 lands on pixel 25 at scale
        // 2.
        painter.scale(scale, scale);
        drawImage(painter, image);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace tv
