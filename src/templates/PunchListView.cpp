/*
 * Builds the day filter, the sortable table and the export button around a PunchListModel, and
 * decides when the model reads. While the view is hidden, a change of machines or days only marks
 * it stale, and showEvent() then does the read, so hidden pages cost no queries. Every read goes
 * through refresh(), which hands the machines and days to the model before loading. The model's
 * status signal feeds the label, and updateState() must follow each change of the rows to keep the
 * export button right.
 */
#include "templates/PunchListView.h"

#include "base/DialogSeam.h"
#include "templates/PunchListModel.h"
#include "ui/Named.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace tv {

PunchListView::PunchListView(PunchListModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("PunchListView"));
    // A model that already has a parent stays with that owner, which must keep it alive as long as
    // this view uses it.
    if (!m_model->parent())
        m_model->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* tools = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    auto dayEdit = [this, today](const char* name) {
        auto* edit = named(new QDateEdit(today, this), name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // A day can be edited only while its check box is ticked; daysChanged() switches this.
        edit->setEnabled(false);
        return edit;
    };
    m_fromCheck = named(new QCheckBox(QStringLiteral("From"), this), "CheckBoxPunchesFrom");
    m_fromDate = dayEdit("DateEditPunchesFrom");
    m_toCheck = named(new QCheckBox(QStringLiteral("To"), this), "CheckBoxPunchesTo");
    m_toDate = dayEdit("DateEditPunchesTo");
    m_refresh = named(new QPushButton(QStringLiteral("Refresh"), this), "ButtonPunchesRefresh");
    m_export = named(new QPushButton(QStringLiteral("Export CSV ..."), this), "ButtonPunchesExport");
    for (QWidget* w : std::initializer_list<QWidget*>{m_fromCheck, m_fromDate, m_toCheck, m_toDate})
        tools->addWidget(w);
    tools->addStretch(1);
    tools->addWidget(m_refresh);
    tools->addWidget(m_export);
    layout->addLayout(tools);

    m_table = named(new QTableView(this), "TablePunches");
    // Sorted by a header click; until then the rows stay newest first.
    auto* sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(m_model);
    // Without this role the proxy would sort by the displayed text and put sequence 10 before 9.
    sorted->setSortRole(PunchListModel::SortRole);
    sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_table->setModel(sorted);
    // Must come before sorting is enabled, because enabling it sorts at once by the column the
    // indicator names. Section -1 names none and keeps the order of the model.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    // Section -1 means that no column is sorted, so the status text may say "newest first" again.
    connect(m_table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, m_model,
            [this](int section) { m_model->setShownNewestFirst(section < 0); });
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);

    m_status = named(new QLabel(this), "LabelPunchesStatus");
    layout->addWidget(m_status);

    connect(m_fromCheck, &QCheckBox::toggled, this, &PunchListView::daysChanged);
    connect(m_toCheck, &QCheckBox::toggled, this, &PunchListView::daysChanged);
    connect(m_fromDate, &QDateEdit::dateChanged, this, &PunchListView::daysChanged);
    connect(m_toDate, &QDateEdit::dateChanged, this, &PunchListView::daysChanged);
    connect(m_refresh, &QPushButton::clicked, this, &PunchListView::refresh);
    connect(m_export, &QPushButton::clicked, this, &PunchListView::exportClicked);
    connect(m_model, &PunchListModel::statusTextChanged, m_status, &QLabel::setText);
    updateState();
}

void PunchListView::showMachines(const QList<int>& machineIds, bool everyMachine)
{
    // A function left from showMachinesOf() would otherwise replace this list in the next
    // refresh().
    m_pendingMachines = nullptr;
    m_model->setMachines(machineIds, everyMachine);
    if (isVisible()) {
        refresh();
    } else {
        // The rows of the previous node are dropped at once, so they cannot be exported or flash
        // up before the read in showEvent().
        m_model->clear();
        m_stale = true;
        updateState();
    }
}

void PunchListView::showMachinesOf(std::function<QList<int>()> machines)
{
    m_pendingMachines = std::move(machines);
    if (isVisible()) {
        refresh();
    } else {
        m_model->clear();
        m_stale = true;
        updateState();
    }
}

void PunchListView::refresh()
{
    m_stale = false;
    // The function is asked once and then dropped. Later refreshes reuse the IDs stored in the
    // model, so a changed group membership needs a new call of showMachinesOf().
    if (m_pendingMachines) {
        m_model->setMachines(m_pendingMachines());
        m_pendingMachines = nullptr;
    }
    m_model->setDays(m_fromCheck->isChecked() ? std::optional<QDate>(m_fromDate->date()) : std::nullopt,
                     m_toCheck->isChecked() ? std::optional<QDate>(m_toDate->date()) : std::nullopt);
    // The result can be ignored here because the model puts a failure into its status text, which
    // the label shows.
    m_model->load();
    m_table->resizeColumnsToContents();
    updateState();
}

void PunchListView::exportClicked()
{
    // The method is public, so it can be called while the button is disabled.
    if (m_model->rows().isEmpty())
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("Export Punches");
    request.filter = QStringLiteral("CSV Files (*.csv)|*.csv");
    request.fileName = QStringLiteral("punches.csv");
    request.defaultExtension = QStringLiteral("csv");
    const std::optional<QString> file = SaveDataFile(request);
    if (!file || file->isEmpty())
        return;
    QString error;
    if (!m_model->exportCsv(*file, &error)) {
        // Both values go in with one arg() call, so a "%2" within the file name is not taken for a
        // placeholder.
        ShowError(QStringLiteral("Cannot write %1: %2").arg(*file, error));
        return;
    }
    ShowInformation(QStringLiteral("Exported %1 punches to %2").arg(m_model->rows().size()).arg(*file));
}

void PunchListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

void PunchListView::daysChanged()
{
    m_fromDate->setEnabled(m_fromCheck->isChecked());
    m_toDate->setEnabled(m_toCheck->isChecked());
    // The new days are not lost while hidden: refresh() reads them from the widgets when the view
    // is next shown.
    if (isVisible())
        refresh();
    else
        m_stale = true;
}

void PunchListView::updateState()
{
    m_export->setEnabled(!m_model->rows().isEmpty());
}

} // namespace tv
