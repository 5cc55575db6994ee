/*
 * Paints a share of a range as a pie slice over a full disc. The setters keep minimum <= progress
 * <= maximum and request a repaint, and paintEvent takes the share from fraction().
 */
#include "ui/PieGauge.h"

#include <QPainter>

namespace tv {

PieGauge::PieGauge(QWidget* parent) : QWidget(parent), m_fore(255, 0, 255), m_back(0, 0, 255)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PieGauge::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // The maximum is settled first because qBound needs ordered limits. A range of 50 to 10
    // becomes 50 to 50, with progress 50 and fraction 0.
    m_maximum = qMax(minimum, maximum);
    m_progress = qBound(m_minimum, m_progress, m_maximum);
    update();
}

void PieGauge::setProgress(int progress)
{
    m_progress = qBound(m_minimum, progress, m_maximum);
    update();
}

double PieGauge::fraction() const
{
    if (m_maximum <= m_minimum)
        return 0.0;
    // Widened before subtracting, since a range across most of int would overflow it.
    return double(qint64(m_progress) - m_minimum) / (double(qint64(m_maximum) - m_minimum));
}

void PieGauge::setForeColor(const QColor& colour)
{
    m_fore = colour;
    update();
}

void PieGauge::setBackColor(const QColor& colour)
{
    m_back = colour;
    update();
}

void PieGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A calm size on large pages: the disc stays centred in the space it gets.
    constexpr int maxDiameter = 200;
    // Two pixels are held back for the outline: a 300 by 100 widget gets a disc of 98 at (101, 1).
    const int side = qMin(qMin(width(), height()) - 2, maxDiameter);
    if (side <= 0)
        return;
    const QRectF disc((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(m_back);
    painter.drawEllipse(disc);
    const double share = fraction();
    if (share <= 0.0)
        return;
    painter.setBrush(m_fore);
    // A full pie would still show its radius line, so a whole disc is drawn instead. Angles count
    // sixteenths of a degree: a share of 0.25 spans -1440, from twelve to three o'clock.
    if (share >= 1.0)
        painter.drawEllipse(disc);
    else
        painter.drawPie(disc, 90 * 16, -qRound(share * 360 * 16)); // clockwise from twelve o'clock
}

} // namespace tv
