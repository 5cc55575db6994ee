#pragma once
// The count-down window of a remote enrollment: a small window that stays on
// top, centred on the screen, with a label, a gauge of the milliseconds left
// and "Cancel", which only raises the stop flag the enrollment reads.

#include "templates/EnrollmentCountdown.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tv {

class TFormTimeProgress : public QDialog, public EnrollmentCountdown {
    Q_OBJECT
public:
    explicit TFormTimeProgress(QWidget* parent = nullptr);

    void startCountdown(const QString& caption, const QString& label, int maximumMs) override;
    void showRemaining(const QString& label, int remainingMs) override;
    bool stopRaised() const override { return m_stopFlag; }
    void closeCountdown() override;

    void bsSkinButtonCancelClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QLabel* m_label = nullptr;       // bsSkinLabel1
    QProgressBar* m_gauge = nullptr; // bsSkinGauge1
    QPushButton* m_cancel = nullptr; // bsSkinButtonCancel
    bool m_stopFlag = false;
};

} // namespace tv
