#pragma once
#include <QAbstractItemModel>

#include "model/presentation_tree.h"

namespace kelvane {

class DocumentEditor;

// The MIME type naming the node a drag of the tree view carries: which process and which
// model made the drag, and the node's id. Only that model takes the drop.
inline constexpr const char* kDraggedNodeMimeType = "application/x-kelvane-dragged-node";

// Shows a PresentationTree to a QTreeView: one column, one row per node, the Script node as
// the only top-level row. Model indexes carry the NodeId as their internal id, so index,
// parent and row lookups never walk sibling lists. The model keeps no copy of the tree: it
// forwards the tree's change notifications (TreeObserver) as Qt's row notifications.
//
// Bulk changes (loading a document, clearing) are shown as one model reset: bracket them with
// BeginBulkChange/EndBulkChange, and the per-node notifications in between are ignored.
//
// Drag and drop: a container or a clip can be dragged. Its drag data holds the node with its
// subtree as the clipboard's records (kNodesMimeType) and the dragged node (kDraggedNodeMimeType).
// A drop moves the node, as one undo step that the model hands to the document's editor; the
// model itself never changes the tree. Only drags made by this very model are dropped: the
// nodes of another model, or of another process, are refused (they are pasted through the
// clipboard instead). Without an editor nothing can be dragged or dropped.
class PresentationModel : public QAbstractItemModel, public TreeObserver {
    Q_OBJECT
  public:
    explicit PresentationModel(PresentationTree& tree, QObject* parent = nullptr);
    ~PresentationModel() override;

    PresentationTree& Tree() { return tree_; }
    const PresentationTree& Tree() const { return tree_; }

    // The index of a node (invalid for kNoNode or a node not in the tree) and the node of an
    // index (kNoNode for an invalid index).
    QModelIndex IndexOf(NodeId node) const;
    NodeId NodeOf(const QModelIndex& index) const;

    // The edit layer that carries out drops; nullptr turns dragging off.
    void SetEditor(DocumentEditor* editor) { editor_ = editor; }

    // The node a drag of this model carries, or kNoNode for any other data (another model's
    // or another process's drag, the clipboard's nodes, files).
    NodeId DraggedNode(const QMimeData* data) const;
    // A drop of the dragged node onto target: whether the move is allowed, and the move itself
    // as one undo step. onNode tells whether the pointer rests on a node (else it is past the
    // last line, target being the node it crossed last). A drop that leaves the node where it
    // is is taken but makes no step. DropNode returns false when the drop is refused.
    bool CanDropNode(NodeId node, NodeId target, bool onNode) const;
    bool DropNode(NodeId node, NodeId target, bool onNode);

    void BeginBulkChange();
    void EndBulkChange();
    bool InBulkChange() const { return bulkDepth_ > 0; }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Drag and drop. The drop's target is parent; row -1 means the pointer rests on it, any
    // other row that it rests past the last line. Only Qt::MoveAction is offered and taken.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // TreeObserver
    void BeforeInsert(NodeId parent, uint32_t row) override;
    void AfterInsert(NodeId node) override;
    void BeforeRemove(NodeId node) override;
    void AfterRemove() override;
    void BeforeMove(NodeId node, NodeId newParent, uint32_t newRow) override;
    void AfterMove(NodeId node) override;
    void NodeChanged(NodeId node) override;
    void ExpandedChanged(NodeId node, bool expanded) override;
    void BeforeReset() override;
    void AfterReset() override;

  signals:
    // The tree's expanded flag of a node changed; the view follows it.
    void nodeExpandedChanged(const QModelIndex& index, bool expanded);
    // A drop moved the node (it keeps its id); the view shows it collapsed.
    void nodeDropped(const QModelIndex& index);

  private:
    // The drag data's name of this model in this process.
    QByteArray DragToken() const;

    PresentationTree& tree_;
    DocumentEditor* editor_ = nullptr;
    // Tells this model's drags from those of other models in the same process.
    const quint64 serial_;
    int bulkDepth_ = 0;
    bool moving_ = false;
};

} // namespace kelvane
