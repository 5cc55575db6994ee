/*
 * Draws the icons as vector shapes on a 16 by 16 grid. A request runs from NetworkIcon or
 * GroupFolderIcon to makeIcon, which asks render for a pixmap in each size; render scales the
 * painter, so drawImage and its helpers work in grid units only. Finished icons are kept in static
 * variables filled on first use. QPixmap needs a running GUI application, so neither public
 * function may be called before one exists.
 */
#include "ui/NetworkIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <optional>

namespace tv {

namespace {

const QColor kOutline(60, 60, 60);

void drawFolder(QPainter& p, bool open)
{
    p.setPen(QPen(QColor(150, 110, 20), 0.8));
    p.setBrush(QColor(240, 196, 70));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    if (open) {
        // The front sheet shares the back's lower left corner, and its top edge is shifted two
        // units to the right, which makes the folder look tilted open.
        p.setBrush(QColor(252, 222, 120));
        QPainterPath front;
        front.moveTo(3.5, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(13.5, 13.5);
        front.lineTo(1.5, 13.5);
        front.closeSubpath();
        p.drawPath(front);
    }
}

void drawPerson(QPainter& p, const QColor& color)
{
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(color);
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    QPainterPath body;
    body.moveTo(2, 15);
    // With both control points at y 8.5 the curve peaks at about 10.1, so the shoulders stay clear
    // of the head, which ends at 7.5.
    body.cubicTo(2, 8.5, 14, 8.5, 14, 15);
    body.closeSubpath();
    p.drawPath(body);
}

void drawImage(QPainter& p, NetworkImage image)
{
    // An image without a case here would draw nothing and end up as a transparent icon.
    switch (image) {
    case NetworkImage::Organisation: {
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(170, 180, 200));
        p.drawRect(QRectF(3.5, 2.5, 9, 12));
        p.setBrush(QColor(255, 240, 160));
        // Windows start at x 5 and 9 and at y 4, 7 and 10; the lowest row ends at 11.6, just above
        // the door at 12.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                p.drawRect(QRectF(5 + col * 4, 4 + row * 3, 2, 1.6));
        p.setBrush(QColor(110, 80, 50));
        p.drawRect(QRectF(7, 12, 2, 2.5));
        break;
    }
    case NetworkImage::Network: {
        p.setPen(QPen(QColor(20, 70, 140), 0.9));
        p.setBrush(QColor(120, 180, 240));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
        break;
    }
    case NetworkImage::GroupClosed: drawFolder(p, false); break;
    case NetworkImage::GroupOpen: drawFolder(p, true); break;
    case NetworkImage::Machine: {
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(200, 200, 205));
        p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1.5, 1.5);
        p.setBrush(QColor(80, 160, 90));
        p.drawRect(QRectF(4.5, 3, 7, 3.5));
        p.setBrush(QColor(90, 90, 95));
        // Keys start at x 4.8, 7.2 and 9.6 and at y 8.2 and 10.8, below the display, which ends at
        // 6.5.
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(4.8 + col * 2.4, 8.2 + row * 2.6, 1.6, 1.6));
        break;
    }
    case NetworkImage::TemplatesDatabase: {
        p.setPen(QPen(QColor(40, 70, 110), 0.8));
        p.setBrush(QColor(110, 150, 200));
        QPainterPath body;
        body.addRect(QRectF(2.5, 4, 11, 8.5));
        p.drawPath(body);
        p.drawEllipse(QRectF(2.5, 10, 11, 5));
        p.setBrush(QColor(160, 195, 235));
        p.drawEllipse(QRectF(2.5, 1.5, 11, 5));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(110, 150, 200));
        // Hides the upper arc of the bottom ellipse, which runs from y 10 to 12.5, so that only
        // the lower rim shows. It spans x 2.9 to 13.1 to leave the side lines alone, whose 0.8
        // wide strokes are centred on 2.5 and 13.5.
        p.drawRect(QRectF(2.9, 9, 10.2, 3.4));
        break;
    }
    case NetworkImage::EmployeeNames: drawPerson(p, QColor(120, 150, 220)); break;
    case NetworkImage::Enrolled:
        drawPerson(p, QColor(120, 150, 220));
        // Set after drawPerson, which changes the pen, and painted last so that the tick lies over
        // the figure.
        p.setPen(QPen(QColor(0, 150, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(8.5, 11.5), QPointF(10.5, 14), QPointF(15, 8.5)}));
        break;
    case NetworkImage::NotEnrolled:
        drawPerson(p, QColor(170, 170, 180));
        p.setPen(QPen(QColor(200, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        p.drawLine(QPointF(14.5, 9.5), QPointF(9.5, 14.5));
        break;
    case NetworkImage::SystemSettings: {
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(QColor(150, 150, 160));
        for (int i = 0; i < 8; ++i) {
            // Each tooth is turned about the centre (8, 8). Without save and restore the turns
            // would add up: 0, 45, then 135 degrees.
            p.save();
            p.translate(8, 8);
            p.rotate(i * 45.0);
            p.drawRect(QRectF(-1.5, -7.5, 3, 3));
            p.restore();
        }
        // Drawn after the teeth, which reach from radius 4.5 to 7.5; the disc of radius 5.5 covers
        // their inner ends and leaves two units showing.
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    }
    case NetworkImage::ParentRow: {
        drawFolder(p, false);
        p.setPen(QPen(QColor(0, 120, 30), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(8, 12), QPointF(8, 6.5));
        // The y axis points down, so the tip at 6.5 lies above the ends at 9 and the arrow points
        // up.
        p.drawPolyline(QPolygonF({QPointF(5.5, 9), QPointF(8, 6.5), QPointF(10.5, 9)}));
        break;
    }
    case NetworkImage::FocusedRow: {
        p.setPen(QPen(QColor(20, 60, 150), 0.8));
        p.setBrush(QColor(60, 120, 220));
        p.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(12, 8), QPointF(5, 13)}));
        break;
    }
    }
}

QPixmap render(NetworkImage image, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it must be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 32 the factor is 2, and pen widths grow with it: 0.8 becomes 1.6 pixels.
    p.scale(size / 16.0, size / 16.0);
    drawImage(p, image);
    return pixmap;
}

QIcon makeIcon(NetworkImage image, std::optional<NetworkImage> selected = std::nullopt)
{
    QIcon icon;
    for (int size : {16, 32}) {
        icon.addPixmap(render(image, size), QIcon::Normal);
        // With no selected picture, Qt derives the selected look from the normal one.
        if (selected)
            icon.addPixmap(render(*selected, size), QIcon::Selected);
    }
    return icon;
}

} // namespace

QIcon NetworkIcon(NetworkImage image)
{
    static QHash<int, QIcon> cache;
    auto it = cache.find(int(image));
    if (it == cache.end())
        it = cache.insert(int(image), makeIcon(image));
    return *it;
}

QIcon GroupFolderIcon()
{
    // Kept apart from the cache in NetworkIcon, whose GroupClosed icon has no open picture for the
    // selected state.
    static const QIcon group = makeIcon(NetworkImage::GroupClosed, NetworkImage::GroupOpen);
    return group;
}

} // namespace tv
