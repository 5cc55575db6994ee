/*
 * Builds the page of network-wide figures and fills it on request. The constructor lays out count
 * labels, two used/free gauges and the machine health table, all holding zeros or no rows, and
 * reads no data. ShowNetworkStatus then does the reading and hands the results to showStatus for
 * labels and gauges and to showHealth for the table. Those two only write into widgets the
 * constructor created, so a refresh can be repeated and overwrites what was shown before.
 */
#include "network/StatusPage.h"

#include "base/AppContext.h"
#include "network/PieColours.h"
#include "ui/GaugePanel.h"
#include "ui/PieGauge.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tv {

namespace {

// Serves as the tooltip of both the caption and the value in the full templates row; the
// transactions row words its two hints differently.
const QString templatesFullHint = QStringLiteral(
    "Shows number of machines that about to reach full  capacity of Templates. You may need to upgrade its Capacity.");

// The used panel and the gauge's foreground get the same colour, so the panel doubles as the
// legend of the used part. The free panel's colour is left alone: it keeps the blue from the
// constructor, which is also the gauge's background.
void showEvaluation(const Evaluation& e, PieGauge* gauge, GaugePanel* used, GaugePanel* free)
{
    gauge->setRange(0, e.cap);
    gauge->setProgress(e.used);
    used->setText(e.usedText);
    free->setText(e.freeText);
    const QColor colour = PieQColor(e.usedColour);
    used->setColour(colour);
    gauge->setForeColor(colour);
}

} // namespace

StatusPage::StatusPage(const AppContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("StatusPage"));
    auto* layout = new QVBoxLayout(this);
    bsSkinPanelRoot = new QFrame(this);
    bsSkinPanelRoot->setObjectName(QStringLiteral("bsSkinPanelRoot"));
    layout->addWidget(bsSkinPanelRoot);
    auto* rootLayout = new QVBoxLayout(bsSkinPanelRoot);

    auto* grid = new QGridLayout;
    rootLayout->addLayout(grid);
    // The label pointer is taken by reference, so the call assigns the page's own member, which
    // showStatus writes to later. An empty QGridLayout already reports one row, so the first
    // caption lands in row 1, and each addition raises the count for the next: the eight calls
    // fill rows 1 to 8.
    auto addRow = [&](const QString& caption, const char* name, QLabel*& value, const QString& captionHint = {},
                      const QString& valueHint = {}) {
        const int row = grid->rowCount();
        auto* label = new QLabel(caption, bsSkinPanelRoot);
        label->setObjectName(QStringLiteral("Caption_") + QString::fromLatin1(name));
        label->setToolTip(captionHint);
        value = new QLabel(QStringLiteral("0"), bsSkinPanelRoot);
        value->setObjectName(QString::fromLatin1(name));
        value->setToolTip(valueHint);
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
    };
    addRow(QStringLiteral("# Machines "), "bsSkinLabelNumberOfMachines", bsSkinLabelNumberOfMachines);
    addRow(QStringLiteral("# Machines Never Synchronized"), "bsSkinLabelUnSyncMachines", bsSkinLabelUnSyncMachines);
    addRow(QStringLiteral("Network Templates Capacity "), "bsSkinLabelTemplatesCapacity", bsSkinLabelTemplatesCapacity);
    addRow(QStringLiteral("Network Used Templates "), "bsSkinLabelUsedTemplates", bsSkinLabelUsedTemplates);
    addRow(QStringLiteral("Network Transactions Capacity "), "bsSkinLabelTransCapacity", bsSkinLabelTransCapacity);
    addRow(QStringLiteral("Network Used Transactions "), "bsSkinLabelUsedTrans", bsSkinLabelUsedTrans);
    addRow(QStringLiteral("# Machines Full Templates "), "bsSkinLabelMachinesCapFull", bsSkinLabelMachinesCapFull,
           templatesFullHint, templatesFullHint);
    addRow(QStringLiteral("# Machines Full Transactions "), "bsSkinLabelMachinesLogFull", bsSkinLabelMachinesLogFull,
           QStringLiteral("Shows number of machines that about to reach full  capacity of Transactions. Where you "
                          "need to Poll it's Raw Data."),
           QStringLiteral("Shows number of machines that about to reach full  capacity of Transactions. You need to "
                          "Poll it's Raw Data."));
    // Column 2 holds no widget; it absorbs the spare width so that values stay next to their
    // captions.
    grid->setColumnStretch(2, 1);

    const QColor fuchsia = PieQColor(PieColour::Fuchsia);
    const QColor blue = PieQColor(PieColour::Blue);
    // Also assigns members through reference parameters, once for templates and once for
    // transactions. Fuchsia stands for used and blue for free until showEvaluation recolours the
    // used side, and the range stays 0 to 0 until it supplies a capacity.
    auto evaluationGroup = [&](const QString& title, const char* gaugeName, PieGauge*& gauge, const char* usedName,
                               GaugePanel*& used, const char* freeName, GaugePanel*& free) {
        auto* group = new QGroupBox(title, bsSkinPanelRoot);
        auto* groupLayout = new QVBoxLayout(group);
        gauge = new PieGauge(group);
        gauge->setObjectName(QString::fromLatin1(gaugeName));
        gauge->setBackColor(blue);
        gauge->setForeColor(fuchsia);
        gauge->setRange(0, 0);
        used = new GaugePanel(QStringLiteral(" Used"), fuchsia, group);
        used->setObjectName(QString::fromLatin1(usedName));
        free = new GaugePanel(QStringLiteral(" Free"), blue, group);
        free->setObjectName(QString::fromLatin1(freeName));
        groupLayout->addWidget(gauge, 1);
        groupLayout->addWidget(used);
        groupLayout->addWidget(free);
        return group;
    };
    auto* groups = new QHBoxLayout;
    groups->addWidget(evaluationGroup(QStringLiteral("Templates Evaluation (Average)"), "GaugeSystemTemplates",
                                      GaugeSystemTemplates, "PanelUsed1", PanelUsed1, "PanelFree1", PanelFree1));
    groups->addWidget(evaluationGroup(QStringLiteral("Transactions Evaluation (Average)"), "GaugeSystemLogs",
                                      GaugeSystemLogs, "PanelUsed2", PanelUsed2, "PanelFree2", PanelFree2));
    rootLayout->addLayout(groups, 1);

    auto* healthGroup = new QGroupBox(QStringLiteral("Machines Health"), bsSkinPanelRoot);
    auto* healthLayout = new QVBoxLayout(healthGroup);
    // The five columns must keep the order of the texts list in showHealth, which fills cells by
    // position.
    m_health = new QTableWidget(0, 5, healthGroup);
    m_health->setObjectName(QStringLiteral("TableMachineHealth"));
    m_health->setHorizontalHeaderLabels({QStringLiteral("Machine"), QStringLiteral("Last Contact"),
                                         QStringLiteral("Log Fill"), QStringLiteral("Clock Offset"),
                                         QStringLiteral("State")});
    m_health->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_health->setSelectionMode(QAbstractItemView::NoSelection);
    m_health->verticalHeader()->hide();
    m_health->horizontalHeader()->setStretchLastSection(true);
    healthLayout->addWidget(m_health);
    rootLayout->addWidget(healthGroup, 1);
}

// The clock is read once, in UTC, so every machine is judged against the same moment.
void StatusPage::ShowNetworkStatus()
{
    showStatus(ReadNetworkStatus(m_context.SystemConnectionString));
    // Like the figures above, a table that cannot be read shows nothing.
    QList<MachineHealth> fleet;
    ReadMachineHealth(m_context.SystemConnectionString, &fleet, nullptr);
    showHealth(fleet, QDateTime::currentDateTimeUtc());
}

void StatusPage::showHealth(const QList<MachineHealth>& fleet, const QDateTime& now)
{
    // Setting the row count first drops surplus rows from an earlier call and makes room for
    // setItem, which needs existing rows. An empty fleet leaves only the header.
    m_health->setRowCount(int(fleet.size()));
    const HealthLimits limits;
    for (int row = 0; row < fleet.size(); ++row) {
        const MachineHealth& h = fleet[row];
        const HealthVerdict verdict = JudgeHealth(h, now, limits);
        // The operation is added only when a contact is recorded: an operation named Poll gives
        // the time followed by "(Poll)". Without a contact, HealthTimeText alone decides the
        // wording.
        const QString lastContact =
            h.lastContact ? HealthTimeText(h.lastContact) + QStringLiteral(" (") + h.lastOperation + QLatin1Char(')')
                          : HealthTimeText(h.lastContact);
        // Two problems A and B read "A; B" in the State column, and an empty list reads "OK".
        const QStringList texts{h.name, lastContact, LogFillText(h), ClockOffsetText(h),
                                verdict.problems.isEmpty() ? QStringLiteral("OK")
                                                           : verdict.problems.join(QStringLiteral("; "))};
        for (int column = 0; column < texts.size(); ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            // One problem is enough to turn the whole row red, since this runs for each of its
            // cells.
            if (!verdict.problems.isEmpty())
                item->setForeground(PieQColor(PieColour::Red));
            // Column 4 is State. The tooltip depends on the stored error alone, so a machine
            // judged OK can still show its last error.
            if (column == 4 && !h.lastError.isEmpty())
                item->setToolTip(QStringLiteral("Last error: ") + h.lastError);
            // The table takes ownership of the item and deletes the one it replaces, so repeated
            // refreshes do not pile up items.
            m_health->setItem(row, column, item);
        }
    }
    // Widths are fitted after all cells are filled, because they depend on the texts; the last
    // column still stretches to the edge.
    m_health->resizeColumnsToContents();
}

// The totals feed the plain counts, while the two evaluations arrive already computed and go to
// their own gauge and panels. Numbers are written without group separators, so 12000 shows as
// "12000" in any locale.
void StatusPage::showStatus(const NetworkStatus& status)
{
    const SystemTotals& t = status.totals;
    bsSkinLabelNumberOfMachines->setText(QString::number(t.numberOfMachines));
    bsSkinLabelUnSyncMachines->setText(QString::number(t.neverUpdated));
    bsSkinLabelTemplatesCapacity->setText(QString::number(t.userCap));
    bsSkinLabelUsedTemplates->setText(QString::number(t.usersEnrolled));
    bsSkinLabelTransCapacity->setText(QString::number(t.dlogCap));
    bsSkinLabelUsedTrans->setText(QString::number(t.dlogsPresent));
    bsSkinLabelMachinesCapFull->setText(QString::number(status.machinesCapFull));
    bsSkinLabelMachinesLogFull->setText(QString::number(status.machinesLogFull));
    showEvaluation(status.templates, GaugeSystemTemplates, PanelUsed1, PanelFree1);
    showEvaluation(status.transactions, GaugeSystemLogs, PanelUsed2, PanelFree2);
}

} // namespace tv
