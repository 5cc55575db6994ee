// Every shipped skin keeps the controls an operator reads and ticks visible:
// a check box's box stands out from the window behind it, and a ticked box
// looks different from an empty one.

#include "ui/Skin.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Brightness from 0 to 255, weighted as the eye weighs the three colours. The weights add up to 1,
// so white gives 255 and pure red about 54. Alpha is ignored.
double luminance(QRgb colour)
{
    return 0.2126 * qRed(colour) + 0.7152 * qGreen(colour) + 0.0722 * qBlue(colour);
}

// The rectangle the style draws the indicator of `button` in.
template <typename Button>
QRect indicatorRect(Button* button, QStyle::SubElement element)
{
    // initFrom copies the button's state, palette and rectangle, so the result is in the button's
    // own coordinates. Callers that look at a grab of the window have to shift it.
    QStyleOptionButton option;
    option.initFrom(button);
    return button->style()->subElementRect(element, &option, button);
}

// The largest difference of brightness between any pixel of `area` and the
// pixel in the window's corner (the background).
double strongestContrast(const QImage& image, const QRect& area)
{
    // Pixel (0, 0) shows plain background only while the layout's margins keep the widgets out of
    // that corner.
    const double background = luminance(image.pixel(0, 0));
    double strongest = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence the <=. An empty
    // rectangle runs no loop and yields 0, which fails the caller's contrast check.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y))
                strongest = std::max(strongest, std::abs(luminance(image.pixel(x, y)) - background));
    return strongest;
}

// Counts pixels whose colour differs at all, even by one step in one channel. Points outside
// either image are skipped.
int differingPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.rect().contains(x, y) && b.rect().contains(x, y) && a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

} // namespace

// Each test slot runs once per skin file. The style sheet belongs to the whole application, so a
// slot clears it, applies its skin, measures grabbed images and clears it again.
class SkinReadabilityTest : public QObject {
    Q_OBJECT
private slots:
    void indicatorsStandOut_data()
    {
        QTest::addColumn<QString>("skin");
        const QDir folder(QStringLiteral(TV_SKIN_FOLDER));
        const QStringList skins = folder.entryList({QStringLiteral("*.skn")}, QDir::Files, QDir::Name);
        // A wrong folder or one without skins fails here instead of leaving the tests without
        // rows.
        QVERIFY(!skins.isEmpty());
        for (const QString& name : skins)
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
    }
    void indicatorsStandOut()
    {
        QFETCH(QString, skin);
        // A failed check returns from the slot before its final clean-up, so the previous row's
        // sheet may still be set. Clearing it first means the check below proves that this skin
        // produced a sheet.
        qApp->setStyleSheet(QString());
        tv::ApplyProgramSkin(skin);
        QVERIFY(!qApp->styleSheet().isEmpty());

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        auto* check = new QCheckBox(QStringLiteral("Use Modem Init String "), &window);
        auto* radio = new QRadioButton(QStringLiteral("Ethernet"), &window);
        layout->addWidget(check);
        layout->addWidget(radio);
        window.resize(240, 80);
        window.show();
        // The positions read below are final only once the window is shown and its layout has
        // placed the buttons.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        struct Case {
            QAbstractButton* button;
            QRect indicator;
        };
        // Both buttons are direct children of the window, so adding pos() turns button coordinates
        // into those of the window's grab. An indicator at (0, 2) in a button at (12, 12) is
        // looked for at (12, 14).
        const QList<Case> cases{
            {check, indicatorRect(check, QStyle::SE_CheckBoxIndicator).translated(check->pos())},
            {radio, indicatorRect(radio, QStyle::SE_RadioButtonIndicator).translated(radio->pos())},
        };
        for (const Case& c : cases) {
            c.button->setChecked(false);
            const QImage empty = window.grab().toImage();
            c.button->setChecked(true);
            const QImage ticked = window.grab().toImage();
            const QString what = QStringLiteral("%1 in %2").arg(c.button->metaObject()->className(), skin);
            // The indicator needs one pixel, such as its border, at least 80 of 255 brightness
            // steps away from the background.
            QVERIFY2(strongestContrast(empty, c.indicator) >= 80, qPrintable(what + QStringLiteral(": box hidden")));
            // At least a sixth of the indicator's pixels must change. For a 13 by 13 box that is
            // 169 / 6, rounded down to 28, so a tick of a few dots does not pass.
            QVERIFY2(differingPixels(empty, ticked, c.indicator) >= c.indicator.width() * c.indicator.height() / 6,
                     qPrintable(what + QStringLiteral(": ticked looks empty")));
        }
        qApp->setStyleSheet(QString());
    }

    // A disabled button (the lists' "Select Range" and " Find" on an empty
    // list, the pages' Save) is told from an enabled one at a glance: its
    // caption stands out from its face much less.
    void disabledButtonsLookDisabled_data() { indicatorsStandOut_data(); }
    // Compares the two states of the same button as a ratio, so a skin with soft colours is held
    // to the same rule as a stark one.
    void disabledButtonsLookDisabled()
    {
        QFETCH(QString, skin);
        qApp->setStyleSheet(QString());
        tv::ApplyProgramSkin(skin);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* push = new QPushButton(QStringLiteral("Save Changes"), &window);
        auto* tool = new QToolButton(&window);
        tool->setText(QStringLiteral("Select Range"));
        layout->addWidget(push);
        layout->addWidget(tool);
        window.resize(240, 90);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(push), static_cast<QAbstractButton*>(tool)}) {
            // The caption's strongest contrast against the face just inside the border.
            auto captionContrast = [&] {
                const QImage image = button->grab().toImage();
                // The face colour is sampled at the left, halfway down, at x = 3, to be past the
                // border and before the centred caption.
                const double face = luminance(image.pixel(3, image.height() / 2));
                double strongest = 0;
                // Four columns at each side are left out so that the side borders do not count as
                // caption.
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 4; x < image.width() - 4; ++x)
                        strongest = std::max(strongest, std::abs(luminance(image.pixel(x, y)) - face));
                return strongest;
            };
            button->setEnabled(true);
            const double enabled = captionContrast();
            button->setEnabled(false);
            const double disabled = captionContrast();
            const QString what = QStringLiteral("%1 in %2: enabled %3, disabled %4")
                                     .arg(button->metaObject()->className(), skin)
                                     .arg(enabled)
                                     .arg(disabled);
            // With an enabled contrast of 150, the disabled one must stay below 90. The strict
            // comparison also fails a caption that is invisible in both states, since 0 < 0 is
            // false.
            QVERIFY2(disabled < enabled * 0.6, qPrintable(what));
        }
        qApp->setStyleSheet(QString());
    }
};

// Widgets and qApp's style sheet need a QApplication, which this macro creates in a widgets build.
QTEST_MAIN(SkinReadabilityTest)
#include "SkinReadabilityTest.moc"
