/*
 * Paints the small list and tool bar pictures in code on transparent 16 by 16 pixmaps. The shape
 * helpers draw with a painter that drawn() supplies, and the two public functions keep the
 * finished icons in function-local statics. Such an icon is painted once, at the first call of its
 * function, which keeps QPixmap out of static initialization, where no application object exists
 * yet.
 */
#include "templates/EmployeeListIcons.h"

#include "ui/NetworkIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace tv {

namespace {

const QColor kOutline(60, 60, 60);

QIcon drawn(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // Painting has to be finished before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

void drawPerson(QPainter& p, const QColor& color)
{
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(color);
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    QPainterPath body;
    body.moveTo(2, 15);
    // Both control points lie at y 8.5, but the curve's top is at (15 + 3 * 8.5 + 3 * 8.5 + 15) /
    // 8, about 10.1, which leaves a gap below the head ending at 7.5.
    body.cubicTo(2, 8.5, 14, 8.5, 14, 15);
    body.closeSubpath();
    p.drawPath(body);
}

// `mark` picks the content: 1 a tick, 2 a filled lower right half, another value an empty box.
void drawBox(QPainter& p, int mark)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    // The half-pixel corner puts the outline on whole pixels: centred on 2.5 it covers 2 to 3, so
    // the inside runs from 3 to 13, the corners the filled half uses.
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    p.setPen(QPen(QColor(20, 120, 40), 2));
    if (mark == 1) {
        p.drawLine(QPointF(4.5, 8), QPointF(7, 11));
        p.drawLine(QPointF(7, 11), QPointF(11.5, 5));
    } else if (mark == 2) {
        p.setBrush(QColor(20, 120, 40));
        p.setPen(Qt::NoPen);
        QPainterPath half;
        half.moveTo(3, 13);
        half.lineTo(13, 3);
        half.lineTo(13, 13);
        half.closeSubpath();
        p.drawPath(half);
    }
}

} // namespace

QIcon EmployeeListIcon(EmployeeListImage image)
{
    static const QIcon employee = drawn([](QPainter& p) { drawPerson(p, QColor(90, 140, 220)); });
    static const QIcon name = drawn([](QPainter& p) {
        drawPerson(p, QColor(110, 180, 110));
        p.setPen(QPen(kOutline, 0.8));
        p.setBrush(Qt::white);
        // Painted after the person, so that the white card covers part of the body.
        p.drawRect(QRectF(8.5, 9.5, 7, 5));
    });
    static const QIcon warning = drawn([](QPainter& p) {
        QPainterPath triangle;
        triangle.moveTo(8, 1.5);
        triangle.lineTo(15, 14.5);
        triangle.lineTo(1, 14.5);
        triangle.closeSubpath();
        p.setPen(QPen(QColor(160, 90, 0), 0.9));
        p.setBrush(QColor(250, 200, 30));
        p.drawPath(triangle);
        p.setPen(QPen(Qt::black, 1.8));
        p.drawLine(QPointF(8, 5.5), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12.5));
    });
    static const QIcon plain = drawn([](QPainter& p) {
        p.setPen(QPen(QColor(80, 120, 80), 0.8));
        p.setBrush(QColor(170, 210, 170));
        p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
    });
    switch (image) {
    case EmployeeListImage::Employee: return employee;
    case EmployeeListImage::Name: return name;
    // Not kept in a static here but requested from the network icons at each call.
    case EmployeeListImage::Pointer: return NetworkIcon(NetworkImage::FocusedRow);
    case EmployeeListImage::DuplicateWarning: return warning;
    case EmployeeListImage::Plain: return plain;
    case EmployeeListImage::None: break;
    }
    return QIcon();
}

QIcon ListToolIcon(ListToolImage image)
{
    static const QIcon all = drawn([](QPainter& p) { drawBox(p, 1); });
    static const QIcon none = drawn([](QPainter& p) { drawBox(p, 0); });
    static const QIcon inverse = drawn([](QPainter& p) { drawBox(p, 2); });
    switch (image) {
    case ListToolImage::SelectAll: return all;
    case ListToolImage::UnselectAll: return none;
    case ListToolImage::InverseSelection: return inverse;
    }
    return QIcon();
}

} // namespace tv
