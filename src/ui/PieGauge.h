#pragma once
// A round gauge: the share of progress between minimum and maximum is drawn as
// a pie slice in the fore colour over a disc in the back colour. Shows no text.
// Fuchsia over blue until told otherwise.

#include <QColor>
#include <QWidget>

namespace tv {

class PieGauge : public QWidget {
    Q_OBJECT
public:
    explicit PieGauge(QWidget* parent = nullptr);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int progress() const { return m_progress; }
    // A maximum below the minimum is taken as the minimum; the progress is
    // kept within the range.
    void setRange(int minimum, int maximum);
    void setMinimum(int minimum) { setRange(minimum, qMax(minimum, m_maximum)); }
    void setMaximum(int maximum) { setRange(m_minimum, maximum); }
    void setProgress(int progress);
    // The drawn share of the range, 0 .. 1 (0 for an empty range).
    double fraction() const;

    QColor foreColor() const { return m_fore; }
    QColor backColor() const { return m_back; }
    void setForeColor(const QColor& colour);
    void setBackColor(const QColor& colour);

    QSize sizeHint() const override { return {120, 120}; }
    QSize minimumSizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_minimum = 0;
    int m_maximum = 100;
    int m_progress = 0;
    QColor m_fore;
    QColor m_back;
};

} // namespace tv
