/*
 * Builds the page once in the constructor according to its Place and afterwards only switches what
 * is shown or enabled. A click on a tool button is passed on as a signal of the page, and the work
 * is left to whoever connects to it. The warning strip, the fix button and the blink timer exist
 * only for TemplatesBackup, so the public methods that touch them test a pointer first and do
 * nothing on the other pages. Enabling has two layers, single buttons and the tool bar as a whole,
 * which do not overwrite each other.
 */
#include "templates/EmployeeListPage.h"

#include "templates/EmployeeListIcons.h"
#include "templates/EmployeeListView.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv {

namespace {

// The final return is reached only for a value outside the enum and then gives an empty object
// name.
QString listObjectName(EmployeeListPage::Place place)
{
    switch (place) {
    case EmployeeListPage::Place::MachineTab: return QStringLiteral("VSTMachineEmployees");
    case EmployeeListPage::Place::TemplatesBackup: return QStringLiteral("VirtualStringTreeTemplatesBackup");
    case EmployeeListPage::Place::EmployeeNames: return QStringLiteral("VirtualStringTreeNames");
    }
    return QString();
}

} // namespace

// The layout stacks the widgets in the order they are added here: tool bar, strip, list, status
// panel. The buttons likewise stand on the tool bar in the order of the button() calls, so moving
// a call moves the button.
EmployeeListPage::EmployeeListPage(Place place, QMenu* functionMenu, QWidget* parent) : QWidget(parent), m_place(place)
{
    const bool backup = place == Place::TemplatesBackup;
    setObjectName(place == Place::MachineTab ? QStringLiteral("MachineTemplatesPage")
                  : backup                   ? QStringLiteral("TemplatesBackupPage")
                                             : QStringLiteral("EmployeeNamesPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* tools = new QToolBar(this);
    m_tools = tools;
    tools->setObjectName(QStringLiteral("ToolBarList"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A null signal leaves the click unconnected, as for the functions button, which opens a menu
    // instead.
    const auto button = [&](const char* name, const QString& caption, const QString& hint,
                            void (EmployeeListPage::*signal)()) {
        auto* b = new QToolButton(tools);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        // Without a hint the caption serves as tooltip, less its leading spaces: "  Enroll New"
        // gives "Enroll New".
        b->setToolTip(hint.isEmpty() ? caption.trimmed() : hint);
        if (signal)
            connect(b, &QToolButton::clicked, this, signal);
        // A widget on a tool bar is shown and hidden through the action that addWidget() returns,
        // so the fix button's action is kept for the warning.
        QAction* action = tools->addWidget(b);
        if (signal == &EmployeeListPage::fixDuplicatesClicked)
            m_fixAction = action;
        return b;
    };
    const auto hintOnly = [&](const char* name, const QString& hint, ListToolImage image,
                              void (EmployeeListPage::*signal)()) {
        QToolButton* b = button(name, QString(), hint, signal);
        b->setIcon(ListToolIcon(image));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return b;
    };

    QToolButton* selectAll = hintOnly("bsSkinSpeedButtonSelectAll", QStringLiteral("Select All"),
                                      ListToolImage::SelectAll, &EmployeeListPage::selectAllClicked);
    QToolButton* unselectAll = hintOnly("bsSkinSpeedButtonUnselectAll", QStringLiteral("Unselect All"),
                                        ListToolImage::UnselectAll, &EmployeeListPage::unselectAllClicked);
    button("bsSkinSpeedButtonRefresh", QStringLiteral("Refresh"), QString(), &EmployeeListPage::refreshClicked);
    QToolButton* selectRange = button("bsSkinSpeedButtonSelectRange", QStringLiteral("Select Range"), QString(),
                                      &EmployeeListPage::selectRangeClicked);
    QToolButton* functions = button(
        "bsSkinSpeedButtonFunctions",
        backup ? QStringLiteral("  Template Functions") : QStringLiteral("  Employee Functions"), QString(), nullptr);
    functions->setMenu(functionMenu);
    functions->setPopupMode(QToolButton::InstantPopup);
    QToolButton* inverse = hintOnly("bsSkinSpeedButtonInverseSelection", QStringLiteral("Inverse Selection"),
                                    ListToolImage::InverseSelection, &EmployeeListPage::inverseSelectionClicked);
    // Find comes after Enroll New on the machine tab but before it on the backup page. Every
    // branch sets it, so the button list below holds no null.
    QToolButton* find = nullptr;
    if (place == Place::MachineTab) {
        button("bsSkinSpeedButtonEnrollNew", QStringLiteral("  Enroll New"), QString(),
               &EmployeeListPage::enrollNewClicked);
        find = button("bsSkinSpeedButtonFind", QStringLiteral(" Find"), QString(), &EmployeeListPage::findClicked);
    } else if (place == Place::EmployeeNames) {
        find = button("bsSkinSpeedButtonFind", QStringLiteral(" Find"), QString(), &EmployeeListPage::findClicked);
    } else {
        m_fixButton = button("bsSkinSpeedButtonFixDuplicates", QStringLiteral("  Fix Duplicate Templates"), QString(),
                             &EmployeeListPage::fixDuplicatesClicked);
        find = button("bsSkinSpeedButtonFind", QStringLiteral(" Find"), QString(), &EmployeeListPage::findClicked);
        button("bsSkinSpeedButtonEnrollNew", QStringLiteral("  Enroll New"), QString(),
               &EmployeeListPage::enrollNewClicked);
    }
    // Only the buttons that need rows to work on. Refresh, the functions menu, Enroll New and the
    // fix button are left out, so an empty list does not switch them off.
    m_listButtons = {selectAll, unselectAll, inverse, selectRange, find};
    layout->addWidget(tools);

    if (backup) {
        m_warningStrip = new QFrame(this);
        m_warningStrip->setObjectName(QStringLiteral("bsSkinPanelDuplicateWarning"));
        auto* stripLayout = new QHBoxLayout(m_warningStrip);
        m_warningLabel =
            new QLabel(QStringLiteral("You have duplicate templates, please click on \"Fix Duplicate Templates\" ..."),
                       m_warningStrip);
        m_warningLabel->setObjectName(QStringLiteral("bsSkinStdLabelDuplicateWarning"));
        QFont bold = m_warningLabel->font();
        bold.setBold(true);
        m_warningLabel->setFont(bold);
        m_warningLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
        stripLayout->addWidget(m_warningLabel, 1);
        layout->addWidget(m_warningStrip);
        // Hidden explicitly, so that showing the page does not bring the strip up with it;
        // showDuplicateWarning() has to do that.
        m_warningStrip->hide();
        m_fixAction->setVisible(false);
        m_fixButton->setIcon(EmployeeListIcon(EmployeeListImage::DuplicateWarning));
        // The timer is only set up here and runs from showDuplicateWarning() to
        // hideDuplicateWarning(). The icon set above agrees with the initial true of
        // m_warningImageShown.
        m_blinkTimer = new QTimer(this);
        m_blinkTimer->setObjectName(QStringLiteral("TimerBlink"));
        m_blinkTimer->setInterval(BlinkIntervalMs);
        connect(m_blinkTimer, &QTimer::timeout, this, &EmployeeListPage::blink);
    }

    m_list = new EmployeeListView(backup || place == Place::MachineTab ? EmployeeListKind::Templates
                                                                       : EmployeeListKind::Names,
                                  listObjectName(place), this);
    // The stretch of 1 gives the list the spare height; the other parts have none.
    layout->addWidget(m_list, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("ListStatusPanel"));
    m_status->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_status);
}

void EmployeeListPage::setStatusText(const QString& text)
{
    m_status->setText(text);
}

QString EmployeeListPage::statusText() const
{
    return m_status->text();
}

void EmployeeListPage::setListButtonsEnabled(bool enabled)
{
    for (QToolButton* b : std::as_const(m_listButtons))
        b->setEnabled(enabled);
}

// Example: for an empty list setListButtonsEnabled(false) has disabled Find. Switching the tool
// bar off and on again leaves Find disabled, because Qt restores only children that were not
// disabled themselves.
void EmployeeListPage::setCommandsEnabled(bool enabled)
{
    // The tool bar as a whole: each button keeps its own state for afterwards.
    m_tools->setEnabled(enabled);
    // Header clicks and opening a row do not pass through the tool bar, so the list has to block
    // them itself.
    m_list->setCommandsEnabled(enabled);
}

// Also false while a parent widget is disabled, since isEnabled() takes the parents into account.
bool EmployeeListPage::commandsEnabled() const
{
    return m_tools->isEnabled();
}

// Flag and icon change together, so that the next blink() flips away from the image really shown.
void EmployeeListPage::setFixButtonWarningImage()
{
    if (!m_fixButton)
        return;
    m_warningImageShown = true;
    m_fixButton->setIcon(EmployeeListIcon(EmployeeListImage::DuplicateWarning));
}

// Starting a timer that already runs restarts its interval. The blink phase is not reset here;
// call setFixButtonWarningImage() beforehand to begin with the warning image, as the backup load
// does.
void EmployeeListPage::showDuplicateWarning(const QString& text)
{
    if (!m_warningStrip)
        return;
    m_warningLabel->setText(text);
    m_warningStrip->show();
    m_fixAction->setVisible(true);
    m_blinkTimer->start();
}

// The icon and its flag stay as the last blink left them.
void EmployeeListPage::hideDuplicateWarning()
{
    if (!m_warningStrip)
        return;
    m_warningStrip->hide();
    m_fixAction->setVisible(false);
    m_blinkTimer->stop();
}

// isHidden() asks only for the strip's own state, so the answer is right even while the whole page
// is out of sight, where isVisible() would be false.
bool EmployeeListPage::duplicateWarningShown() const
{
    return m_warningStrip && !m_warningStrip->isHidden();
}

bool EmployeeListPage::fixButtonShown() const
{
    return m_fixAction && m_fixAction->isVisible();
}

bool EmployeeListPage::blinking() const
{
    return m_blinkTimer && m_blinkTimer->isActive();
}

// If the timer is running, Qt restarts it with the new interval.
void EmployeeListPage::setBlinkInterval(int milliseconds)
{
    if (m_blinkTimer)
        m_blinkTimer->setInterval(milliseconds);
}

// Runs only from the timer, which exists only together with m_fixButton, hence no null test.
// Starting from the warning image at 500 ms, the plain one shows after 500 ms and the warning
// again after 1000 ms.
void EmployeeListPage::blink()
{
    m_warningImageShown = !m_warningImageShown;
    m_fixButton->setIcon(
        EmployeeListIcon(m_warningImageShown ? EmployeeListImage::DuplicateWarning : EmployeeListImage::Plain));
}

} // namespace tv
