/*
 * Shows a command's progress and takes its Cancel. begin() resets the count, the stop flag and the
 * pacer; each advance() raises the count and then lets events run, which is when a Cancel click
 * gets through to the flag the command reads next. The count is kept apart from the gauge and may
 * run ahead of it until the pacer says a repaint is due or the last step comes.
 */
#include "templates/TemplateProgressWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

TemplateProgressWindow::TemplateProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TemplateProgressWindow"));
    auto* label = new QLabel(QStringLiteral("Progress: "), this);
    label->setObjectName(QStringLiteral("bsSkinStdLabelProgress"));
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("bsSkinGauge1"));
    m_gauge->setMinimumWidth(300);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("bsSkinButtonCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &TemplateProgressWindow::bsSkinButtonCancelClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_gauge);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
}

void TemplateProgressWindow::begin(const QString& caption, int maximum)
{
    setWindowTitle(caption);
    m_gauge->setRange(0, maximum);
    m_gauge->setValue(0);
    m_value = 0;
    m_stop = false;
    m_messages.restart();
    // A gauge without steps is full already.
    if (maximum > 0) {
        show();
        raise();
    } else {
        hide();
    }
}

void TemplateProgressWindow::advance()
{
    // The gauge's own rule: no value past its maximum, unless it has none.
    const int maximum = m_gauge->maximum();
    if (m_value < maximum || maximum == 0)
        ++m_value;
    // With a maximum of 3, the third call is the last and hides the window. With 0 each call
    // counts as last, so the window stays hidden while the count goes on.
    const bool last = m_value >= maximum;
    // The last step skips the pacing, so the gauge ends on its full value.
    if (last || m_messages.due())
        m_gauge->setValue(m_value);
    if (last) {
        hide();
        m_messages.restart();
    }
    m_messages.letRun();
}

void TemplateProgressWindow::finish()
{
    // Leaves the stop flag alone: stopRaised() still answers for the ended command until the next
    // begin().
    hide();
}

int TemplateProgressWindow::value() const
{
    return m_value;
}

int TemplateProgressWindow::maximum() const
{
    return m_gauge->maximum();
}

void TemplateProgressWindow::bsSkinButtonCancelClick()
{
    hide();
    // Stops nothing by itself; the command runs on until it reads the flag.
    m_stop = true;
}

} // namespace tv
