/*
 * Builds a small fixed-size dialog whose labels, gauge and button mirror the signals of an
 * UpdateRun, and starts that run the first time the dialog is shown. The constructor connects the
 * signals before FormShow calls start, so no early text is lost. The button and the window's own
 * close both lead to closeEvent, where requestClose decides whether the window may go. When the
 * run ends, runFinished turns Cancel into Close and shows a download link if the run has one.
 */
#include "updater/TupFormMain.h"

#include "ui/Skin.h"
#include "updater/UpdateRun.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace tv {

// The run is kept by reference, so it must outlive the window.
TupFormMain::TupFormMain(UpdateRun& run, const QString& skinFilePath, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      m_run(run)
{
    setObjectName(QStringLiteral("upFormMain"));
    setWindowTitle(QStringLiteral("Online Update"));
    m_versionLabel = new QLabel(this);
    m_versionLabel->setObjectName(QStringLiteral("bsSkinStdLabelCurrent"));
    m_progressLabel = new QLabel(this);
    m_progressLabel->setObjectName(QStringLiteral("bsSkinStatus"));
    m_linkLabel = new QLabel(this);
    m_linkLabel->setObjectName(QStringLiteral("bsSkinLinkLabelWebLink"));
    m_linkLabel->setTextFormat(Qt::RichText);
    connect(m_linkLabel, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("bsSkinGauge1"));
    m_gauge->setTextVisible(false);
    m_button = new QPushButton(QStringLiteral("Cancel"), this);
    m_button->setObjectName(QStringLiteral("ButtonUpdate"));
    // Disabled until the run emits cancelEnabledChanged(true), which happens when the archive
    // download begins or the run ends.
    m_button->setEnabled(false);
    connect(m_button, &QPushButton::clicked, this, &QWidget::close);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusPanel = new QLabel(m_statusBar);
    m_statusPanel->setObjectName(QStringLiteral("bsSkinStatusPanelStatus"));
    m_statusBar->addWidget(m_statusPanel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_versionLabel);
    layout->addWidget(m_progressLabel);
    layout->addWidget(m_gauge);
    auto* row = new QHBoxLayout;
    row->addWidget(m_linkLabel, 1);
    row->addWidget(m_button);
    layout->addLayout(row);
    layout->addWidget(m_statusBar);
    setFixedSize(460, 170);

    connect(&m_run, &UpdateRun::versionTextChanged, m_versionLabel, &QLabel::setText);
    connect(&m_run, &UpdateRun::progressTextChanged, m_progressLabel, &QLabel::setText);
    connect(&m_run, &UpdateRun::statusTextChanged, this, &TupFormMain::showStatus);
    connect(&m_run, &UpdateRun::gaugeVisibleChanged, m_gauge, &QWidget::setVisible);
    connect(&m_run, &UpdateRun::gaugeRangeChanged, m_gauge, [this](int maximum) { m_gauge->setRange(0, maximum); });
    connect(&m_run, &UpdateRun::gaugeValueChanged, m_gauge, &QProgressBar::setValue);
    connect(&m_run, &UpdateRun::cancelEnabledChanged, m_button, &QWidget::setEnabled);
    connect(&m_run, &UpdateRun::attentionNeeded, this, &TupFormMain::bringToFront);
    connect(&m_run, &UpdateRun::finished, this, &TupFormMain::runFinished);

    // Comes last because it skins, hides and clears the widgets created above.
    FormCreate(skinFilePath);
}

TupFormMain::~TupFormMain() = default;

void TupFormMain::FormCreate(const QString& skinFilePath)
{
    ApplySkin(this, skinFilePath);
    m_linkLabel->hide();
    m_gauge->setValue(0);
    m_gauge->hide(); // shown only while downloading
    if (m_run.commandLine().sixArguments)
        ApplySkin(this, m_run.commandLine().SkinFilePath);
    m_statusPanel->clear();
    m_versionLabel->clear();
    m_progressLabel->clear();
}

void TupFormMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events can arrive again later, for example after the window was hidden; m_shown keeps
    // them from moving the window or starting a second run.
    if (!m_shown) {
        m_shown = true;
        // Centres the window: on a free area of 1920 x 1080 at the origin the centres are (959,
        // 539) and (229, 84), so it moves to (730, 455).
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        FormShow();
    }
}

void TupFormMain::FormShow()
{
    m_button->setText(QStringLiteral("Cancel"));
    if (!m_run.start()) {
        m_gauge->hide();
        m_button->hide();
    }
}

void TupFormMain::showStatus(const QString& text)
{
    m_statusPanel->setText(text);
    repaint();
}

void TupFormMain::bringToFront()
{
    raise();
    activateWindow();
}

void TupFormMain::runFinished()
{
    m_button->setText(QStringLiteral("&Close"));
    if (!m_run.linkAddress().isEmpty()) {
        // Both texts are escaped because the label renders rich text; a quote in the address would
        // otherwise end the href early.
        m_linkLabel->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(m_run.linkAddress().toHtmlEscaped(), m_run.linkCaption().toHtmlEscaped()));
        m_linkLabel->show();
    }
}

void TupFormMain::closeEvent(QCloseEvent* event)
{
    // On a refusal the event is ignored and the run goes on. On consent requestClose has already
    // flagged the cancel before the window closes.
    if (!m_run.requestClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace tv
