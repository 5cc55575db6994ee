/*
 * Builds a frameless dialog that lays a version text and two web links over a picture. The picture
 * is loaded from the System folder when a usable splash.png is there and painted in code
 * otherwise; the link texts and targets are read from about.ini with built-in defaults. The same
 * window serves as a splash that a click does not close, or as a modal About box once
 * showModalAbout has set the flag that mousePressEvent tests.
 */
#include "app/TFormSplash.h"

#include "base/AppContext.h"
#include "base/ProfileFile.h"
#include "base/ProgramFolder.h"
#include "base/VersionInfo.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace tv {

namespace {

constexpr int pictureWidth = 500;
constexpr int pictureHeight = 300;

// Draws the product picture: a stylised open hand over the terminal network.
QPixmap drawProductPicture()
{
    // A new QPixmap has undefined content, so the gradient has to cover its whole rectangle before
    // anything else is drawn.
    QPixmap pixmap(pictureWidth, pictureHeight);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, pictureWidth, pictureHeight);
    sky.setColorAt(0.0, QColor(0x0f, 0x2c, 0x4c));
    sky.setColorAt(1.0, QColor(0x1f, 0x6f, 0x8b));
    p.fillRect(pixmap.rect(), sky);

    // network of terminals
    p.setPen(QPen(QColor(255, 255, 255, 60), 1.5));
    const QPointF nodes[] = {{330, 70}, {420, 110}, {380, 190}, {460, 230}, {300, 160}};
    // Comparing x draws each pair once and skips a node paired with itself: five nodes with
    // different x give 10 lines. Two nodes sharing an x would stay unconnected.
    for (const QPointF& a : nodes)
        for (const QPointF& b : nodes)
            if (a.x() < b.x())
                p.drawLine(a, b);
    p.setBrush(QColor(0x9f, 0xe2, 0xbf));
    p.setPen(Qt::NoPen);
    // Drawn after the lines, so each box hides the line ends that meet at its centre.
    for (const QPointF& n : nodes)
        p.drawRoundedRect(QRectF(n.x() - 9, n.y() - 12, 18, 24), 3, 3);

    // open hand
    QPainterPath hand;
    hand.addRoundedRect(QRectF(60, 120, 110, 120), 30, 30);
    const QRectF fingers[] = {{62, 60, 22, 80}, {88, 40, 22, 90}, {114, 45, 22, 85}, {140, 62, 22, 72}};
    for (const QRectF& f : fingers)
        hand.addRoundedRect(f, 11, 11);
    hand.addRoundedRect(QRectF(158, 140, 60, 24), 12, 12);
    p.setBrush(QColor(255, 255, 255, 40));
    p.setPen(QPen(QColor(255, 255, 255, 200), 2.5));
    // The palm, fingers and thumb overlap; simplified() merges them into one outline, otherwise
    // the pen would also trace the edges inside the hand.
    p.drawPath(hand.simplified());

    p.setPen(Qt::white);
    QFont title(QStringLiteral("Sans"), 34, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(40, 236, 440, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tallyvane"));
    QFont subtitle(QStringLiteral("Sans"), 10);
    p.setFont(subtitle);
    p.setPen(QColor(255, 255, 255, 190));
    p.drawText(QRect(250, 16, 236, 20), Qt::AlignRight, QStringLiteral("Hand-geometry terminal network"));
    return pixmap;
}

QLabel* makeLink(QWidget* parent, const QString& text, const QString& url)
{
    auto* link = new QLabel(parent);
    // Both values come from a settings file, so they are escaped to keep a quote or an angle
    // bracket from breaking the markup. The two-argument arg() fills both places at once, so a
    // "%2" inside the address is left alone.
    link->setText(
        QStringLiteral("<a style=\"color:#d8f3ff\" href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped()));
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    link->setAttribute(Qt::WA_TranslucentBackground);
    return link;
}

} // namespace

QPixmap TFormSplash::productPicture(const QString& programFolder)
{
    // A missing or unreadable image gives a null pixmap, which selects the painted picture. A
    // custom image is stretched to 500 by 300 whatever its proportions.
    QPixmap custom(SystemFolderOf(programFolder) + QStringLiteral("splash.png"));
    if (!custom.isNull())
        return custom.scaled(pictureWidth, pictureHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return drawProductPicture();
}

TFormSplash::TFormSplash(const AppContext& context, QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormSplash"));
    // One pixel less than the picture each way, so its last column and row are cut off. The
    // centring below reads rect() and needs this size set first.
    setFixedSize(499, 299);

    // Created before the other labels because later siblings are stacked on top; made last, it
    // would cover them.
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ImageSplash"));
    picture->setGeometry(0, 0, pictureWidth, pictureHeight);
    picture->setPixmap(productPicture(context.ProgramFolder));

    LabelVersion = new QLabel(this);
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    LabelVersion->setText(QStringLiteral("Version: ") + VersionText());
    LabelVersion->setStyleSheet(
        QStringLiteral("color: white; font-size: 16pt; font-weight: bold; background: transparent;"));
    LabelVersion->setGeometry(40, 200, 420, 32);

    // The two web sites are deployment settings of the System folder.
    const ProfileFile about(SystemFolderOf(context.ProgramFolder) + QStringLiteral("about.ini"));
    QLabel* left = makeLink(
        this, about.readString(QStringLiteral("Links"), QStringLiteral("LeftText"), QStringLiteral("Tallyvane")),
        about.readString(QStringLiteral("Links"), QStringLiteral("Left"),
                         QStringLiteral("https://tallyvane.example/")));
    QLabel* right = makeLink(
        this, about.readString(QStringLiteral("Links"), QStringLiteral("RightText"), QStringLiteral("Support")),
        about.readString(QStringLiteral("Links"), QStringLiteral("Right"),
                         QStringLiteral("https://tallyvane.example/support")));
    left->setGeometry(8, 276, 200, 20);
    right->setGeometry(291, 276, 200, 20);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // move() takes the top-left corner, so half the window is subtracted: on a 1920 by 1080 screen
    // at the origin, (959, 539) minus (249, 149) gives (710, 390).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

int TFormSplash::showModalAbout()
{
    // Must be set before exec(), which does not return until the dialog is closed.
    m_closeOnClick = true;
    return exec();
}

void TFormSplash::mousePressEvent(QMouseEvent* event)
{
    if (m_closeOnClick)
        accept();
    QDialog::mousePressEvent(event);
}

} // namespace tv
