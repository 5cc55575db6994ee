#pragma once
// The splash and About window: the product picture with the version text.

#include <QDialog>

class QLabel;

namespace tv {

struct AppContext;

class TFormSplash : public QDialog {
    Q_OBJECT
public:
    explicit TFormSplash(const AppContext& context, QWidget* parent = nullptr);

    static constexpr int DisplayTimeMs = 2000;

    QLabel* LabelVersion = nullptr;
    int displayTime() const { return m_displayTime; }

    // About: shows the window modally until a click on the picture closes it.
    int showModalAbout();

    static QPixmap productPicture(const QString& programFolder);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_displayTime = DisplayTimeMs;
    bool m_closeOnClick = false;
};

} // namespace tv
