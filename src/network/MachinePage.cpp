/*
 * Builds the tabbed page for one machine and moves values between its widgets and the stored row.
 * LoadMachinePage reads the row, and fill spreads it over the widgets while m_filling mutes the
 * change marks; SaveMachineSettings gathers the settings fields and writes them back under
 * m_machineId, so a load has to come first. Edits reach the frame through dataChanged, and each
 * load ends by telling the frame that the data is saved. Save, Discard and Parent are only
 * forwarded as signals: whoever listens decides what happens, and also when the first two are
 * enabled.
 */
#include "network/MachinePage.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "network/MachineInfo.h"
#include "network/NetworkRegistry.h"
#include "network/PieColours.h"
#include "ui/DeskFrame.h"
#include "ui/GaugePanel.h"
#include "ui/Named.h"
#include "ui/PieGauge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace tv {

namespace {

// For values that are shown but not edited here: the text can still be selected and copied, and
// setText still works from code.
QLineEdit* readOnlyEdit(QWidget* parent, const char* name)
{
    auto* edit = named(new QLineEdit(parent), name);
    edit->setReadOnly(true);
    return edit;
}

// Starts from the label's own font so that its family is kept. Bold is written both ways, because
// the same label may go from a bold "never" text to a regular dated one when another machine is
// loaded.
void setLabel(QLabel* label, const InfoLabel& info)
{
    QFont font = label->font();
    font.setPointSize(10);
    font.setBold(info.bold);
    label->setFont(font);
    label->setText(info.text);
}

} // namespace

MachinePage::MachinePage(DeskFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    setObjectName(QStringLiteral("MachinePage"));
    auto* layout = new QVBoxLayout(this);

    auto* tools = named(new QToolBar(this), "ToolBarMachine");
    ButtonParent = named(new QPushButton(QStringLiteral(" Parent"), tools), "ButtonParent");
    tools->addWidget(ButtonParent);
    // Signal to signal: the page does not navigate by itself, it passes the click on.
    connect(ButtonParent, &QPushButton::clicked, this, &MachinePage::parentClicked);
    layout->addWidget(tools);

    PageControlMachine = named(new QTabWidget(this), "PageControlMachine");
    // The tabs must be added in the order of the Tab enum, since setCurrentTab and currentTab pass
    // plain tab positions: settings 0, information 1, templates 2, transactions 3.
    PageControlMachine->addTab(buildSettingsTab(), QStringLiteral("Machine Settings "));
    PageControlMachine->addTab(buildInformationTab(), QStringLiteral("Machine Information"));
    auto* templatesTab = named(new QWidget(PageControlMachine), "TabSheetTemplates");
    auto* templatesLayout = new QVBoxLayout(templatesTab);
    m_templatesHost = named(new QWidget(templatesTab), "TemplatesListHost");
    // The host starts with an empty layout, so content placed in it later can be added there and
    // will follow the size of the tab.
    new QVBoxLayout(m_templatesHost);
    templatesLayout->addWidget(m_templatesHost);
    PageControlMachine->addTab(templatesTab, QStringLiteral("Templates Backup"));
    auto* transactionsTab = named(new QWidget(PageControlMachine), "TabSheetTransactions");
    auto* transactionsLayout = new QVBoxLayout(transactionsTab);
    m_transactionsHost = named(new QWidget(transactionsTab), "TransactionsHost");
    new QVBoxLayout(m_transactionsHost);
    transactionsLayout->addWidget(m_transactionsHost);
    PageControlMachine->addTab(transactionsTab, QStringLiteral("Transactions"));
    layout->addWidget(PageControlMachine, 1);

    // Placed below the tab widget and not inside a tab, so the last download stays visible
    // whichever tab is open.
    bsSkinStdLabelLastDownloadDateTime = named(new QLabel(this), "bsSkinStdLabelLastDownloadDateTime");
    layout->addWidget(bsSkinStdLabelLastDownloadDateTime);
}

// Creates the editable fields, and only then connects their change signals. The caller adds the
// returned widget to the tab control, which takes over as its parent.
QWidget* MachinePage::buildSettingsTab()
{
    auto* tab = named(new QWidget(this), "TabSheetSettings");
    auto* outer = new QVBoxLayout(tab);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);

    auto addRow = [&](QLabel* label, QWidget* field) {
        // The row number is taken once, before anything is added: placing the label can enlarge
        // the grid, and a second rowCount() would then put the field one row lower than its label.
        const int row = grid->rowCount();
        if (label)
            grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };

    bsSkinEditMachineName = named(new QLineEdit(tab), "bsSkinEditMachineName");
    addRow(new QLabel(QStringLiteral("Name"), tab), bsSkinEditMachineName);
    bsSkinEditMachineID = readOnlyEdit(tab, "bsSkinEditMachineID");
    addRow(new QLabel(QStringLiteral("Machine ID"), tab), bsSkinEditMachineID);
    bsSkinComboBoxConnectionType = named(new QComboBox(tab), "bsSkinComboBoxConnectionType");
    bsSkinComboBoxConnectionType->addItems(ConnectionTypeItems());
    // addItems leaves the first item of an empty box chosen; -1 clears that, so no connection type
    // is shown until fill picks one.
    bsSkinComboBoxConnectionType->setCurrentIndex(-1);
    addRow(new QLabel(QStringLiteral("Connection Type"), tab), bsSkinComboBoxConnectionType);
    bsSkinStdLabelIPAddress = named(new QLabel(QStringLiteral("IP Address"), tab), "bsSkinStdLabelIPAddress");
    bsSkinEditIPAddress = named(new QLineEdit(tab), "bsSkinEditIPAddress");
    addRow(bsSkinStdLabelIPAddress, bsSkinEditIPAddress);
    bsSkinStdLabelPort = named(new QLabel(QStringLiteral("Port"), tab), "bsSkinStdLabelPort");
    bsSkinEditPort = named(new QLineEdit(tab), "bsSkinEditPort");
    addRow(bsSkinStdLabelPort, bsSkinEditPort);
    bsSkinStdLabelCOMPort = named(new QLabel(QStringLiteral("COM Port"), tab), "bsSkinStdLabelCOMPort");
    bsSkinComboBoxCOMPort = named(new QComboBox(tab), "bsSkinComboBoxCOMPort");
    bsSkinComboBoxCOMPort->addItems(ComPortItems());
    addRow(bsSkinStdLabelCOMPort, bsSkinComboBoxCOMPort);
    bsSkinStdLabelBaudRate = named(new QLabel(QStringLiteral("Baud Rate"), tab), "bsSkinStdLabelBaudRate");
    bsSkinComboBoxBaudRate = named(new QComboBox(tab), "bsSkinComboBoxBaudRate");
    bsSkinComboBoxBaudRate->addItems(BaudRateItems());
    addRow(bsSkinStdLabelBaudRate, bsSkinComboBoxBaudRate);
    bsSkinCheckRadioBoxUseModemInitString =
        named(new QCheckBox(QStringLiteral("Use Modem Init String "), tab), "bsSkinCheckRadioBoxUseModemInitString");
    // The check box carries its own caption, so it bypasses addRow and spans both columns. The
    // edit below it belongs to it and gets no label for the same reason.
    grid->addWidget(bsSkinCheckRadioBoxUseModemInitString, grid->rowCount(), 0, 1, 2);
    bsSkinEditModemInitString = named(new QLineEdit(tab), "bsSkinEditModemInitString");
    addRow(nullptr, bsSkinEditModemInitString);
    bsSkinEditReaderID = named(new QLineEdit(tab), "bsSkinEditReaderID");
    addRow(new QLabel(QStringLiteral("Reader ID"), tab), bsSkinEditReaderID);
    grid->setColumnStretch(1, 1);
    outer->addStretch(1);

    auto* bottom = new QHBoxLayout;
    LabelStatus = named(new QLabel(tab), "LabelStatus");
    ButtonSave = named(new QPushButton(QStringLiteral("&Save"), tab), "ButtonSave");
    ButtonDiscard = named(new QPushButton(QStringLiteral("&Discard"), tab), "ButtonDiscard");
    // Both buttons start disabled because nothing has been edited yet; setSaveButtonsEnabled is
    // the one place in this class that changes this later.
    ButtonSave->setEnabled(false);
    ButtonDiscard->setEnabled(false);
    connect(ButtonSave, &QPushButton::clicked, this, &MachinePage::saveClicked);
    connect(ButtonDiscard, &QPushButton::clicked, this, &MachinePage::discardClicked);
    bottom->addWidget(LabelStatus, 1);
    bottom->addWidget(ButtonSave);
    bottom->addWidget(ButtonDiscard);
    outer->addLayout(bottom);

    // Connected last on purpose: filling the combo boxes above already changes their current
    // index, and with the connections in place that would mark a page still being built as
    // changed. The machine ID is left out because the operator can't edit it.
    for (QLineEdit* edit :
         {bsSkinEditMachineName, bsSkinEditIPAddress, bsSkinEditPort, bsSkinEditModemInitString, bsSkinEditReaderID})
        connect(edit, &QLineEdit::textChanged, this, &MachinePage::dataChanged);
    for (QComboBox* box : {bsSkinComboBoxCOMPort, bsSkinComboBoxBaudRate})
        connect(box, &QComboBox::currentIndexChanged, this, &MachinePage::dataChanged);
    connect(bsSkinCheckRadioBoxUseModemInitString, &QCheckBox::toggled, this, &MachinePage::dataChanged);
    // This box has a handler of its own, which marks the change and also switches the visible
    // fields. Connecting it to dataChanged as well would mark each change twice.
    connect(bsSkinComboBoxConnectionType, &QComboBox::currentIndexChanged, this,
            &MachinePage::bsSkinComboBoxConnectionTypeClick);
    return tab;
}

// Creates the read-only machine figures, the two gauges with their panels, and the last-update
// label. No change signals are connected, as nothing on this tab is saved.
QWidget* MachinePage::buildInformationTab()
{
    auto* tab = named(new QWidget(this), "TabSheetInformation");
    auto* outer = new QVBoxLayout(tab);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);

    auto addRow = [&](const QString& caption, QLineEdit* first, QLineEdit* second = nullptr) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(caption, tab), row, 0);
        // A lone field spans both value columns, so it ends level with the rows that hold two
        // fields side by side, such as Model and Memory.
        grid->addWidget(first, row, 1, 1, second ? 1 : 2);
        if (second)
            grid->addWidget(second, row, 2);
    };
    bsSkinEditModel = readOnlyEdit(tab, "bsSkinEditModel");
    bsSkinEditModelName = readOnlyEdit(tab, "bsSkinEditModelName");
    addRow(QStringLiteral("Model"), bsSkinEditModel, bsSkinEditModelName);
    bsSkinEditMemory = readOnlyEdit(tab, "bsSkinEditMemory");
    bsSkinEditMemName = readOnlyEdit(tab, "bsSkinEditMemName");
    addRow(QStringLiteral("Memory"), bsSkinEditMemory, bsSkinEditMemName);
    bsSkinEditPromDate = readOnlyEdit(tab, "bsSkinEditPromDate");
    addRow(QStringLiteral("Prom Date"), bsSkinEditPromDate);
    bsSkinEditPromName = readOnlyEdit(tab, "bsSkinEditPromName");
    addRow(QStringLiteral("Prom Name"), bsSkinEditPromName);
    bsSkinEditSN = readOnlyEdit(tab, "bsSkinEditSN");
    addRow(QStringLiteral("Serial Number (SN)"), bsSkinEditSN);
    bsSkinEditSNP = readOnlyEdit(tab, "bsSkinEditSNP");
    addRow(QStringLiteral("SNP"), bsSkinEditSNP);
    bsSkinEditUserCap = readOnlyEdit(tab, "bsSkinEditUserCap");
    addRow(QStringLiteral("Users Capacity"), bsSkinEditUserCap);
    bsSkinEditUsersEnrolled = readOnlyEdit(tab, "bsSkinEditUsersEnrolled");
    addRow(QStringLiteral("Users Enrolled"), bsSkinEditUsersEnrolled);
    bsSkinEditdlogCap = readOnlyEdit(tab, "bsSkinEditdlogCap");
    addRow(QStringLiteral("dLog Capacity"), bsSkinEditdlogCap);
    bsSkinEditdlogsPresent = readOnlyEdit(tab, "bsSkinEditdlogsPresent");
    addRow(QStringLiteral("dLog Present"), bsSkinEditdlogsPresent);

    const QColor fuchsia = PieQColor(PieColour::Fuchsia);
    const QColor blue = PieQColor(PieColour::Blue);
    // The widget pointers are passed by reference so that one lambda can build either gauge group
    // and store the new widgets in the members that fill uses later. The colours given here are
    // the starting ones; fill may replace the used colour but leaves the blue of the free panel.
    auto gaugeBox = [&](const char* gaugeName, PieGauge*& gauge, const char* usedName, GaugePanel*& used,
                        const char* freeName, GaugePanel*& free, const char* captionName, QLabel*& caption) {
        auto* box = new QWidget(tab);
        auto* boxLayout = new QVBoxLayout(box);
        gauge = named(new PieGauge(box), gaugeName);
        used = named(new GaugePanel(QStringLiteral(" Used"), fuchsia, box), usedName);
        free = named(new GaugePanel(QStringLiteral(" Free"), blue, box), freeName);
        caption = named(new QLabel(box), captionName);
        boxLayout->addWidget(gauge, 1);
        boxLayout->addWidget(used);
        boxLayout->addWidget(free);
        boxLayout->addWidget(caption);
        return box;
    };
    auto* gauges = new QHBoxLayout;
    gauges->addWidget(gaugeBox("GaugeCapacity", GaugeCapacity, "PanelUsedCapacity", PanelUsedCapacity,
                               "PanelFreeCapacity", PanelFreeCapacity, "LabelCapacityCaption", LabelCapacityCaption));
    gauges->addWidget(gaugeBox("GaugeLogs", GaugeLogs, "PanelUsedLogs", PanelUsedLogs, "PanelFreeLogs", PanelFreeLogs,
                               "LabelLogsCaption", LabelLogsCaption));
    outer->addLayout(gauges, 1);

    bsSkinStdLabelLastInfoUpdate = named(new QLabel(tab), "bsSkinStdLabelLastInfoUpdate");
    outer->addWidget(bsSkinStdLabelLastInfoUpdate);
    return tab;
}

// Common end point of the edit signals. textChanged, currentIndexChanged and toggled also fire
// when code sets a value, so without the m_filling test merely loading a machine would mark it as
// changed.
void MachinePage::dataChanged()
{
    if (!m_filling)
        m_frame.MarkDataChanged();
}

void MachinePage::bsSkinComboBoxConnectionTypeClick()
{
    dataChanged();
    applyConnectionRules(bsSkinComboBoxConnectionType->currentIndex());
}

// Shows the fields that belong to the chosen connection and hides the others. Hiding does not
// clear a field: its value stays in the widget and is still collected by SaveMachineSettings.
void MachinePage::applyConnectionRules(int itemIndex)
{
    const ConnectionFieldRules rules = ConnectionFieldRulesFor(itemIndex);
    // When the rules don't apply to this item, the fields keep the visibility they had.
    if (!rules.applies)
        return;
    bsSkinStdLabelIPAddress->setVisible(rules.addressShown);
    bsSkinEditIPAddress->setVisible(rules.addressShown);
    // The caption of the address can differ between connection types; while the field is hidden
    // the old caption is left alone.
    if (rules.addressShown)
        bsSkinStdLabelIPAddress->setText(rules.addressLabel);
    bsSkinStdLabelPort->setVisible(rules.portShown);
    bsSkinEditPort->setVisible(rules.portShown);
    // The list type is spelled out because it mixes QLabel and QComboBox pointers, from which the
    // compiler can't deduce a common element type.
    for (QWidget* w : std::initializer_list<QWidget*>{bsSkinStdLabelCOMPort, bsSkinComboBoxCOMPort,
                                                      bsSkinStdLabelBaudRate, bsSkinComboBoxBaudRate})
        w->setVisible(rules.serialShown);
    bsSkinCheckRadioBoxUseModemInitString->setVisible(rules.modemShown);
    bsSkinEditModemInitString->setVisible(rules.modemShown);
}

bool MachinePage::LoadMachinePage(int machineId)
{
    m_machineId = machineId;
    MachineRow row;
    QString error;
    const bool ok = LoadMachineRow(m_frame.context().SystemConnectionString, machineId, row, &error);
    if (ok) {
        // Covers fill alone and is cleared before the signal goes out, so a listener that edits
        // the page is no longer muted. Listeners find the page already filled.
        m_filling = true;
        fill(row);
        m_filling = false;
        emit machinePageLoaded(machineId);
    } else {
        ShowError(error);
    }
    // Runs on both outcomes and after the signal, so a mark set by a directly connected listener
    // during the load is cleared as well.
    m_frame.MarkDataSaved();
    return ok;
}

// Expects m_filling to be set by the caller, since nearly every setter on the settings tab below
// would otherwise report an edit.
void MachinePage::fill(const MachineRow& row)
{
    bsSkinEditMachineID->setText(QString::number(row.id));
    bsSkinEditMachineName->setText(row.name);
    bsSkinEditReaderID->setText(row.readerId);
    // Stored connection codes are not list positions, so they are translated first. The COM port
    // and baud rate below are used as positions directly, and SaveMachineSettings reads them back
    // the same way.
    const int item = ConnectionTypeItemIndex(row.connectionType);
    bsSkinComboBoxConnectionType->setCurrentIndex(item);
    // Called explicitly because setCurrentIndex emits nothing when the index stays the same, for
    // example when two machines of one type are loaded in a row. The change mark inside it is
    // muted here.
    bsSkinComboBoxConnectionTypeClick();
    bsSkinEditIPAddress->setText(row.host);
    bsSkinEditPort->setText(row.port);
    bsSkinComboBoxCOMPort->setCurrentIndex(row.comPort);
    bsSkinComboBoxBaudRate->setCurrentIndex(row.baudRate);
    bsSkinCheckRadioBoxUseModemInitString->setChecked(row.useModemInitString);
    bsSkinEditModemInitString->setText(row.modemInitString);

    setLabel(bsSkinStdLabelLastInfoUpdate, LastInfoUpdateLabel(row));
    setLabel(bsSkinStdLabelLastDownloadDateTime, LastDownloadLabel(row));

    bsSkinEditModel->setText(row.model);
    bsSkinEditModelName->setText(row.modelName);
    bsSkinEditMemory->setText(row.memory);
    bsSkinEditMemName->setText(row.memName);
    bsSkinEditPromDate->setText(row.promDate);
    bsSkinEditPromName->setText(row.promName);
    bsSkinEditSN->setText(row.sn);
    bsSkinEditSNP->setText(row.snp);
    bsSkinEditUserCap->setText(QString::number(row.userCap));
    bsSkinEditUsersEnrolled->setText(QString::number(row.usersEnrolled));
    bsSkinEditdlogCap->setText(QString::number(row.dlogCap));
    bsSkinEditdlogsPresent->setText(QString::number(row.dlogsPresent));

    auto show = [](const MachineGauge& g, PieGauge* gauge, GaugePanel* used, GaugePanel* free, QLabel* caption) {
        gauge->setRange(0, g.maximum);
        gauge->setProgress(g.progress);
        used->setText(g.usedText);
        free->setText(g.freeText);
        caption->setText(g.captionText);
        // The panel and the slice get the same colour so that the panel works as the legend of the
        // gauge. Without a colour both keep the one they have.
        if (g.usedColour) {
            used->setColour(PieQColor(*g.usedColour));
            gauge->setForeColor(PieQColor(*g.usedColour));
        }
    };
    show(UsersGauge(row), GaugeCapacity, PanelUsedCapacity, PanelFreeCapacity, LabelCapacityCaption);
    show(LogsGauge(row), GaugeLogs, PanelUsedLogs, PanelFreeLogs, LabelLogsCaption);
}

// Collects the settings tab as it stands, hidden fields included, and writes it to the row of
// m_machineId. The result is that of the write alone: the check for a second row of the same
// terminal can only add a warning.
bool MachinePage::SaveMachineSettings(QString* errorText)
{
    MachineSettingsEdits edits;
    edits.name = bsSkinEditMachineName->text();
    edits.readerId = bsSkinEditReaderID->text();
    edits.connectionItem = bsSkinComboBoxConnectionType->currentIndex();
    edits.host = bsSkinEditIPAddress->text();
    edits.port = bsSkinEditPort->text();
    edits.comPortItem = bsSkinComboBoxCOMPort->currentIndex();
    edits.baudRateItem = bsSkinComboBoxBaudRate->currentIndex();
    edits.useModemInitString = bsSkinCheckRadioBoxUseModemInitString->isChecked();
    edits.modemInitString = bsSkinEditModemInitString->text();

    const bool ok = SaveMachineRow(m_frame.context().SystemConnectionString, m_machineId, edits, errorText);
    // SaveMachineRow may have altered edits.name, so the box is brought in line with it. This
    // happens before the result is looked at, thus also after a failed write.
    if (bsSkinEditMachineName->text() != edits.name)
        bsSkinEditMachineName->setText(edits.name);
    if (ok) {
        // Kept as the operator wrote it, but a second row of one terminal is
        // worth knowing about.
        const std::optional<QString> sameTerminal = SameTerminalText(m_frame.context(), m_machineId, nullptr);
        // Three outcomes: no value means the lookup failed, which is passed over silently as the
        // row is already saved; an empty text means no other row; any other text names the rows
        // and is shown. AddMachine is stricter and removes its new row in the last case.
        if (sameTerminal && !sameTerminal->isEmpty())
            Dialogs().message(MsgIcon::Warning, MsgButtons::Ok,
                              *sameTerminal
                                  + QStringLiteral(" Both rows are one terminal: its punches are stored once and one "
                                                   "run at a time works it."));
        // Sent after a successful write only, with the name as SaveMachineRow left it.
        emit machineSaved(edits.name);
    }
    return ok;
}

// A different name goes through textChanged like typing does, so outside a load it marks the page
// as changed.
void MachinePage::setMachineName(const QString& name)
{
    bsSkinEditMachineName->setText(name);
}

QString MachinePage::machineName() const
{
    return bsSkinEditMachineName->text();
}

// Takes a position as listed in the Tab enum.
void MachinePage::setCurrentTab(int index)
{
    PageControlMachine->setCurrentIndex(index);
}

int MachinePage::currentTab() const
{
    return PageControlMachine->currentIndex();
}

void MachinePage::setStatusText(const QString& text)
{
    LabelStatus->setText(text);
}

// Save and Discard are switched together: either there are edits to keep or drop, or there are
// none.
void MachinePage::setSaveButtonsEnabled(bool enabled)
{
    ButtonSave->setEnabled(enabled);
    ButtonDiscard->setEnabled(enabled);
}

// Replaces the default caption " Parent" given in the constructor; the click behaviour stays the
// same.
void MachinePage::setParentCaption(const QString& caption)
{
    ButtonParent->setText(caption);
}

} // namespace tv
