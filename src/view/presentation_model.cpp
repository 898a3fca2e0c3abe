#include "view/presentation_model.h"

#include "view/node_pictures.h"

namespace kelvane {

PresentationModel::PresentationModel(PresentationTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {
    tree_.AddObserver(this);
}

PresentationModel::~PresentationModel() {
    tree_.RemoveObserver(this);
}

QModelIndex PresentationModel::IndexOf(NodeId node) const {
    if (node == kNoNode || !tree_.IsValid(node))
        return {};
    return createIndex(static_cast<int>(tree_.Row(node)), 0, static_cast<quintptr>(node));
}

NodeId PresentationModel::NodeOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return kNoNode;
    return static_cast<NodeId>(index.internalId());
}

void PresentationModel::BeginBulkChange() {
    if (bulkDepth_++ == 0)
        beginResetModel();
}

void PresentationModel::EndBulkChange() {
    if (bulkDepth_ > 0 && --bulkDepth_ == 0)
        endResetModel();
}

QModelIndex PresentationModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid()) {
        if (row != 0 || tree_.Empty())
            return {};
        return createIndex(0, 0, static_cast<quintptr>(tree_.Root()));
    }
    const NodeId p = NodeOf(parent);
    if (p == kNoNode || parent.column() != 0)
        return {};
    const NodeId child = tree_.Child(p, static_cast<uint32_t>(row));
    if (child == kNoNode)
        return {};
    return createIndex(row, 0, static_cast<quintptr>(child));
}

QModelIndex PresentationModel::parent(const QModelIndex& child) const {
    const NodeId n = NodeOf(child);
    if (n == kNoNode)
        return {};
    return IndexOf(tree_.Parent(n));
}

int PresentationModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return tree_.Empty() ? 0 : 1;
    if (parent.column() != 0)
        return 0;
    const NodeId n = NodeOf(parent);
    return n == kNoNode ? 0 : static_cast<int>(tree_.ChildCount(n));
}

int PresentationModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool PresentationModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant PresentationModel::data(const QModelIndex& index, int role) const {
    const NodeId n = NodeOf(index);
    if (n == kNoNode)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const std::string& label = tree_.Label(n);
        return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    }
    case Qt::DecorationRole:
        return NodePictures::Icon(static_cast<int>(tree_.Kind(n)));
    default:
        return {};
    }
}

Qt::ItemFlags PresentationModel::flags(const QModelIndex& index) const {
    const NodeId n = NodeOf(index);
    if (n == kNoNode)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A clip takes no children (new nodes go after it), so the view need not keep an
    // expanded state for it: Expand All would otherwise hold a persistent index for every
    // clip, and every row inserted or removed would walk them all. A clip that does hold
    // children (a foreign file) expands as any other node.
    if (IsClip(tree_.Kind(n)) && !tree_.HasChildren(n))
        f |= Qt::ItemNeverHasChildren;
    return f;
}

void PresentationModel::BeforeInsert(NodeId parent, uint32_t row) {
    if (bulkDepth_ > 0)
        return;
    const int r = static_cast<int>(row);
    beginInsertRows(IndexOf(parent), r, r);
}

void PresentationModel::AfterInsert(NodeId) {
    if (bulkDepth_ > 0)
        return;
    endInsertRows();
}

void PresentationModel::BeforeRemove(NodeId node) {
    if (bulkDepth_ > 0)
        return;
    const int r = static_cast<int>(tree_.Row(node));
    beginRemoveRows(IndexOf(tree_.Parent(node)), r, r);
}

void PresentationModel::AfterRemove() {
    if (bulkDepth_ > 0)
        return;
    endRemoveRows();
}

void PresentationModel::BeforeMove(NodeId node, NodeId newParent, uint32_t newRow) {
    if (bulkDepth_ > 0)
        return;
    const NodeId oldParent = tree_.Parent(node);
    const int from = static_cast<int>(tree_.Row(node));
    // Qt counts the destination row before the move: within one parent, a move down names
    // the row after the one the node will hold.
    int to = static_cast<int>(newRow);
    if (oldParent == newParent && to > from)
        ++to;
    moving_ = beginMoveRows(IndexOf(oldParent), from, from, IndexOf(newParent), to);
    if (!moving_) {
        // Not a move Qt can express (it never is for a tree that checks its moves): reset.
        beginResetModel();
    }
}

void PresentationModel::AfterMove(NodeId) {
    if (bulkDepth_ > 0)
        return;
    if (moving_)
        endMoveRows();
    else
        endResetModel();
    moving_ = false;
}

void PresentationModel::NodeChanged(NodeId node) {
    if (bulkDepth_ > 0)
        return;
    const QModelIndex i = IndexOf(node);
    if (i.isValid())
        emit dataChanged(i, i);
}

void PresentationModel::ExpandedChanged(NodeId node, bool expanded) {
    if (bulkDepth_ > 0)
        return;
    const QModelIndex i = IndexOf(node);
    if (i.isValid())
        emit nodeExpandedChanged(i, expanded);
}

void PresentationModel::BeforeReset() {
    if (bulkDepth_ > 0)
        return;
    beginResetModel();
}

void PresentationModel::AfterReset() {
    if (bulkDepth_ > 0)
        return;
    endResetModel();
}

} // namespace kelvane
