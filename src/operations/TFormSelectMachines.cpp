#include "operations/TFormSelectMachines.h"

#include "base/DialogSeam.h"
#include "operations/MachineTreeIcons.h"
#include "operations/RadioCheckDelegate.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <exception>

namespace tv {

namespace {

QToolButton* makeSpeedButton(QWidget* parent, const char* name, const QString& hint, MachineTreeImage image)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(MachineTreeIcon(image));
    button->setAutoRaise(true);
    return button;
}

int nodeKind(const QTreeWidgetItem* item)
{
    return item->data(TFormSelectMachines::ColName, TFormSelectMachines::KindRole).toInt();
}

int nodeId(const QTreeWidgetItem* item)
{
    return item->data(TFormSelectMachines::ColName, TFormSelectMachines::IdRole).toInt();
}

bool hasCheckControl(const QTreeWidgetItem* item)
{
    return item->data(TFormSelectMachines::ColName, Qt::CheckStateRole).isValid();
}

QIcon kindIcon(int kind)
{
    switch (kind) {
    case SelectionGroupKind: return MachineTreeIcon(MachineTreeImage::Group);
    case SelectionMachineKind: return MachineTreeIcon(MachineTreeImage::Machine);
    default: return MachineTreeIcon(MachineTreeImage::Root);
    }
}

} // namespace

TFormSelectMachines::TFormSelectMachines(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSelectMachines"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(720, 440);

    bsSkinToolBar1 = new QWidget(this);
    bsSkinToolBar1->setObjectName(QStringLiteral("bsSkinToolBar1"));
    bsSkinSpeedButtonSelectAll = makeSpeedButton(bsSkinToolBar1, "bsSkinSpeedButtonSelectAll",
                                                 QStringLiteral("Select All"), MachineTreeImage::SelectAll);
    bsSkinSpeedButtonDeselectAll = makeSpeedButton(bsSkinToolBar1, "bsSkinSpeedButtonDeselectAll",
                                                   QStringLiteral("Unselect All"), MachineTreeImage::UnselectAll);
    bsSkinBevel1 = new QFrame(bsSkinToolBar1);
    bsSkinBevel1->setObjectName(QStringLiteral("bsSkinBevel1"));
    bsSkinBevel1->setFrameShape(QFrame::VLine);
    bsSkinBevel1->setFrameShadow(QFrame::Sunken);
    bsSkinSpeedButton16 = makeSpeedButton(bsSkinToolBar1, "bsSkinSpeedButton16",
                                          QStringLiteral("Goto Next Machine ..."), MachineTreeImage::GotoNext);
    auto* toolLayout = new QHBoxLayout(bsSkinToolBar1);
    toolLayout->setContentsMargins(2, 2, 2, 2);
    toolLayout->setSpacing(2);
    toolLayout->addWidget(bsSkinSpeedButtonSelectAll);
    toolLayout->addWidget(bsSkinSpeedButtonDeselectAll);
    toolLayout->addWidget(bsSkinBevel1);
    toolLayout->addWidget(bsSkinSpeedButton16);
    toolLayout->addStretch(1);

    VSTNetwork = new QTreeWidget(this);
    VSTNetwork->setObjectName(QStringLiteral("VSTNetwork"));
    VSTNetwork->setColumnCount(ColumnCount);
    VSTNetwork->setHeaderLabels({QStringLiteral("Group/Machine"), QString(), QStringLiteral("Machine ID"),
                                 QStringLiteral("IP Address"), QStringLiteral("Com Port"),
                                 QStringLiteral("Telephone")});
    VSTNetwork->setSelectionMode(QAbstractItemView::SingleSelection);
    VSTNetwork->setColumnWidth(ColName, 230);
    VSTNetwork->setColumnWidth(ColMarker, 24);
    VSTNetwork->header()->setSectionResizeMode(ColMarker, QHeaderView::Fixed);

    bsSkinButtonOK = new QPushButton(this);
    bsSkinButtonOK->setObjectName(QStringLiteral("bsSkinButtonOK"));
    bsSkinButtonOK->setDefault(true);
    bsSkinButtonOK->setEnabled(false);
    bsSkinButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bsSkinButtonCancel->setObjectName(QStringLiteral("bsSkinButtonCancel"));
    bsSkinButtonCancel->setAutoDefault(false);

    bsSkinStatusBar1 = new QStatusBar(this);
    bsSkinStatusBar1->setObjectName(QStringLiteral("bsSkinStatusBar1"));
    bsSkinStatusBar1->setSizeGripEnabled(false);
    bsSkinStatusPanel1 = new QLabel(bsSkinStatusBar1);
    bsSkinStatusPanel1->setObjectName(QStringLiteral("bsSkinStatusPanel1"));
    bsSkinStatusPanel1->setMinimumWidth(180);
    bsSkinStatusPanel2 = new QLabel(bsSkinStatusBar1);
    bsSkinStatusPanel2->setObjectName(QStringLiteral("bsSkinStatusPanel2"));
    bsSkinStatusPanel2->setMinimumWidth(50);
    bsSkinStatusBar1->addWidget(bsSkinStatusPanel1);
    bsSkinStatusBar1->addWidget(bsSkinStatusPanel2, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(bsSkinButtonOK);
    buttons->addWidget(bsSkinButtonCancel);
    buttons->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(VSTNetwork, 1);
    middle->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(bsSkinToolBar1);
    layout->addLayout(middle, 1);
    layout->addWidget(bsSkinStatusBar1);

    GotoNextMachine1 = new QAction(QStringLiteral("Goto Next Machine ..."), this);
    GotoNextMachine1->setObjectName(QStringLiteral("GotoNextMachine1"));
    GotoNextMachine1->setShortcut(QKeySequence(Qt::Key_F3));
    addAction(GotoNextMachine1);
    auto* expandTree = new QAction(this);
    expandTree->setShortcuts(
        {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Equal)});
    addAction(expandTree);

    TimerRecheck = new QTimer(this);
    TimerRecheck->setObjectName(QStringLiteral("TimerRecheck"));
    TimerRecheck->setInterval(10);

    connect(bsSkinSpeedButtonSelectAll, &QToolButton::clicked, this,
            &TFormSelectMachines::bsSkinSpeedButtonSelectAllClick);
    connect(bsSkinSpeedButtonDeselectAll, &QToolButton::clicked, this,
            &TFormSelectMachines::bsSkinSpeedButtonDeselectAllClick);
    connect(bsSkinSpeedButton16, &QToolButton::clicked, this, &TFormSelectMachines::bsSkinSpeedButton16Click);
    connect(GotoNextMachine1, &QAction::triggered, this, &TFormSelectMachines::bsSkinSpeedButton16Click);
    connect(expandTree, &QAction::triggered, VSTNetwork, &QTreeWidget::expandAll);
    connect(bsSkinButtonOK, &QPushButton::clicked, this, &TFormSelectMachines::bsSkinButtonOKClick);
    connect(bsSkinButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TimerRecheck, &QTimer::timeout, this, &TFormSelectMachines::TimerRecheckTimer);
    connect(VSTNetwork, &QTreeWidget::currentItemChanged, this, &TFormSelectMachines::markFocusedNode);
    connect(VSTNetwork->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles) {
                if (!m_updating && roles.contains(Qt::CheckStateRole))
                    checkStateChanged(VSTNetwork->itemFromIndex(topLeft));
            });
}

bool TFormSelectMachines::Prepare(const QStringList& machineIds, bool multiSelect, const QString& okCaption,
                                  const QString& windowCaption, const QString& connectionString, QString* errorText)
{
    try {
        MachineSelectionTree tree;
        if (!LoadMachineSelectionTree(connectionString, tree, errorText))
            return false;

        setWindowTitle(windowCaption);
        bsSkinButtonOK->setText(okCaption);
        m_multiSelect = multiSelect;
        bsSkinSpeedButtonSelectAll->setVisible(multiSelect);
        bsSkinSpeedButtonDeselectAll->setVisible(multiSelect);
        bsSkinBevel1->setVisible(multiSelect);
        if (!multiSelect)
            VSTNetwork->setItemDelegateForColumn(ColName, new RadioCheckDelegate(VSTNetwork));

        TimerRecheck->stop();
        m_recheckNode = nullptr;
        m_updating = true;
        VSTNetwork->clear();
        m_totalMachines = tree.totalMachines;
        buildTree(tree.root, nullptr);
        m_updating = false;

        preselect(machineIds);

        const QString toggle = multiSelect ? QStringLiteral("toggle selection") : QStringLiteral("select machine");
        bsSkinStatusPanel2->setText(QStringLiteral("(Shift Ctrl +) to Expand the Tree, Space Bar to ") + toggle
                                    + QStringLiteral(", ") + okCaption + QStringLiteral(" to apply the action."));
        return true;
    } catch (const std::exception& e) {
        m_updating = false;
        if (errorText)
            *errorText = QString::fromLocal8Bit(e.what());
        return false;
    }
}

void TFormSelectMachines::buildTree(const MachineSelectionNode& node, QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(VSTNetwork);
    item->setData(ColName, KindRole, node.kind);
    item->setData(ColName, IdRole, node.id);
    item->setText(ColName, node.name);
    item->setIcon(ColName, kindIcon(node.kind));
    if (node.kind == SelectionMachineKind)
        item->setText(ColMachineID, QString::number(node.id));
    item->setText(ColIPAddress, node.ipAddress);
    item->setText(ColComPort, node.comPort);
    item->setText(ColTelephone, node.telephone);

    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_multiSelect) {
        flags |= Qt::ItemIsUserCheckable;
        if (node.kind != SelectionMachineKind)
            flags |= Qt::ItemIsAutoTristate;
    } else if (node.kind == SelectionMachineKind) {
        flags |= Qt::ItemIsUserCheckable;
    }
    item->setFlags(flags);
    if (flags & Qt::ItemIsUserCheckable)
        item->setCheckState(ColName, Qt::Unchecked);

    for (const MachineSelectionNode& child : node.children)
        buildTree(child, item);
    item->setExpanded(true);
}

void TFormSelectMachines::preselect(const QStringList& machineIds)
{
    QTreeWidgetItem* first = nullptr;
    for (const QString& text : machineIds) {
        bool ok = false;
        const int id = text.trimmed().toInt(&ok);
        QTreeWidgetItem* node = ok ? FindNode(id) : nullptr;
        if (!node)
            continue;
        if (hasCheckControl(node))
            node->setCheckState(ColName, Qt::Checked);
        for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
            up->setExpanded(true);
        node->setExpanded(true);
        if (!first)
            first = node;
    }
    if (!first)
        first = VSTNetwork->topLevelItem(0);
    if (first)
        focusNode(first);
}

QTreeWidgetItem* TFormSelectMachines::FindNode(int id) const
{
    for (QTreeWidgetItemIterator it(VSTNetwork); *it; ++it) {
        if (nodeId(*it) == id)
            return *it;
    }
    return nullptr;
}

QList<QTreeWidgetItem*> TFormSelectMachines::allNodes() const
{
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(VSTNetwork); *it; ++it)
        nodes.append(*it);
    return nodes;
}

int TFormSelectMachines::countCheckedMachines() const
{
    int count = 0;
    for (QTreeWidgetItem* node : allNodes()) {
        if (nodeKind(node) == SelectionMachineKind && hasCheckControl(node) && node->checkState(ColName) == Qt::Checked)
            ++count;
    }
    return count;
}

QStringList TFormSelectMachines::CheckedMachineIDs() const
{
    QStringList ids;
    for (QTreeWidgetItem* node : allNodes()) {
        if (nodeKind(node) == SelectionMachineKind && hasCheckControl(node) && node->checkState(ColName) == Qt::Checked)
            ids.append(QString::number(nodeId(node)));
    }
    return ids;
}

void TFormSelectMachines::checkStateChanged(QTreeWidgetItem* item)
{
    if (!item)
        return;
    if (m_multiSelect) {
        updateMultiSelectionStatus();
        return;
    }
    if (TimerRecheck->isActive())
        return;
    m_recheckNode = item;
    TimerRecheck->start();
}

void TFormSelectMachines::updateMultiSelectionStatus()
{
    const int count = countCheckedMachines();
    bsSkinButtonOK->setEnabled(count > 0);
    bsSkinStatusPanel1->setText(QString::asprintf("Selected Machines: %d / %d %s", count, m_totalMachines,
                                                  count == m_totalMachines ? "(ALL)" : ""));
}

void TFormSelectMachines::TimerRecheckTimer()
{
    TimerRecheck->stop();
    QTreeWidgetItem* node = m_recheckNode;
    m_recheckNode = nullptr;
    if (!node)
        return;
    m_updating = true;
    for (QTreeWidgetItem* other : allNodes()) {
        if (hasCheckControl(other))
            other->setCheckState(ColName, Qt::Unchecked);
    }
    node->setCheckState(ColName, Qt::Checked);
    m_updating = false;
    focusNode(node);
    bsSkinStatusPanel1->setText(
        QStringLiteral("Selected: %1 (%2)").arg(node->text(ColName), QString::number(nodeId(node))));
    bsSkinButtonOK->setEnabled(true);
}

void TFormSelectMachines::setAllChecked(bool checked)
{
    if (!m_multiSelect)
        return;
    m_updating = true;
    for (QTreeWidgetItem* node : allNodes())
        node->setCheckState(ColName, checked ? Qt::Checked : Qt::Unchecked);
    m_updating = false;
    updateMultiSelectionStatus();
}

void TFormSelectMachines::bsSkinSpeedButtonSelectAllClick()
{
    setAllChecked(true);
}

void TFormSelectMachines::bsSkinSpeedButtonDeselectAllClick()
{
    setAllChecked(false);
}

void TFormSelectMachines::bsSkinSpeedButton16Click()
{
    QTreeWidgetItem* current = VSTNetwork->currentItem();
    if (current) {
        QTreeWidgetItemIterator it(current);
        for (++it; *it; ++it) {
            if (nodeKind(*it) == SelectionMachineKind) {
                focusNode(*it);
                return;
            }
            (*it)->setSelected(false);
        }
    }
    for (QTreeWidgetItemIterator it(VSTNetwork); *it; ++it) {
        if (nodeKind(*it) == SelectionMachineKind) {
            focusNode(*it);
            return;
        }
    }
}

void TFormSelectMachines::bsSkinButtonOKClick()
{
    if (countCheckedMachines() == 0) {
        ShowError(QStringLiteral("You did not select any machine!"));
        return;
    }
    accept();
}

void TFormSelectMachines::focusNode(QTreeWidgetItem* item)
{
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    VSTNetwork->setCurrentItem(item, ColName, QItemSelectionModel::ClearAndSelect);
    VSTNetwork->scrollToItem(item);
}

void TFormSelectMachines::markFocusedNode(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (previous)
        previous->setIcon(ColMarker, QIcon());
    if (current)
        current->setIcon(ColMarker, MachineTreeIcon(MachineTreeImage::FocusMarker));
}

void TFormSelectMachines::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
}

bool SelectMachines(const QString& connectionString, QStringList& machines, QString* errorText, bool multiSelect,
                    const QString& okCaption, const QString& windowCaption)
{
    if (errorText)
        errorText->clear();
    try {
        TFormSelectMachines form;
        if (!form.Prepare(machines, multiSelect, okCaption, windowCaption, connectionString, errorText))
            return false;
        if (form.exec() != QDialog::Accepted)
            return false;
        machines = form.CheckedMachineIDs();
        return true;
    } catch (const std::exception& e) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(e.what());
        return false;
    }
}

} // namespace tv
