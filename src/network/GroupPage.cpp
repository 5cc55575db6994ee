/*
 * Builds the group page and keeps its list in step with the selected group. FillGroupList replaces
 * the rows, and each row carries its whole TNodeData record in the image column, from which the ID
 * lists and the double click later read it back. Ticks live in the name column. Changes the page
 * makes itself are bracketed by m_settingChecks, so checksChanged reports only the operator's own.
 * Moving to another group is left to the tree view.
 */
#include "network/GroupPage.h"

#include "base/AppContext.h"
#include "network/NetworkStore.h"
#include "network/NetworkTreeView.h"
#include "network/TreeNodeTag.h"
#include "ui/DeskFrame.h"
#include "ui/NetworkIcons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tv {

// Keeps references to the frame and the tree, so both must outlive the page. The widgets get Qt
// parents and are deleted with it.
GroupPage::GroupPage(DeskFrame& frame, NetworkTreeView& tree, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_tree(tree)
{
    setObjectName(QStringLiteral("GroupPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    PageControlGroup = new QTabWidget(this);
    PageControlGroup->setObjectName(QStringLiteral("PageControlGroup"));
    auto* listTab = new QWidget(PageControlGroup);
    listTab->setObjectName(QStringLiteral("TabSheetGroupList"));
    auto* listLayout = new QVBoxLayout(listTab);
    auto* toolbar = new QHBoxLayout;
    // Takes the member pointer by reference and fills it in; the order of the calls below is the
    // order of the buttons from left to right.
    auto button = [&](QPushButton*& target, const char* name, const QString& caption, void (GroupPage::*handler)()) {
        target = new QPushButton(caption, listTab);
        target->setObjectName(QString::fromLatin1(name));
        connect(target, &QPushButton::clicked, this, handler);
        toolbar->addWidget(target);
    };
    button(bsSkinButtonSelectAll, "bsSkinButtonSelectAll", QStringLiteral("Select All"), &GroupPage::SelectAllClick);
    button(bsSkinButtonUnselectAll, "bsSkinButtonUnselectAll", QStringLiteral("Unselect All"),
           &GroupPage::UnselectAllClick);
    button(bsSkinButtonInverseSelection, "bsSkinButtonInverseSelection", QStringLiteral("Inverse Selection"),
           &GroupPage::InverseSelectionClick);
    toolbar->addStretch(1);
    listLayout->addLayout(toolbar);

    VSTNetwork = new QTreeWidget(listTab);
    VSTNetwork->setObjectName(QStringLiteral("VSTNetwork"));
    VSTNetwork->setColumnCount(ColumnCount);
    // One title for each value of Column, in the same order; the first is blank because that
    // column holds only the focus icon.
    VSTNetwork->setHeaderLabels({QString(), QStringLiteral("Group/Machine"), QStringLiteral("Machine ID"),
                                 QStringLiteral("Reader ID"), QStringLiteral("Connection Type"),
                                 QStringLiteral("IP Address"), QStringLiteral("Port"), QStringLiteral("Com Port"),
                                 QStringLiteral("Baud Rate"), QStringLiteral("Telephone")});
    VSTNetwork->setRootIsDecorated(false);
    VSTNetwork->setUniformRowHeights(true);
    VSTNetwork->setSelectionMode(QAbstractItemView::SingleSelection);
    VSTNetwork->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Allows sections down to 16 pixels, so the icon column can have its 22 pixels whatever
    // minimum the style sets.
    VSTNetwork->header()->setMinimumSectionSize(16);
    VSTNetwork->header()->setSectionResizeMode(ColImage, QHeaderView::Fixed);
    VSTNetwork->setColumnWidth(ColImage, 22);
    VSTNetwork->setColumnWidth(ColName, 180);
    listLayout->addWidget(VSTNetwork, 1);
    PageControlGroup->addTab(listTab, QStringLiteral("Groups and Machines"));

    auto* transactionsTab = new QWidget(PageControlGroup);
    transactionsTab->setObjectName(QStringLiteral("TabSheetGroupTransactions"));
    auto* transactionsLayout = new QVBoxLayout(transactionsTab);
    m_transactionsHost = new QWidget(transactionsTab);
    m_transactionsHost->setObjectName(QStringLiteral("GroupTransactionsHost"));
    // Given the host as parent, the layout installs itself there and belongs to it; whoever places
    // the punches finds it through the host's layout().
    new QVBoxLayout(m_transactionsHost);
    transactionsLayout->addWidget(m_transactionsHost);
    PageControlGroup->addTab(transactionsTab, QStringLiteral("Transactions"));
    layout->addWidget(PageControlGroup, 1);

    connect(VSTNetwork, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* row) { VSTNetworkDblClick(row); });
    connect(VSTNetwork, &QTreeWidget::currentItemChanged, this, &GroupPage::showFocusedRow);
    // itemChanged fires for any change to a row, including the focus icon that showFocusedRow sets
    // in ColImage. The column test drops those, and the flag drops ticks set by the page itself.
    connect(VSTNetwork, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (!m_settingChecks && column == ColName)
            emit checksChanged();
    });
}

void GroupPage::addRow(const TNodeData& data, bool checkable)
{
    // Created without a tree and added only at the end, so filling in its texts, icons and check
    // state sends no itemChanged.
    auto* row = new QTreeWidgetItem;
    // The full record travels with the row under the user role; the texts below are only for
    // display and are not read back.
    row->setData(ColImage, Qt::UserRole, QVariant::fromValue(data));
    const bool machine = data.kind == nkMachine;
    row->setText(ColName, data.name);
    row->setIcon(ColName, NetworkIcon(machine                ? NetworkImage::Machine
                                      : data.kind == nkGroup ? NetworkImage::GroupClosed
                                                             : NetworkImage::ParentRow));
    // A group leaves this column empty, although its record has an identity as well.
    if (machine)
        row->setText(ColMachineID, data.idText);
    row->setText(ColReaderID, data.reader);
    row->setText(ColConnectionType, data.connection);
    row->setText(ColIPAddress, data.ipAddress);
    row->setText(ColPort, data.port);
    row->setText(ColComPort, data.comPort);
    row->setText(ColBaudRate, data.baudRate);
    row->setText(ColTelephone, data.telephone);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // The checkable flag marks the rows that take part in selection: checkedIDs and setChecks both
    // test it and so pass over "Parent..". The box is drawn only once a check state has been set.
    if (checkable) {
        flags |= Qt::ItemIsUserCheckable;
        row->setCheckState(ColName, Qt::Unchecked);
    }
    row->setFlags(flags);
    VSTNetwork->addTopLevelItem(row);
}

// A refill discards all ticks without sending checksChanged, since new rows start unticked and the
// flag is up throughout.
void GroupPage::FillGroupList(int identity)
{
    m_settingChecks = true;
    // Drops the current row while it still exists, so showFocusedRow clears its icon now and not
    // in the middle of clear().
    VSTNetwork->setCurrentItem(nullptr);
    VSTNetwork->clear();
    // The Network has nothing above it, so it gets no such row. Apart from the name the record
    // keeps its defaults; VSTNetworkDblClick takes kind 0 with identity 0 as the way up.
    if (identity != 0) {
        TNodeData parentRow;
        parentRow.name = QStringLiteral("Parent..");
        addRow(parentRow, false);
    }
    for (const TNodeData& row : ReadGroupListRows(m_frame.context(), identity))
        addRow(row, true);
    m_settingChecks = false;
}

// No row gives a default record, so callers need no null test of their own.
TNodeData GroupPage::rowData(const QTreeWidgetItem* row)
{
    return row ? row->data(ColImage, Qt::UserRole).value<TNodeData>() : TNodeData{};
}

// Reads the ticks from the rows at each call, so there is no second list to keep current. With
// `machinesOnly` false the result mixes groups and machines, and the IDs alone do not tell which
// is which.
QList<int> GroupPage::checkedIDs(bool machinesOnly) const
{
    QList<int> ids;
    for (int i = 0; i < VSTNetwork->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = VSTNetwork->topLevelItem(i);
        const TNodeData data = rowData(row);
        if ((!machinesOnly || data.kind == nkMachine) && (row->flags() & Qt::ItemIsUserCheckable)
            && row->checkState(ColName) == Qt::Checked)
            ids.append(data.identity);
    }
    return ids;
}

QList<int> GroupPage::checkedMachineIDs() const
{
    return checkedIDs(true);
}

QList<int> GroupPage::checkedRowIDs() const
{
    return checkedIDs(false);
}

void GroupPage::VSTNetworkDblClick(QTreeWidgetItem* row)
{
    if (!row)
        return;
    const TNodeData data = rowData(row);
    // Both must be 0 for the parent row; any other record is looked up in the tree by kind and
    // identity together.
    if (data.kind == 0 && data.identity == 0)
        m_tree.selectParentNode();
    else
        m_tree.selectNode(data.kind, data.identity);
}

// Works out each row's new state from its old one. The plain function pointer accepts only lambdas
// without captures. The flag stays up for the whole loop, as every changed box makes the tree send
// itemChanged.
void GroupPage::setChecks(Qt::CheckState (*state)(Qt::CheckState))
{
    m_settingChecks = true;
    for (int i = 0; i < VSTNetwork->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = VSTNetwork->topLevelItem(i);
        if (row->flags() & Qt::ItemIsUserCheckable)
            row->setCheckState(ColName, state(row->checkState(ColName)));
    }
    m_settingChecks = false;
}

void GroupPage::SelectAllClick()
{
    setChecks([](Qt::CheckState) { return Qt::Checked; });
}

void GroupPage::UnselectAllClick()
{
    setChecks([](Qt::CheckState) { return Qt::Unchecked; });
}

void GroupPage::InverseSelectionClick()
{
    // Anything not ticked becomes ticked, so pressing the button twice restores the selection.
    setChecks([](Qt::CheckState s) { return s == Qt::Checked ? Qt::Unchecked : Qt::Checked; });
}

// Moves the focus icon from the old row to the new one. Either may be null: there is no previous
// row at the first selection and no current one when FillGroupList empties the list.
void GroupPage::showFocusedRow(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (previous)
        previous->setIcon(ColImage, QIcon());
    if (current)
        current->setIcon(ColImage, NetworkIcon(NetworkImage::FocusedRow));
}

} // namespace tv
