#pragma once
// The network tree of the main window: the organisation, the groups and
// machines of table Machine and the fixed entries, with its context menu and
// the commands that create, duplicate, delete, move and rename nodes.

#include "network/TreeNodeTag.h"

#include <QTreeWidget>

class QAction;
class QMenu;

namespace tv {

class DeskFrame;
class GuardedSelectionModel;

class NetworkTreeView : public QTreeWidget {
    Q_OBJECT
public:
    NetworkTreeView(DeskFrame& frame, QWidget* parent = nullptr);
    ~NetworkTreeView() override;

    // Builds the whole tree anew from the database and selects the root.
    void RebuildTree();

    static TreeNodeTag tagOf(const QTreeWidgetItem* item);
    // The current node, nullptr when none.
    QTreeWidgetItem* selectedNode() const;
    QTreeWidgetItem* rootNode() const;
    QTreeWidgetItem* networkNode() const;
    // The first node in display order with this record, nullptr when none.
    QTreeWidgetItem* findNode(int kind, int identity) const;
    // Selects the node with this record (after the unsaved-changes guard) and
    // gives the tree the focus; false when there is no such node or the guard refused.
    bool selectNode(int kind, int identity);
    // Selects `item` through the unsaved-changes guard; false when refused.
    bool selectItem(QTreeWidgetItem* item);
    // " Parent": selects the parent of the selected node.
    void selectParentNode();
    void expandAllNodes();
    // The text of the selected node (after a rename or a page save).
    void setSelectedNodeText(const QString& text);

    // Context menu and its commands.
    void bsSkinPopupMenu1Popup();
    void NewGroup1Click();
    void NewMachine1Click();
    void DuplicateMachine1Click();
    void Delete1Click();
    void Refresh1Click();
    void RefreshExpandAll1Click();
    void Rename1Click();
    void GotoNextMachine1Click();

    // Drag and drop: whether `target` accepts `dragged`, and the move itself
    // (asks first; false when refused, declined or failed).
    bool TreeViewMainDragOver(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const;
    bool TreeViewMainDragDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // In-place rename: which nodes may be edited, and the end of an edit.
    bool TreeViewMainEditing(const QTreeWidgetItem* item) const;
    void TreeViewMainEdited(QTreeWidgetItem* item, const QString& newText);
    // Ends an in-place rename that is still open and hands its text on, while
    // the edited node is still the selected one. Every command that changes
    // the selection or the nodes runs it first.
    void finishEditing();

    // The operations submenu of the context menu; it is shown (for the Network
    // node, groups and machines) once it holds items.
    QMenu* functionsMenu() const { return FunctionsMenu; }

signals:
    // The selection moved to `item` (the guard allowed it): show its page.
    void nodeSelected(QTreeWidgetItem* item);
    // An in-place rename ended with a new text for the root, a group or a
    // machine; the item already shows `newText`. The receiver stores it
    // through the page save.
    void renameRequested(QTreeWidgetItem* item, const QString& newText);
    // An in-place rename changed the text `item` shows (also a change of
    // letter case only, which is not stored).
    void nodeTextEdited(QTreeWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;

private:
    QMenu* bsSkinPopupMenu1 = nullptr;
    QMenu* FunctionsMenu = nullptr;
    QAction* GotoNextMachine1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Functions1 = nullptr;
    QAction* N2 = nullptr;
    QAction* NewGroup1 = nullptr;
    QAction* NewMachine1 = nullptr;
    QAction* DuplicateMachine1 = nullptr;
    QAction* N3 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* N4 = nullptr;
    QAction* Refresh1 = nullptr;
    QAction* RefreshExpandAll1 = nullptr;
    QAction* N5 = nullptr;
    QAction* Rename1 = nullptr;

    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, int kind, int identity);
    void createNode(int kind, const QString& statusText);
    void currentNodeChanged(const QModelIndex& current);
    // Structural changes (clearing, removing, moving nodes) move Qt's current
    // item by themselves: no guard and no page change while they run.
    void beginQuietChange() { ++m_quiet; }
    void endQuietChange() { --m_quiet; }
    void selectQuietly(QTreeWidgetItem* item);
    QTreeWidgetItem* draggedItem(const QDropEvent* event) const;

    DeskFrame& m_frame;
    GuardedSelectionModel* m_selection = nullptr;
    int m_quiet = 0;
    QTreeWidgetItem* m_pressedItem = nullptr;
    QTreeWidgetItem* m_dragItem = nullptr;
    QTreeWidgetItem* m_dropTarget = nullptr;
    QTreeWidgetItem* m_editingItem = nullptr;
    // An edit the editor has committed, handed on once the editor is closed.
    struct PendingRename {
        QTreeWidgetItem* item = nullptr;
        QString text;
    };
    PendingRename m_pendingRename;
    void applyPendingRename();
};

} // namespace tv
