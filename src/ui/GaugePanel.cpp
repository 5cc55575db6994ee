#include "ui/GaugePanel.h"

namespace tv {

GaugePanel::GaugePanel(const QString& caption, const QColor& colour, QWidget* parent) : QLabel(caption, parent)
{
    setMinimumHeight(22);
    setColour(colour);
}

void GaugePanel::setColour(const QColor& colour)
{
    m_colour = colour;
    // Its own style sheet so that the skin of the window does not repaint it.
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: white; padding: 2px; }").arg(colour.name()));
}

} // namespace tv
