/*
 * Shows the network as a tree and turns clicks, keys, edits and drags into row changes through
 * NetworkStore. Each item carries a kind and an identity that link it to its page or database row.
 * Selection changes pass through m_selection, which asks the frame about unsaved changes first;
 * when allowed, nodeSelected announces the new node. While m_quiet is above zero, both the
 * question and the signal are skipped, so the tree can be rebuilt or rearranged. Commands call
 * finishEditing before they act, so a name still being typed is applied before its item is moved,
 * deleted or left.
 */
#include "network/NetworkTreeView.h"

#include "base/AppContext.h"
#include "base/DialogSeam.h"
#include "db/DatabaseHelpers.h"
#include "db/SystemConnection.h"
#include "db/TableTreeNode.h"
#include "network/GuardedSelectionModel.h"
#include "network/NetworkStore.h"
#include "network/NodeIcons.h"
#include "ui/DeskFrame.h"
#include "ui/NetworkIcons.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>

#include <exception>
#include <functional>
#include <utility>

namespace tv {

namespace {

const QString kReady = QStringLiteral("Ready");

// Lets the status text and wait page be painted before slow work starts. Other waiting events run
// here too, including a queued applyPendingRename, which is one reason why callers finish editing
// beforehand.
void letMessagesRun()
{
    QCoreApplication::processEvents();
}

bool isGroupOrMachine(int kind)
{
    return kind == nkGroup || kind == nkMachine;
}

bool isNetworkPart(int kind)
{
    return kind == nkNetwork || kind == nkGroup || kind == nkMachine;
}

} // namespace

NetworkTreeView::NetworkTreeView(DeskFrame& frame, QWidget* parent) : QTreeWidget(parent), m_frame(frame)
{
    setObjectName(QStringLiteral("TreeViewMain"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own triggers are off, so a click or key never opens an editor by itself; Rename1Click
    // starts it through editItem.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    // setSelectionModel does not delete the model it replaces, so the standard one is remembered
    // here and deleted once the guarded one is in place.
    QItemSelectionModel* standard = selectionModel();
    m_selection = new GuardedSelectionModel(model(), this);
    // Asked before the selection changes. A name being edited is applied first, while its node is
    // still selected, and only then is the unsaved-changes question put. Quiet changes pass
    // without the question.
    m_selection->allowChange = [this] {
        finishEditing();
        return m_quiet > 0 || m_frame.UnsavedChangesGuard();
    };
    setSelectionModel(m_selection);
    delete standard;
    connect(m_selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { currentNodeChanged(current); });

    bsSkinPopupMenu1 = new QMenu(this);
    bsSkinPopupMenu1->setObjectName(QStringLiteral("bsSkinPopupMenu1"));
    FunctionsMenu = new QMenu(QStringLiteral("Functions"), this);
    FunctionsMenu->setObjectName(QStringLiteral("FunctionsMenu"));

    auto command = [this](QAction*& action, const char* name, const QString& text, const QKeySequence& key,
                          void (NetworkTreeView::*handler)()) {
        action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        // The shortcut works while the tree or a child widget has the focus. It needs the action
        // added to the tree itself, not just to the popup menu, so the keys work whatever the menu
        // currently shows.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    auto separator = [this](QAction*& action, const char* name) {
        action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setSeparator(true);
    };
    command(GotoNextMachine1, "GotoNextMachine1", QStringLiteral("Goto Next Machine"), QKeySequence(Qt::Key_F3),
            &NetworkTreeView::GotoNextMachine1Click);
    separator(N1, "N1");
    Functions1 = FunctionsMenu->menuAction();
    Functions1->setObjectName(QStringLiteral("Functions1"));
    separator(N2, "N2");
    command(NewGroup1, "NewGroup1", QStringLiteral("New Group"), QKeySequence(Qt::CTRL | Qt::Key_G),
            &NetworkTreeView::NewGroup1Click);
    command(NewMachine1, "NewMachine1", QStringLiteral("New Machine"), QKeySequence(Qt::CTRL | Qt::Key_M),
            &NetworkTreeView::NewMachine1Click);
    command(DuplicateMachine1, "DuplicateMachine1", QStringLiteral("Duplicate Machine"),
            QKeySequence(Qt::CTRL | Qt::Key_D), &NetworkTreeView::DuplicateMachine1Click);
    separator(N3, "N3");
    command(Delete1, "Delete1", QStringLiteral("Delete"), QKeySequence(Qt::SHIFT | Qt::Key_Delete),
            &NetworkTreeView::Delete1Click);
    separator(N4, "N4");
    command(Refresh1, "Refresh1", QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5), &NetworkTreeView::Refresh1Click);
    command(RefreshExpandAll1, "RefreshExpandAll1", QStringLiteral("Refresh/Expand All"),
            QKeySequence(Qt::SHIFT | Qt::Key_F5), &NetworkTreeView::RefreshExpandAll1Click);
    separator(N5, "N5");
    command(Rename1, "Rename1", QStringLiteral("Rename"), QKeySequence(Qt::Key_F2), &NetworkTreeView::Rename1Click);

    // "Duplicate Machine" and "Refresh/Expand All" are reached by their keys only.
    bsSkinPopupMenu1->addActions(
        {GotoNextMachine1, N1, N2, NewGroup1, NewMachine1, N3, Delete1, N4, Refresh1, N5, Rename1});
}

NetworkTreeView::~NetworkTreeView() = default;

// A null item, or one without stored data, gives a default tag. Callers that must tell such an
// item from a real node also check that its data is valid.
TreeNodeTag NetworkTreeView::tagOf(const QTreeWidgetItem* item)
{
    if (!item)
        return TreeNodeTag{};
    return item->data(0, Qt::UserRole).value<TreeNodeTag>();
}

QTreeWidgetItem* NetworkTreeView::selectedNode() const
{
    return currentItem();
}

QTreeWidgetItem* NetworkTreeView::rootNode() const
{
    return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
}

QTreeWidgetItem* NetworkTreeView::networkNode() const
{
    return findNode(nkNetwork, 0);
}

QTreeWidgetItem* NetworkTreeView::findNode(int kind, int identity) const
{
    const TreeNodeTag wanted{kind, identity};
    // The iterator needs a non-const tree, hence the cast; nothing is changed. It visits parents
    // before their children, and collapsed branches too. The validity test keeps an item without a
    // tag from matching through the default one.
    for (QTreeWidgetItemIterator it(const_cast<NetworkTreeView*>(this)); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).isValid() && tagOf(*it) == wanted)
            return *it;
    }
    return nullptr;
}

// Appends the item as the last child of parent, or at the top level when parent is null. It
// changes the tree only; the database row must already exist.
QTreeWidgetItem* NetworkTreeView::addNode(QTreeWidgetItem* parent, const QString& text, int kind, int identity)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, QVariant::fromValue(TreeNodeTag{kind, identity}));
    item->setIcon(0, NodeKindIcon(kind));
    // The flags follow the kind: the root, groups and machines can be renamed, groups and machines
    // can be dragged, and the Network and groups can take a drop. TreeViewMainEditing and
    // TreeViewMainDragOver apply the same rules, so a change here needs one there.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (kind == nkRoot || isGroupOrMachine(kind))
        flags |= Qt::ItemIsEditable;
    if (isGroupOrMachine(kind))
        flags |= Qt::ItemIsDragEnabled;
    if (kind == nkNetwork || kind == nkGroup)
        flags |= Qt::ItemIsDropEnabled;
    item->setFlags(flags);
    return item;
}

// Throws away every item and reads the tree again, ending with the root selected. It does not ask
// about unsaved changes itself, so the refresh commands call the guard before it.
void NetworkTreeView::RebuildTree()
{
    finishEditing();
    letMessagesRun();
    m_frame.showWaitPage(QStringLiteral("Please wait while the system retrieving machine information ..."));
    m_frame.setStatusText(QStringLiteral("Retrieve System Information, please wait ..."));
    letMessagesRun();

    beginQuietChange();
    // clear() deletes the items these members point to, so they are reset first; a rename or drag
    // would otherwise go on to use a deleted item.
    m_pressedItem = m_dragItem = m_editingItem = nullptr;
    m_pendingRename = {};
    clear();
    QTreeWidgetItem* root = addNode(nullptr, ReadOrganizationName(m_frame.context()), nkRoot, 0);
    QTreeWidgetItem* network = addNode(root, QStringLiteral("Network"), nkNetwork, 0);
    // The fixed nodes use their kind as identity as well, so findNode needs the same value twice
    // for them. The root and the Network have identity 0, which is also the ParentID of rows
    // directly under the Network.
    addNode(root, QStringLiteral("Templates Database"), nkTemplatesBackup, nkTemplatesBackup);
    QTreeWidgetItem* names = addNode(root, QStringLiteral("Employee Names"), nkEmployeeNames, nkEmployeeNames);
    addNode(names, QStringLiteral("Enrolled"), nkEnrolled, nkEnrolled);
    addNode(names, QStringLiteral("Not Enrolled"), nkNotEnrolled, nkNotEnrolled);
    addNode(root, QStringLiteral("System Settings"), nkSystemSettings, nkSystemSettings);
    names->setExpanded(true);

    TableTreeNode rows;
    FillTreeFromTable(rows, m_frame.context().SystemConnectionString, QStringLiteral("Name"),
                      QStringLiteral("ParentID"), QStringLiteral("Machine"), false, 0);
    // Held in a std::function because it calls itself: each row becomes an item, and its child
    // rows are then added below that item.
    std::function<void(QTreeWidgetItem*, const TableTreeNode&)> addRows = [&](QTreeWidgetItem* parent,
                                                                              const TableTreeNode& node) {
        for (const TableTreeNode& child : node.children)
            addRows(addNode(parent, child.text, child.kind, child.id), child);
    };
    addRows(network, rows);

    root->setExpanded(true);
    network->setExpanded(true);
    endQuietChange();

    m_frame.MarkDataSaved();
    beginQuietChange();
    // Leaves no current item, so that choosing the root below is a real change whatever Qt picked
    // while the tree was being filled.
    setCurrentItem(nullptr);
    endQuietChange();
    // Selecting the root shows its page; the changed flag was just cleared.
    ++m_quiet;
    // The raised m_quiet lets this change past the guard and silences currentNodeChanged, so
    // nodeSelected is emitted by hand and the page is requested exactly once.
    m_selection->setCurrentIndex(indexFromItem(root), QItemSelectionModel::ClearAndSelect);
    --m_quiet;
    emit nodeSelected(root);
    setFocus();
    // Cleared a second time because the slots of nodeSelected have run since; the freshly shown
    // root page should count as unchanged.
    m_frame.MarkDataSaved();
    m_frame.setStatusText(kReady);

    QString error;
    if (!m_frame.reopenEmployeeNames(&error))
        ShowError(QStringLiteral("Unable to open the Employee Names Database!\r\nError: ") + error);
    letMessagesRun();
}

void NetworkTreeView::currentNodeChanged(const QModelIndex& current)
{
    if (m_quiet > 0)
        return;
    if (QTreeWidgetItem* item = itemFromIndex(current))
        emit nodeSelected(item);
}

// Returns whether item is the current one afterwards. The guard can refuse the change without any
// error, so the current item is compared again after setCurrentItem. Choosing the node that is
// already current succeeds without a question or a nodeSelected signal.
bool NetworkTreeView::selectItem(QTreeWidgetItem* item)
{
    finishEditing();
    if (!item)
        return false;
    if (item != currentItem())
        setCurrentItem(item);
    if (item != currentItem())
        return false;
    scrollToItem(item);
    return true;
}

// Moves the selection without the guard and without showing a page, so the caller must see to the
// page itself.
void NetworkTreeView::selectQuietly(QTreeWidgetItem* item)
{
    beginQuietChange();
    setCurrentItem(item);
    endQuietChange();
}

bool NetworkTreeView::selectNode(int kind, int identity)
{
    QTreeWidgetItem* item = findNode(kind, identity);
    if (!item)
        return false;
    const bool selected = selectItem(item);
    // The focus goes to the tree even when the guard kept the old node.
    setFocus();
    return selected;
}

void NetworkTreeView::selectParentNode()
{
    finishEditing();
    QTreeWidgetItem* node = selectedNode();
    if (!node || !node->parent())
        return;
    selectItem(node->parent());
    setFocus();
}

void NetworkTreeView::expandAllNodes()
{
    expandAll();
}

void NetworkTreeView::setSelectedNodeText(const QString& text)
{
    if (QTreeWidgetItem* node = selectedNode())
        node->setText(0, text);
}

// Fills the menu to suit the selected node, each separator going in with the commands beside it so
// that none is left over. A machine gets New Machine, Delete and Rename but not New Group; the
// root gets only Goto Next Machine and Refresh.
void NetworkTreeView::bsSkinPopupMenu1Popup()
{
    QTreeWidgetItem* node = selectedNode();
    if (!node)
        return;
    const int kind = tagOf(node).kind;
    const bool networkPart = isNetworkPart(kind);
    const bool groupOrMachine = isGroupOrMachine(kind);
    // The operations submenu joins once the operations put items into it.
    const bool functions = networkPart && !FunctionsMenu->actions().isEmpty();

    QList<QAction*> shown{GotoNextMachine1, N1};
    if (functions)
        shown << Functions1 << N2;
    if (kind == nkNetwork || kind == nkGroup)
        shown << NewGroup1;
    if (networkPart)
        shown << NewMachine1 << N3;
    if (groupOrMachine)
        shown << Delete1 << N4;
    shown << Refresh1;
    if (groupOrMachine)
        shown << N5 << Rename1;

    // actions() returns a copy of the list, so removing while looping is fine. The actions are not
    // deleted, since the menu does not own them.
    for (QAction* action : bsSkinPopupMenu1->actions())
        bsSkinPopupMenu1->removeAction(action);
    bsSkinPopupMenu1->addActions(shown);
}

void NetworkTreeView::createNode(int kind, const QString& statusText)
{
    finishEditing();
    m_frame.setStatusText(statusText);
    letMessagesRun();
    try {
        QTreeWidgetItem* node = selectedNode();
        const int selectedKind = tagOf(node).kind;
        // A new node goes inside the selected Network or group. With a machine selected, a new
        // machine is placed beside it, under the same parent, while a new group is not allowed.
        // Selections outside the network part create nothing.
        const bool allowed = node && isNetworkPart(selectedKind) && !(kind == nkGroup && selectedKind == nkMachine);
        QTreeWidgetItem* parent = !allowed ? nullptr : selectedKind == nkMachine ? node->parent() : node;
        if (parent) {
            const QString word = kind == nkGroup ? QStringLiteral("Group") : QStringLiteral("Machine");
            const CreateMachineResult created = CreateMachineRow(m_frame.context(), tagOf(parent).identity, kind, word);
            // The item text is put together just as CreateMachineRow builds the stored name, for
            // example "Group 8", so the tree matches the row without reading it back; keep the two
            // in step. If the guard refuses the selection, the new node still stays in the tree.
            if (created.ok)
                selectItem(
                    addNode(parent, word + QLatin1Char(' ') + QString::number(created.newId), kind, created.newId));
            else
                ShowError(created.error);
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
    m_frame.setStatusText(kReady);
    letMessagesRun();
}

void NetworkTreeView::NewGroup1Click()
{
    createNode(nkGroup, QStringLiteral("Creating new Group, please wait ..."));
}

void NetworkTreeView::NewMachine1Click()
{
    createNode(nkMachine, QStringLiteral("Creating new Machine, please wait ..."));
}

void NetworkTreeView::DuplicateMachine1Click()
{
    finishEditing();
    QTreeWidgetItem* node = selectedNode();
    if (!node || tagOf(node).kind != nkMachine || !node->parent() || !node->parent()->data(0, Qt::UserRole).isValid())
        return;
    // Asked before the row is added, so a refusal leaves no new row behind.
    if (!m_frame.UnsavedChangesGuard())
        return;
    m_frame.setStatusText(QStringLiteral("Duplicate Machine, please wait ..."));
    letMessagesRun();
    QTreeWidgetItem* parent = node->parent();
    // The old and the new ID both end up in the name: for machine 12 and new ID 15 it reads "(Copy
    // of 12) Machine 15".
    const QString word = QStringLiteral("(Copy of %1) Machine").arg(tagOf(node).identity);
    const CreateMachineResult created = CreateMachineRow(m_frame.context(), tagOf(parent).identity, nkMachine, word);
    if (created.ok)
        selectItem(addNode(parent, word + QLatin1Char(' ') + QString::number(created.newId), nkMachine, created.newId));
    m_frame.setStatusText(kReady);
}

void NetworkTreeView::Delete1Click()
{
    finishEditing();
    QTreeWidgetItem* node = selectedNode();
    const TreeNodeTag tag = tagOf(node);
    if (!node || !isGroupOrMachine(tag.kind) || !node->parent())
        return;
    QTreeWidgetItem* parent = node->parent();
    const int index = parent->indexOfChild(node);
    // The node to show after the deletion is chosen while the old one still has its place: the
    // sibling above, else the one below, else the parent. With children A, B and C, deleting B
    // selects A, and deleting A selects B.
    QTreeWidgetItem* next = index > 0                          ? parent->child(index - 1)
                            : index + 1 < parent->childCount() ? parent->child(index + 1)
                                                               : parent;
    auto removeNode = [&] {
        // The page of the deleted row has nothing left to save.
        m_frame.MarkDataSaved();
        // Deleting the current item makes Qt pick another one by itself, which must neither raise
        // the guard nor show a page.
        beginQuietChange();
        m_pressedItem = m_dragItem = m_editingItem = nullptr;
        m_pendingRename = {};
        delete node;
        endQuietChange();
        // When Qt has already moved to next, selectItem would see no change and the page of the
        // deleted row would stay, so the signal is emitted directly.
        if (next == currentItem())
            emit nodeSelected(next);
        else
            selectItem(next);
    };
    try {
        if (tag.kind == nkMachine) {
            if (ShowMessage(MsgIcon::Warning, MsgButtons::YesNoDefaultNo,
                            QStringLiteral("Delete Machine \"%1\" ?\r\n").arg(node->text(0)))
                != MsgResult::Yes)
                return;
            QString error;
            if (!DeleteMachineRow(m_frame.context(), tag.identity, &error)) {
                ShowError(error);
                return;
            }
            removeNode();
            return;
        }
        m_frame.setStatusText(QStringLiteral("Preparing to delete group, please wait ..."));
        letMessagesRun();
        GroupContents contents;
        QString error;
        // The contents are collected before the question because it states how many sub-groups and
        // machines will go; the same lists are then used for the deletion. Answering No leaves the
        // rows untouched.
        const bool collected = CollectGroupContents(m_frame.context(), tag.identity, &contents, &error);
        m_frame.setStatusText(kReady);
        if (!collected) {
            ShowError(error);
            return;
        }
        // Each part gets its own values before they are joined, so a group name containing "%1" is
        // not replaced by a count.
        const QString question =
            QStringLiteral("Delete Group \"%1\" ?\r\n\r\n").arg(node->text(0))
            + QStringLiteral("NOTE: This will Delete ALL Sub-Groups (%1), Machines (%2), and all user records from the "
                             "backup Database.")
                  .arg(contents.subGroups.size())
                  .arg(contents.machines.size());
        if (ShowMessage(MsgIcon::Warning, MsgButtons::YesNoDefaultNo, question) != MsgResult::Yes)
            return;
        DeleteGroupRows(m_frame.context(), tag.identity, contents);
        removeNode();
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}

void NetworkTreeView::Refresh1Click()
{
    finishEditing();
    if (m_frame.UnsavedChangesGuard())
        RebuildTree();
}

void NetworkTreeView::RefreshExpandAll1Click()
{
    finishEditing();
    if (!m_frame.UnsavedChangesGuard())
        return;
    RebuildTree();
    // Comes after the rebuild, which makes new items and opens only the nodes needed for the first
    // two levels and the employee names.
    expandAll();
}

void NetworkTreeView::Rename1Click()
{
    finishEditing();
    QTreeWidgetItem* node = selectedNode();
    // The kind is checked first, so asking to rename a fixed node does nothing. The root can be
    // renamed this way too, though its menu does not show the command.
    if (node && TreeViewMainEditing(node))
        editItem(node, 0);
}

// Walks the tree once from top to bottom and takes the first machine after the selected node, or
// the first of all when none follows. With machines A, B and C, B leads to C and C leads back to
// A. From a group, it is the first machine inside or below it. From a node outside the network
// part, it is the first machine in the tree.
void NetworkTreeView::GotoNextMachine1Click()
{
    finishEditing();
    QList<QTreeWidgetItem*> machines;
    QTreeWidgetItem* node = selectedNode();
    QTreeWidgetItem* found = nullptr;
    bool pastSelected = false;
    const bool fromSelected = node && isNetworkPart(tagOf(node).kind);
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const bool machine = tagOf(*it).kind == nkMachine && (*it)->data(0, Qt::UserRole).isValid();
        if (machine)
            machines.append(*it);
        if (fromSelected && !found && pastSelected && machine)
            found = *it;
        // Set after the test above, so a selected machine is not found as its own successor.
        if (*it == node)
            pastSelected = true;
    }
    if (machines.isEmpty())
        return;
    if (!found)
        found = machines.first();
    selectItem(found);
    setFocus();
}

// The one rule for moves, used while dragging, on dropping and again before the row is changed: a
// group or machine of this tree may go to the Network or to a group that is not already its
// parent.
bool NetworkTreeView::TreeViewMainDragOver(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const
{
    if (!dragged || !target || dragged->treeWidget() != this || target->treeWidget() != this)
        return false;
    if (!isGroupOrMachine(tagOf(dragged).kind))
        return false;
    const int targetKind = tagOf(target).kind;
    if (targetKind != nkNetwork && targetKind != nkGroup)
        return false;
    if (target == dragged || target == dragged->parent())
        return false;
    // A target inside the dragged group would make the group its own ancestor and cut the branch
    // off from the Network, so every node above the target is compared.
    for (const QTreeWidgetItem* above = target->parent(); above; above = above->parent()) {
        if (above == dragged)
            return false;
    }
    return true;
}

bool NetworkTreeView::TreeViewMainDragDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    finishEditing();
    // Checked again because this runs after the drag has ended, and finishing an edit may have run
    // other code in between.
    if (!TreeViewMainDragOver(dragged, target))
        return false;
    const QString question = tagOf(dragged).kind == nkMachine ? QStringLiteral("Move Machine \"%1\" To Group \"%2\" ?")
                                                              : QStringLiteral("Move Group \"%1\" To Group \"%2\" ?");
    // Both names are filled in by one arg call, so a "%2" inside the first name is left as it is.
    if (ShowMessage(MsgIcon::Warning, MsgButtons::YesNo, question.arg(dragged->text(0), target->text(0)))
        != MsgResult::Yes)
        return false;
    QString error;
    // The row is changed first; if that fails, the tree keeps its old shape and still matches the
    // database.
    if (!MoveMachineRow(m_frame.context(), tagOf(dragged).identity, tagOf(target).identity, &error)) {
        ShowError(error);
        return false;
    }
    // Taking an item out can shift the current item when it is the moved one or lies inside it, so
    // it is remembered and put back quietly. The moved node becomes the last child of its new
    // parent, whereas the group page sorts by kind and ID.
    QTreeWidgetItem* current = currentItem();
    beginQuietChange();
    QTreeWidgetItem* oldParent = dragged->parent();
    oldParent->takeChild(oldParent->indexOfChild(dragged));
    target->addChild(dragged);
    target->setExpanded(true);
    setCurrentItem(current);
    endQuietChange();
    // A group's list names the rows inside it, which the move changed.
    if (current && (tagOf(current).kind == nkNetwork || tagOf(current).kind == nkGroup))
        m_frame.ShowNodePage();
    return true;
}

bool NetworkTreeView::TreeViewMainEditing(const QTreeWidgetItem* item) const
{
    if (!item || !item->data(0, Qt::UserRole).isValid())
        return false;
    const int kind = tagOf(item).kind;
    return kind == nkRoot || isGroupOrMachine(kind);
}

// Takes a finished edit with outer blanks removed. Typing " lobby " over "Lobby" only changes the
// shown text and emits nodeTextEdited; typing "Hall" also emits renameRequested, on which storing
// the name depends. An empty text leaves the old name in place.
void NetworkTreeView::TreeViewMainEdited(QTreeWidgetItem* item, const QString& newText)
{
    if (!item)
        return;
    const QString text = newText.trimmed();
    if (text.toUpper() == item->text(0).toUpper()) {
        // A change of letter case only is shown, not stored.
        if (!text.isEmpty() && text != item->text(0)) {
            item->setText(0, text);
            emit nodeTextEdited(item);
        }
        return;
    }
    if (text.isEmpty())
        return;
    item->setText(0, text);
    emit nodeTextEdited(item);
    emit renameRequested(item, text);
}

void NetworkTreeView::mousePressEvent(QMouseEvent* event)
{
    // Noted before the base class handles the press, because the guard may refuse the selection
    // and leave another node current. startDrag compares the two.
    m_pressedItem = itemAt(event->position().toPoint());
    QTreeWidget::mousePressEvent(event);
}

void NetworkTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    // The right button's press selected the node under the mouse, unless the
    // guard kept the old one: then there is no menu either.
    if (event->reason() == QContextMenuEvent::Mouse) {
        QTreeWidgetItem* item = itemAt(event->pos());
        if (item && item != currentItem())
            return;
    }
    // Reached from the keyboard without the check above, in which case the menu simply belongs to
    // the current node.
    bsSkinPopupMenu1Popup();
    bsSkinPopupMenu1->popup(event->globalPos());
}

void NetworkTreeView::startDrag(Qt::DropActions)
{
    QTreeWidgetItem* dragged = currentItem();
    // If the guard kept another node current, the drag would move a node the user did not press,
    // so nothing starts.
    if (!dragged || dragged != m_pressedItem || !isGroupOrMachine(tagOf(dragged).kind))
        return;
    m_dragItem = dragged;
    m_dropTarget = nullptr;
    auto* drag = new QDrag(this);
    // A drag needs mime data, but it stays empty: the dragged node is held in m_dragItem, and only
    // this tree reads it. The drag object takes over the data.
    drag->setMimeData(new QMimeData);
    drag->setPixmap(dragged->icon(0).pixmap(16, 16));
    drag->exec(Qt::MoveAction);
    // The move runs after the drag has ended, so its question is not asked
    // from inside the drag loop.
    QTreeWidgetItem* target = m_dropTarget;
    // Read again because a rebuild or a deletion during the drag loop resets m_dragItem, and the
    // local pointer would then be stale.
    dragged = m_dragItem;
    m_dragItem = m_dropTarget = nullptr;
    if (dragged && target)
        TreeViewMainDragDrop(dragged, target);
}

// Gives null for drags from any other source, which TreeViewMainDragOver then refuses.
QTreeWidgetItem* NetworkTreeView::draggedItem(const QDropEvent* event) const
{
    return event->source() == this ? m_dragItem : nullptr;
}

// Accepts any drag of this tree on entry, since the node under the mouse changes; dragMoveEvent
// judges each target.
void NetworkTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (draggedItem(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void NetworkTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (TreeViewMainDragOver(draggedItem(event), target)) {
        // Opens the group under the mouse, so a drag can go on into its sub-groups.
        target->setExpanded(true);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void NetworkTreeView::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (TreeViewMainDragOver(draggedItem(event), target)) {
        // Only notes the target for startDrag. The base class is not called, so Qt does not move
        // the item by itself before the question is answered and the row is stored.
        m_dropTarget = target;
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

bool NetworkTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    QTreeWidgetItem* item = itemFromIndex(index);
    if (!TreeViewMainEditing(item))
        return false;
    const bool started = QTreeWidget::edit(index, trigger, event);
    // Remembered so that commitData and finishEditing know which item the open editor belongs to.
    if (started)
        m_editingItem = item;
    return started;
}

void NetworkTreeView::commitData(QWidget* editor)
{
    // The edited text goes through TreeViewMainEdited, never straight into the
    // item, and only once the view has let the editor go: storing it may show
    // a message box, which must not find the editor still in use.
    auto* line = qobject_cast<QLineEdit*>(editor);
    QTreeWidgetItem* item = m_editingItem;
    // Cleared at once, so a second commit from the same editor finds no item and does nothing.
    m_editingItem = nullptr;
    if (!line || !item)
        return;
    m_pendingRename = {item, line->text()};
    QMetaObject::invokeMethod(this, &NetworkTreeView::applyPendingRename, Qt::QueuedConnection);
}

// Ends an open edit and applies its text now instead of at the next event loop pass. commitData
// stores the text and queues applyPendingRename; the direct call below handles it first, and the
// queued one then finds nothing left to do.
void NetworkTreeView::finishEditing()
{
    if (m_editingItem) {
        if (QWidget* editor = indexWidget(indexFromItem(m_editingItem))) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        m_editingItem = nullptr;
    }
    applyPendingRename();
}

void NetworkTreeView::applyPendingRename()
{
    // The pending rename is emptied before it is handled, because the signals it leads to may come
    // back here through finishEditing. Each rename is thus applied once.
    const PendingRename rename = std::exchange(m_pendingRename, PendingRename{});
    if (rename.item)
        TreeViewMainEdited(rename.item, rename.text);
}

} // namespace tv
