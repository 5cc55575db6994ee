#pragma once
// The progress window of the template commands: non-modal and always on top,
// with a caption, the label "Progress: ", a gauge and a Cancel button. The
// main window owns one and hands it to every command that shows progress.

#include "base/MessagePacer.h"
#include "templates/TemplateProgress.h"

#include <QWidget>

class QProgressBar;
class QPushButton;

namespace tv {

class TemplateProgressWindow : public QWidget, public TemplateProgress {
    Q_OBJECT
public:
    explicit TemplateProgressWindow(QWidget* parent = nullptr);

    void begin(const QString& caption, int maximum) override;
    void advance() override;
    bool stopRaised() const override { return m_stop; }
    void finish() override;

    int value() const;
    int maximum() const;

    // Cancel: closes the window and raises the stop flag.
    void bsSkinButtonCancelClick();

private:
    QProgressBar* m_gauge = nullptr; // bsSkinGauge1
    QPushButton* m_cancel = nullptr; // bsSkinButtonCancel
    bool m_stop = false;             // the window's tag
    // The count, shown on the gauge only when the window gets to paint: the
    // gauge measures its text on every new value, which cost more than an
    // imported line.
    int m_value = 0;
    MessagePacer m_messages;
};

} // namespace tv
