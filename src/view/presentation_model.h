#pragma once
#include <QAbstractItemModel>

#include "model/presentation_tree.h"

namespace kelvane {

// Shows a PresentationTree to a QTreeView: one column, one row per node, the Script node as
// the only top-level row. Model indexes carry the NodeId as their internal id, so index,
// parent and row lookups never walk sibling lists. The model keeps no copy of the tree: it
// forwards the tree's change notifications (TreeObserver) as Qt's row notifications.
//
// Bulk changes (loading a document, clearing) are shown as one model reset: bracket them with
// BeginBulkChange/EndBulkChange, and the per-node notifications in between are ignored.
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

  private:
    PresentationTree& tree_;
    int bulkDepth_ = 0;
    bool moving_ = false;
};

} // namespace kelvane
