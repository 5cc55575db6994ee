/*
 * Lets the operator tick machines in a network tree and hands back their IDs. SelectMachines
 * creates the dialog, Prepare loads the network and fills the tree, exec() runs it, and
 * CheckedMachineIDs reads the result from the check states in the tree, where the selection is
 * kept. A check change arrives through the model's dataChanged signal: multiple selection recounts
 * at once, while single selection goes through a short timer that clears the other machines.
 * m_updating mutes that signal while the code changes many checks itself. Prepare has to succeed
 * before the dialog is shown.
 */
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

// The button is a child of `parent`, which deletes it; `name` becomes the object name by which the
// control can be found.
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

// An item has a check box exactly when it holds a check state value. Ask this before setCheckState
// on a mixed tree, because setting a state on an item without one would give it a box.
bool hasCheckControl(const QTreeWidgetItem* item)
{
    return item->data(TFormSelectMachines::ColName, Qt::CheckStateRole).isValid();
}

// Kinds other than group and machine get the root icon.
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
    // CustomizeWindowHint drops the default title bar controls and just the caption is added back,
    // so there is no close button; Cancel or Escape leaves the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(720, 440);

    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("bsSkinToolBar1"));
    m_selectAllButton = makeSpeedButton(m_toolBar, "bsSkinSpeedButtonSelectAll", QStringLiteral("Select All"),
                                        MachineTreeImage::SelectAll);
    m_unselectAllButton = makeSpeedButton(m_toolBar, "bsSkinSpeedButtonDeselectAll", QStringLiteral("Unselect All"),
                                          MachineTreeImage::UnselectAll);
    m_divider = new QFrame(m_toolBar);
    m_divider->setObjectName(QStringLiteral("bsSkinBevel1"));
    m_divider->setFrameShape(QFrame::VLine);
    m_divider->setFrameShadow(QFrame::Sunken);
    m_gotoNextButton = makeSpeedButton(m_toolBar, "bsSkinSpeedButton16", QStringLiteral("Goto Next Machine ..."),
                                       MachineTreeImage::GotoNext);
    auto* toolLayout = new QHBoxLayout(m_toolBar);
    toolLayout->setContentsMargins(2, 2, 2, 2);
    toolLayout->setSpacing(2);
    toolLayout->addWidget(m_selectAllButton);
    toolLayout->addWidget(m_unselectAllButton);
    toolLayout->addWidget(m_divider);
    toolLayout->addWidget(m_gotoNextButton);
    toolLayout->addStretch(1);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("VSTNetwork"));
    m_tree->setColumnCount(ColumnCount);
    m_tree->setHeaderLabels({QStringLiteral("Group/Machine"), QString(), QStringLiteral("Machine ID"),
                             QStringLiteral("IP Address"), QStringLiteral("Com Port"), QStringLiteral("Telephone")});
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setColumnWidth(ColName, 230);
    m_tree->setColumnWidth(ColMarker, 24);
    m_tree->header()->setSectionResizeMode(ColMarker, QHeaderView::Fixed);

    m_okButton = new QPushButton(this);
    m_okButton->setObjectName(QStringLiteral("bsSkinButtonOK"));
    m_okButton->setDefault(true);
    // Stays disabled until a check change enables it through updateMultiSelectionStatus or
    // TimerRecheckTimer.
    m_okButton->setEnabled(false);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("bsSkinButtonCancel"));
    // Without this, Cancel would become the default button when focused and Enter would no longer
    // mean OK.
    m_cancelButton->setAutoDefault(false);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("bsSkinStatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusPanel1 = new QLabel(m_statusBar);
    m_statusPanel1->setObjectName(QStringLiteral("bsSkinStatusPanel1"));
    m_statusPanel1->setMinimumWidth(180);
    m_statusPanel2 = new QLabel(m_statusBar);
    m_statusPanel2->setObjectName(QStringLiteral("bsSkinStatusPanel2"));
    m_statusPanel2->setMinimumWidth(50);
    m_statusBar->addWidget(m_statusPanel1);
    m_statusBar->addWidget(m_statusPanel2, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_tree, 1);
    middle->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(m_toolBar);
    layout->addLayout(middle, 1);
    layout->addWidget(m_statusBar);

    m_gotoNextAction = new QAction(QStringLiteral("Goto Next Machine ..."), this);
    m_gotoNextAction->setObjectName(QStringLiteral("GotoNextMachine1"));
    m_gotoNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    // The shortcut works because the action is added to the dialog itself; no visible menu is
    // needed.
    addAction(m_gotoNextAction);
    auto* expandTree = new QAction(this);
    // Plus and equals share a key on many keyboards, so both are bound for the one hint "Shift
    // Ctrl +".
    expandTree->setShortcuts(
        {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Equal)});
    addAction(expandTree);

    m_recheckTimer = new QTimer(this);
    m_recheckTimer->setObjectName(QStringLiteral("TimerRecheck"));
    // This timer repeats; TimerRecheckTimer stops it first thing, so each start leads to one run.
    m_recheckTimer->setInterval(10);

    connect(m_selectAllButton, &QToolButton::clicked, this, &TFormSelectMachines::bsSkinSpeedButtonSelectAllClick);
    connect(m_unselectAllButton, &QToolButton::clicked, this, &TFormSelectMachines::bsSkinSpeedButtonDeselectAllClick);
    connect(m_gotoNextButton, &QToolButton::clicked, this, &TFormSelectMachines::bsSkinSpeedButton16Click);
    connect(m_gotoNextAction, &QAction::triggered, this, &TFormSelectMachines::bsSkinSpeedButton16Click);
    connect(expandTree, &QAction::triggered, m_tree, &QTreeWidget::expandAll);
    connect(m_okButton, &QPushButton::clicked, this, &TFormSelectMachines::bsSkinButtonOKClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_recheckTimer, &QTimer::timeout, this, &TFormSelectMachines::TimerRecheckTimer);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TFormSelectMachines::markFocusedNode);
    // The model signal is used because it carries the changed roles, so text and icon changes,
    // such as the focus marker, are not mistaken for a check change. Check changes made while
    // m_updating is set are dropped here.
    connect(m_tree->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles) {
                if (!m_updating && roles.contains(Qt::CheckStateRole))
                    checkStateChanged(m_tree->itemFromIndex(topLeft));
            });
}

bool TFormSelectMachines::Prepare(const QStringList& machineIds, bool multiSelect, const QString& okCaption,
                                  const QString& windowCaption, const QString& connectionString, QString* errorText)
{
    try {
        // The network is read into a local tree first, so a failed read returns before the widgets
        // are touched.
        MachineSelectionTree tree;
        if (!LoadMachineSelectionTree(connectionString, tree, errorText))
            return false;

        setWindowTitle(windowCaption);
        m_okButton->setText(okCaption);
        m_multiSelect = multiSelect;
        m_selectAllButton->setVisible(multiSelect);
        m_unselectAllButton->setVisible(multiSelect);
        m_divider->setVisible(multiSelect);
        // A column delegate is not owned by the view, so the tree is given as its parent to have
        // it deleted in time.
        if (!multiSelect)
            m_tree->setItemDelegateForColumn(ColName, new RadioCheckDelegate(m_tree));

        // A pending recheck must be dropped before clear(), which deletes the items; m_recheckNode
        // would otherwise point to a deleted one.
        m_recheckTimer->stop();
        m_recheckNode = nullptr;
        // Items are attached to the tree while their check states are set, so the signal would
        // otherwise run checkStateChanged during the build.
        m_updating = true;
        m_tree->clear();
        m_totalMachines = tree.totalMachines;
        buildTree(tree.root, nullptr);
        m_updating = false;

        // Runs with m_updating off on purpose: the checks set here must reach checkStateChanged,
        // which updates the status text and OK button or starts the recheck timer.
        preselect(machineIds);

        const QString toggle = multiSelect ? QStringLiteral("toggle selection") : QStringLiteral("select machine");
        m_statusPanel2->setText(QStringLiteral("(Shift Ctrl +) to Expand the Tree, Space Bar to ") + toggle
                                + QStringLiteral(", ") + okCaption + QStringLiteral(" to apply the action."));
        return true;
    } catch (const std::exception& e) {
        // An exception may leave the build half done; if the flag stayed set, later clicks would
        // be ignored.
        m_updating = false;
        if (errorText)
            *errorText = QString::fromLocal8Bit(e.what());
        return false;
    }
}

// Adds the node and then, by recursion, its children, so tree order is the order of the loaded
// nodes. A null parent makes a top-level item. Each item stores its kind and ID on ColName, where
// nodeKind and nodeId look for them.
void TFormSelectMachines::buildTree(const MachineSelectionNode& node, QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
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
    // With multiple selection every node gets a box, and groups are tristate: Qt passes a group's
    // check down to its children and derives the group's state from them. With 2 of 3 machines
    // checked the group shows partially checked. With single selection just the machines get a
    // control, so a group cannot be chosen.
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

// Text that is not a number, or an ID not in the tree, is skipped without an error. In multiple
// selection a group's ID checks all machines below it; in single selection a group has no control
// and is just focused. The first node found gets the focus.
void TFormSelectMachines::preselect(const QStringList& machineIds)
{
    QTreeWidgetItem* first = nullptr;
    for (const QString& text : machineIds) {
        bool ok = false;
        const int id = text.trimmed().toInt(&ok);
        QTreeWidgetItem* node = ok ? FindNode(id) : nullptr;
        if (!node)
            continue;
        // In single selection the first machine checked starts the timer and later ones are
        // ignored by checkStateChanged. For "7" and "9", both are checked for a moment, then the
        // recheck leaves 7 alone.
        if (hasCheckControl(node))
            node->setCheckState(ColName, Qt::Checked);
        for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
            up->setExpanded(true);
        node->setExpanded(true);
        if (!first)
            first = node;
    }
    // With nothing found the focus goes to the top node, if there is one, so keyboard use has a
    // starting point.
    if (!first)
        first = m_tree->topLevelItem(0);
    if (first)
        focusNode(first);
}

// Walks from the top and returns the first match of any kind, so group and machine IDs are looked
// up as one number range.
QTreeWidgetItem* TFormSelectMachines::FindNode(int id) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (nodeId(*it) == id)
            return *it;
    }
    return nullptr;
}

// Depth first, each parent before its children. The pointers are valid until the tree is next
// cleared.
QList<QTreeWidgetItem*> TFormSelectMachines::allNodes() const
{
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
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

// Groups are left out whatever their state; a partly checked group contributes through its checked
// machines.
QStringList TFormSelectMachines::CheckedMachineIDs() const
{
    QStringList ids;
    for (QTreeWidgetItem* node : allNodes()) {
        if (nodeKind(node) == SelectionMachineKind && hasCheckControl(node) && node->checkState(ColName) == Qt::Checked)
            ids.append(QString::number(nodeId(node)));
    }
    return ids;
}

// Multiple selection can recount on each signal, since the count is taken afresh from the tree.
// Single selection notes the item and leaves the clearing of the others to the timer, after the
// current change has been handled.
void TFormSelectMachines::checkStateChanged(QTreeWidgetItem* item)
{
    if (!item)
        return;
    if (m_multiSelect) {
        updateMultiSelectionStatus();
        return;
    }
    // The first change wins until the timer has run; further ones within the 10 ms do not replace
    // the noted item.
    if (m_recheckTimer->isActive())
        return;
    m_recheckNode = item;
    m_recheckTimer->start();
}

// For 3 of 12 machines the text is "Selected Machines: 3 / 12 "; for 12 of 12 it ends in "(ALL)".
// The total comes from the loaded network, the count from the tree.
void TFormSelectMachines::updateMultiSelectionStatus()
{
    const int count = countCheckedMachines();
    m_okButton->setEnabled(count > 0);
    m_statusPanel1->setText(QString::asprintf("Selected Machines: %d / %d %s", count, m_totalMachines,
                                              count == m_totalMachines ? "(ALL)" : ""));
}

// Makes the noted machine the one checked. It is checked again even when the click had just
// unchecked it, so clicking the chosen machine cannot leave the dialog with no choice.
void TFormSelectMachines::TimerRecheckTimer()
{
    m_recheckTimer->stop();
    QTreeWidgetItem* node = m_recheckNode;
    m_recheckNode = nullptr;
    // Nothing is pending when the handler is called directly without a preceding check change.
    if (!node)
        return;
    // Without the flag, the changes below would come back through checkStateChanged and start the
    // timer again.
    m_updating = true;
    for (QTreeWidgetItem* other : allNodes()) {
        if (hasCheckControl(other))
            other->setCheckState(ColName, Qt::Unchecked);
    }
    node->setCheckState(ColName, Qt::Checked);
    m_updating = false;
    focusNode(node);
    m_statusPanel1->setText(
        QStringLiteral("Selected: %1 (%2)").arg(node->text(ColName), QString::number(nodeId(node))));
    m_okButton->setEnabled(true);
}

void TFormSelectMachines::setAllChecked(bool checked)
{
    if (!m_multiSelect)
        return;
    // Muting the signal avoids a recount for every node; one recount follows at the end.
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

// Searches in tree order from the node after the current one, then wraps to the top. With machines
// A, B and C and C current, it goes to A; a sole machine is found again by the second loop.
void TFormSelectMachines::bsSkinSpeedButton16Click()
{
    QTreeWidgetItem* current = m_tree->currentItem();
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
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (nodeKind(*it) == SelectionMachineKind) {
            focusNode(*it);
            return;
        }
    }
}

void TFormSelectMachines::bsSkinButtonOKClick()
{
    // Counted again because this handler is public and can be called while the button is disabled;
    // on an empty selection the dialog stays open.
    if (countCheckedMachines() == 0) {
        ShowError(QStringLiteral("You did not select any machine!"));
        return;
    }
    accept();
}

// `item` must not be null. Changing the current item also fires currentItemChanged, through which
// markFocusedNode moves the marker icon.
void TFormSelectMachines::focusNode(QTreeWidgetItem* item)
{
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    m_tree->setCurrentItem(item, ColName, QItemSelectionModel::ClearAndSelect);
    m_tree->scrollToItem(item);
}

void TFormSelectMachines::markFocusedNode(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // Either side can be null, for instance `previous` at the first focus.
    if (previous)
        previous->setIcon(ColMarker, QIcon());
    if (current)
        current->setIcon(ColMarker, MachineTreeIcon(MachineTreeImage::FocusMarker));
}

void TFormSelectMachines::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centers on the free area of the screen at each show. A 720 by 440 dialog has its center at
    // (359, 219); on a 1920 by 1040 area at the origin, centered at (959, 519), it moves to (600,
    // 300).
    if (QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
    // The keyboard starts on the tree: Space toggles the focused machine, as
    // the hint in the status bar says.
    m_tree->setFocus(Qt::OtherFocusReason);
}

bool SelectMachines(const QString& connectionString, QStringList& machines, QString* errorText, bool multiSelect,
                    const QString& okCaption, const QString& windowCaption)
{
    // Cleared first, so after a cancel the false result comes with an empty text and can be told
    // from a failure.
    if (errorText)
        errorText->clear();
    try {
        TFormSelectMachines form;
        if (!form.Prepare(machines, multiSelect, okCaption, windowCaption, connectionString, errorText))
            return false;
        if (form.exec() != QDialog::Accepted)
            return false;
        // Assigned after acceptance, which keeps the caller's list intact on the other paths.
        machines = form.CheckedMachineIDs();
        return true;
    } catch (const std::exception& e) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(e.what());
        return false;
    }
}

} // namespace tv
