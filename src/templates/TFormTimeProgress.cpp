/*
 * Shows a label and a gauge that runs down while other code does the timed work. startCountdown
 * resets and shows the window, showRemaining updates it, and closeCountdown hides it. Cancel, Esc
 * and closing the window just set m_stopFlag, which the caller has to poll through stopRaised().
 */
#include "templates/TFormTimeProgress.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tv {

TFormTimeProgress::TFormTimeProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormTimeProgress"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("bsSkinLabel1"));
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("bsSkinGauge1"));
    m_gauge->setTextVisible(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("bsSkinButtonCancel"));
    layout->addWidget(m_label);
    layout->addWidget(m_gauge);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(320);
    connect(m_cancel, &QPushButton::clicked, this, &TFormTimeProgress::bsSkinButtonCancelClick);
}

void TFormTimeProgress::startCountdown(const QString& caption, const QString& label, int maximumMs)
{
    // The window can be used again, so a Cancel from an earlier countdown must not stop this one.
    m_stopFlag = false;
    setWindowTitle(caption);
    m_label->setText(label);
    m_gauge->setRange(0, maximumMs);
    m_gauge->setValue(maximumMs);
    // The size has to be settled for the new label before the window is centred by it.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
}

void TFormTimeProgress::showRemaining(const QString& label, int remainingMs)
{
    m_label->setText(label);
    // QProgressBar ignores values outside its range, so a late -50 is shown as 0 instead of
    // leaving the gauge at its last value.
    m_gauge->setValue(std::clamp(remainingMs, m_gauge->minimum(), m_gauge->maximum()));
}

void TFormTimeProgress::closeCountdown()
{
    // hide() and not close(), because closeEvent refuses to close and would raise the stop flag.
    hide();
}

void TFormTimeProgress::bsSkinButtonCancelClick()
{
    m_stopFlag = true;
}

void TFormTimeProgress::closeEvent(QCloseEvent* event)
{
    // The window closes when the enrollment ends; closing it earlier is a Cancel.
    m_stopFlag = true;
    event->ignore();
}

void TFormTimeProgress::reject()
{
    // QDialog calls this for Esc; the base method is not called, so the window stays up until
    // closeCountdown.
    m_stopFlag = true;
}

} // namespace tv
