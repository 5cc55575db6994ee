/*
 * Shows a batch run as a modal window with one row per machine and lets the operator stop or close
 * it. RunBatchOperation makes the run, reserves the session and opens the window; the first show
 * loads the rows and starts a timer, whose tick starts the run. From then on the run's signals
 * drive the list, status text and gauge. Closing while the run is still going is put off: the
 * request is remembered and the window closes when the run reports that it has finished.
 */
#include "operations/TFormProgress.h"

#include "base/DialogSeam.h"
#include "operations/BatchRun.h"
#include "operations/MachineTreeIcons.h"
#include "operations/ResultHeadline.h"
#include "operations/TDM_Functions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tv {

namespace {

// What the Done button's question asks when machines failed.
const QString closeQuestion = QStringLiteral("\r\n\r\nClose this window?\r\n"
                                             "Yes: close it.\r\n"
                                             "No: keep it open to read each machine's result.");

// Draws a state's icon as a coloured disc with a white mark. The state indexes the colour table
// directly, so the table must keep the enum's order and have an entry for each value up to
// nsPending.
QIcon stateIcon(int image)
{
    static const QColor colours[] = {QColor(0x1E, 0x6F, 0xD9), QColor(0x2E, 0xA0, 0x43), QColor(0xD0, 0x30, 0x30),
                                     QColor(0xE8, 0x9A, 0x1C), QColor(0xA0, 0xA0, 0xA0)};
    // Must come before the table is indexed; -1, the value for no image, ends here with an empty
    // icon.
    if (image < 0 || image > nsPending)
        return QIcon();
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colours[image].darker(140));
    painter.setBrush(colours[image]);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    painter.setPen(QPen(Qt::white, 1.6));
    // A state without a case here, such as nsPending, stays a plain disc.
    switch (image) {
    case nsWorking:
        painter.drawLine(QPointF(6, 5.5), QPointF(10.5, 8));
        painter.drawLine(QPointF(10.5, 8), QPointF(6, 10.5));
        break;
    case nsSucceeded:
        painter.drawLine(QPointF(5, 8), QPointF(7.2, 10.5));
        painter.drawLine(QPointF(7.2, 10.5), QPointF(11, 5.5));
        break;
    case nsFailed:
        painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    case nsPartial: painter.drawLine(QPointF(5, 8), QPointF(11, 8)); break;
    default: break;
    }
    return QIcon(pixmap);
}

} // namespace

// Builds the controls and connects the run's signals but starts nothing. The connections have to
// exist before FormShow calls loadRows, or the list would miss rowsLoaded and stay empty.
TFormProgress::TFormProgress(BatchRun& run, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_run(run)
{
    setObjectName(QStringLiteral("FormProgress"));
    resize(640, 400);

    m_groupBox = new QGroupBox(QStringLiteral("Selected Machine(s)"), this);
    m_groupBox->setObjectName(QStringLiteral("bsSkinGroupBoxMain"));
    m_list = new QTreeWidget(m_groupBox);
    m_list->setObjectName(QStringLiteral("VSTMachines"));
    m_list->setColumnCount(ColumnCount);
    m_list->setHeaderLabels({QStringLiteral("Machine"), QString(), QStringLiteral("Result")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(ColMachine, 220);
    m_list->setColumnWidth(ColState, 28);
    // The whole result of the selected row, wrapped: the row shows its headline.
    m_details = new QPlainTextEdit(m_groupBox);
    m_details->setObjectName(QStringLiteral("MemoResult"));
    m_details->setReadOnly(true);
    m_details->setPlaceholderText(QStringLiteral("The selected machine's whole result"));
    m_details->setMaximumHeight(m_details->fontMetrics().lineSpacing() * 5);
    auto* groupLayout = new QVBoxLayout(m_groupBox);
    groupLayout->addWidget(m_list, 1);
    groupLayout->addWidget(m_details);

    m_button = new QPushButton(QStringLiteral("Cancel"), this);
    m_button->setObjectName(QStringLiteral("bsSkinButtonClose"));
    // Keeps Enter in the list from pressing the button, which would stop the run.
    m_button->setAutoDefault(false);
    auto* rightPanel = new QVBoxLayout;
    rightPanel->addWidget(m_button);
    rightPanel->addStretch(1);

    auto* body = new QHBoxLayout;
    body->addWidget(m_groupBox, 1);
    body->addLayout(rightPanel);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("bsSkinStatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusPanel = new QLabel(m_statusBar);
    m_statusPanel->setObjectName(QStringLiteral("bsSkinStatusPanel1"));
    m_gauge = new QProgressBar(m_statusBar);
    m_gauge->setObjectName(QStringLiteral("bsSkinGauge1"));
    m_gauge->setMaximumWidth(160);
    m_statusBar->addWidget(m_statusPanel, 1);
    m_statusBar->addPermanentWidget(m_gauge);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(m_statusBar);

    m_startTimer = new QTimer(this);
    m_startTimer->setObjectName(QStringLiteral("TimerStart"));
    m_startTimer->setInterval(500);
    // The timer repeats, so TimerStartTimer has to stop it itself. Until then its being active
    // also tells FormCloseQuery that the run has yet to start.
    m_startTimer->setSingleShot(false);

    connect(m_button, &QPushButton::clicked, this, &TFormProgress::bsSkinButtonCloseClick);
    connect(m_startTimer, &QTimer::timeout, this, &TFormProgress::TimerStartTimer);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &TFormProgress::showDetails);
    connect(&m_run, &BatchRun::rowsLoaded, this, &TFormProgress::rowsLoaded);
    connect(&m_run, &BatchRun::rowChanged, this, &TFormProgress::refreshRow);
    connect(&m_run, &BatchRun::currentRowChanged, this, &TFormProgress::selectRow);
    connect(&m_run, &BatchRun::statusTextChanged, m_statusPanel, &QLabel::setText);
    // The gauge counts hundredths of machines, so one long machine moves it too.
    connect(&m_run, &BatchRun::machinesDoneChanged, this, [this](int done) {
        // Kept because the share signal carries just the current machine's percentage and needs
        // the finished machines as its base.
        m_machinesDone = done;
        m_gauge->setValue(done * 100);
    });
    // With 3 machines, 1 done and the next at 40 percent, the gauge stands at 1 * 100 + 40 = 140
    // of 300.
    connect(&m_run, &BatchRun::machineShareChanged, this,
            [this](int percent) { m_gauge->setValue(m_machinesDone * 100 + percent); });
    connect(&m_run, &BatchRun::finished, this, &TFormProgress::runFinished);
    FormCreate();
}

TFormProgress::~TFormProgress() = default;

void TFormProgress::FormCreate() {}

// Call it before the window is shown: showing starts the timer with the interval set here.
void TFormProgress::prepareRun(int startMs)
{
    m_startTimer->setInterval(startMs);
    m_button->setText(QStringLiteral("Stop"));
    // Disabled, the button also blocks Esc, because reject() checks it.
    m_button->setEnabled(false);
    m_statusPanel->setText(QStringLiteral("Preparing ..."));
    setWindowTitle(OperationTitle(m_run.request().operation));
}

void TFormProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once; the flag keeps a later show from loading the rows and
    // starting the timer again.
    if (m_shown)
        return;
    m_shown = true;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TFormProgress::FormShow()
{
    m_run.loadRows();
    m_startTimer->start();
}

// Rebuilds the list in the order of the run's rows. A row's number is thus also its top-level
// index, which refreshRow, selectRow and showDetails rely on.
void TFormProgress::rowsLoaded()
{
    m_list->clear();
    for (int row = 0; row < m_run.rows().size(); ++row) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        refreshRow(row);
    }
    m_gauge->setMinimum(0);
    m_gauge->setMaximum(int(m_run.rows().size()) * 100);
    m_gauge->setValue(0);
    m_machinesDone = 0;
}

// Gives the full text of a cell, or an empty one for a row out of range or the state column. A
// caption "Gate" with ID text "7" becomes "Gate  (7)". The result is not shortened here, since
// showDetails needs it whole.
QString TFormProgress::VSTMachinesGetText(int row, int column) const
{
    if (row < 0 || row >= m_run.rows().size())
        return QString();
    const TNodeLog& node = m_run.rows().at(row);
    switch (column) {
    case ColMachine: return node.Caption + QStringLiteral("  (") + node.IDText + QLatin1Char(')');
    case ColResult: return node.ResultText;
    default: return QString();
    }
}

int TFormProgress::VSTMachinesGetImageIndexEx(int row, int column) const
{
    if (row < 0 || row >= m_run.rows().size())
        return -1;
    if (column == ColMachine)
        return m_run.rows().at(row).Kind == 0 ? 0 : -1;
    if (column == ColState)
        return NodeStateImage(m_run.rows().at(row));
    return -1;
}

bool TFormProgress::VSTMachinesEditing(int, int) const
{
    return false;
}

// Brings one row's texts, icons and tooltip up to date. A row without a list item returns before
// the run's rows are indexed.
void TFormProgress::refreshRow(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return;
    const TNodeLog& node = m_run.rows().at(row);
    for (int column = 0; column < ColumnCount; ++column)
        item->setText(column, VSTMachinesGetText(row, column));
    // Must follow the loop, which has just written the whole result into this column; the tooltip
    // below still gets the full text.
    if (node.Failed || node.Partial)
        item->setText(ColResult, ResultHeadline(node.ResultText));
    item->setIcon(ColMachine, VSTMachinesGetImageIndexEx(row, ColMachine) == 0
                                  ? MachineTreeIcon(MachineTreeImage::Machine)
                                  : QIcon());
    item->setIcon(ColState, stateIcon(VSTMachinesGetImageIndexEx(row, ColState)));
    item->setToolTip(ColResult, node.ResultText);
    // A change to the selected row emits no currentItemChanged, so the details box has to be
    // refreshed here.
    if (item == m_list->currentItem())
        showDetails();
}

void TFormProgress::showDetails()
{
    // Without a current item the index is -1 and the box is emptied.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    m_details->setPlainText(row < 0 ? QString() : VSTMachinesGetText(row, ColResult));
}

void TFormProgress::selectRow(int row)
{
    m_list->setFocus();
    // Changing the current item also fills the details box, through currentItemChanged.
    m_list->setCurrentItem(m_list->topLevelItem(row));
}

void TFormProgress::TimerStartTimer()
{
    // Stopped before run() is called, so that no further tick can start the run a second time and
    // FormCloseQuery no longer refuses on its account.
    m_startTimer->stop();
    m_button->setEnabled(true);
    m_statusPanel->clear();
    m_list->setFocus();
    m_run.run();
}

// Fills the gauge even when the run was stopped early. The window then closes if a close was
// waiting for the end, or if the run was stopped and m_closeWhenStopped is set; otherwise it stays
// open for the results to be read.
void TFormProgress::runFinished(bool completed)
{
    m_gauge->setValue(m_gauge->maximum());
    m_button->setText(QStringLiteral("Done"));
    if (m_closeRequested || (!completed && m_closeWhenStopped))
        closeWindow();
}

// One button, several meanings. The first click during a run asks it to stop and leaves the window
// open; a click after that, or after the end, goes on to close. Before the run starts a click does
// nothing.
void TFormProgress::bsSkinButtonCloseClick()
{
    if (m_run.isRunning() && !m_run.stopRequested()) {
        m_run.requestStop();
        return;
    }
    if (!m_run.stopRequested() && !m_run.isFinished())
        return;
    // Without errors there is nothing to read, so no question is asked.
    if (m_run.errors() == 0) {
        closeWindow();
        return;
    }
    // With 3 machines, 3 errors give the error box and 1 or 2 the warning.
    const bool allFailed = m_run.errors() == m_run.total();
    const QString summary = m_run.summary() + closeQuestion;
    const MsgResult answer =
        allFailed
            ? Dialogs().message(MsgIcon::Error, MsgButtons::YesNo, QStringLiteral("Action Failed!\r\n") + summary)
            : Dialogs().message(MsgIcon::Warning, MsgButtons::YesNo, QStringLiteral("You have Errors!\r\n") + summary);
    if (answer == MsgResult::Yes)
        closeWindow();
}

// True does not mean the run has ended: after a stop request it may still be going. Callers must
// therefore check isRunning() before they really close.
bool TFormProgress::FormCloseQuery() const
{
    return !m_startTimer->isActive() && (m_run.stopRequested() || m_run.isFinished());
}

void TFormProgress::closeWindow()
{
    if (!FormCloseQuery())
        return;
    if (m_run.isRunning()) {
        endRunThenClose();
        return;
    }
    // Ends exec() directly; reject() would lead back to the button's handler.
    done(QDialog::Accepted);
}

// The window keeps the terminal session, and stays modal, until its run has
// ended: a close during the run ends it and closes when it has.
void TFormProgress::endRunThenClose()
{
    // Set before requestEnd(), so that runFinished finds it even if the run ends during that call.
    m_closeRequested = true;
    m_button->setEnabled(false);
    m_run.requestEnd();
}

// Esc arrives here and counts as a click on the button, so during a run it asks for a stop instead
// of hiding the window.
void TFormProgress::reject()
{
    if (m_button->isEnabled())
        bsSkinButtonCloseClick();
}

// Handles closes that come from the window system. A refused or postponed close must ignore the
// event, or the window would vanish while the run still uses it.
void TFormProgress::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    if (m_run.isRunning()) {
        event->ignore();
        endRunThenClose();
        return;
    }
    // QDialog answers this by calling reject(), so a finished run with errors still gets the
    // button's question, and No keeps the window open.
    QDialog::closeEvent(event);
}

bool RunBatchOperation(TDM_Functions& functions, OperationKind operation, const QStringList& machines,
                       const QStringList& users, const QString& dataText, bool closeWhenStopped, int pauseMs,
                       int startMs)
{
    auto* run = new BatchRun(functions, BatchRequest{operation, machines, users, dataText, pauseMs});
    // The window holds the terminal session from the moment it opens.
    if (!run->reserveSession()) {
        // No window owns the run yet, so it has to be freed here.
        delete run;
        ShowError(BatchRun::busyText());
        return false;
    }
    TFormProgress form(*run);
    run->setParent(&form); // freed with the window
    form.setCloseWhenStopped(closeWhenStopped);
    form.prepareRun(startMs);
    // Blocks until the window closes; the form then goes out of scope and takes the run with it.
    form.exec();
    return false;
}

} // namespace tv
