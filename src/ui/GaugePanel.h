#pragma once
// A coloured panel with a caption, beside a pie gauge ("Used" or "Free").

#include <QColor>
#include <QLabel>

namespace tv {

class GaugePanel : public QLabel {
    Q_OBJECT
public:
    GaugePanel(const QString& caption, const QColor& colour, QWidget* parent = nullptr);

    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour);

private:
    QColor m_colour;
};

} // namespace tv
