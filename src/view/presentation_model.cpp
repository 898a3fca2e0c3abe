/*
 * Answers the questions of Qt's views from the tree and turns the tree's notifications into the
 * signals those views rely on. NodeOf and IndexOf convert between indexes and node ids, and the
 * other methods work on ids. Each Before call opens a Qt begin/end bracket that the matching After
 * call closes, so the two must come in pairs around a single change. Inside a bulk change they do
 * nothing, because the outer reset covers it all. A drop passes through DraggedNode, CanDropNode
 * and DropNode and ends as a command for the editor.
 */
#include "view/presentation_model.h"

#include <QCoreApplication>
#include <QMimeData>
#include <atomic>
#include <limits>

#include "base/qstring_bytes.h"
#include "edit/document_editor.h"
#include "edit/move_subtree_command.h"
#include "edit/node_mime.h"
#include "model/node_clipboard.h"
#include "model/tree_ops.h"
#include "view/node_pictures.h"

namespace kelvane {

namespace {

// Counts from 1 and is atomic, so two models get different numbers even when made on different
// threads.
quint64 NextModelSerial() {
    static std::atomic<quint64> next{0};
    return ++next;
}

bool IsDraggable(NodeKind kind) {
    return IsContainer(kind) || IsClip(kind);
}

} // namespace

PresentationModel::PresentationModel(PresentationTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree), serial_(NextModelSerial()) {
    // The tree is held by reference and called again in the destructor, so it must outlive the
    // model.
    tree_.AddObserver(this);
}

PresentationModel::~PresentationModel() {
    tree_.RemoveObserver(this);
}

// The row is asked from the tree at each call, so the index is right for the moment only; a change
// that shifts siblings makes it out of date. An invalid result doubles as Qt's name for the top
// level, which parent() and the row notifications use.
QModelIndex PresentationModel::IndexOf(NodeId node) const {
    if (node == kNoNode || !tree_.IsValid(node))
        return {};
    return createIndex(static_cast<int>(tree_.Row(node)), 0, static_cast<quintptr>(node));
}

// An index of another model is refused, since its internal id would mean nothing here. The id
// itself is not checked against the tree: callers must pass a current index, not one kept across a
// removal.
NodeId PresentationModel::NodeOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return kNoNode;
    return static_cast<NodeId>(index.internalId());
}

// Calls may nest, and only the outermost pair resets: depth 0 to 1 begins, 1 to 2 and back does
// nothing, 1 to 0 ends. Do not start or end a bulk change between a Before call and its After
// call, or one half of that Qt bracket would be skipped.
void PresentationModel::BeginBulkChange() {
    if (bulkDepth_++ == 0)
        beginResetModel();
}

void PresentationModel::EndBulkChange() {
    // The test for a positive depth makes an End without a Begin harmless: the count stays at 0
    // and no reset is closed that was never opened.
    if (bulkDepth_ > 0 && --bulkDepth_ == 0)
        endResetModel();
}

QModelIndex PresentationModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid()) {
        // The top level has one row at most, so any row but 0 is refused there, as is row 0 of an
        // empty tree.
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
    // For the root, a parent of kNoNode becomes the invalid index, which tells Qt that the node is
    // at the top level.
    return IndexOf(tree_.Parent(n));
}

int PresentationModel::rowCount(const QModelIndex& parent) const {
    // The invalid index stands for the invisible parent of the root, hence 1 row or none.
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
    case Qt::DisplayRole:
        return FromBytes(tree_.Label(n));
    case Qt::DecorationRole:
        // The kind's number picks the picture, so the order of NodeKind and that of the pictures
        // must agree.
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
    const NodeKind kind = tree_.Kind(n);
    if (IsClip(kind) && !tree_.HasChildren(n))
        f |= Qt::ItemNeverHasChildren;
    if (editor_) {
        if (IsDraggable(kind))
            f |= Qt::ItemIsDragEnabled;
        // Body takes drops but cannot be dragged itself.
        if (IsDraggable(kind) || kind == NodeKind::Body)
            f |= Qt::ItemIsDropEnabled;
    }
    return f;
}

// --- Drag and drop ---------------------------------------------------------------------------

QByteArray PresentationModel::DragToken() const {
    // With process 4120 and serial 3 the token is "4120 3". The process id is needed because
    // serials start at 1 in each process.
    return QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
           QByteArray::number(serial_);
}

NodeId PresentationModel::DraggedNode(const QMimeData* data) const {
    const QString format = QString::fromLatin1(kDraggedNodeMimeType);
    if (!data || !data->hasFormat(format))
        return kNoNode;
    // "<process> <model> <node>"
    const QByteArray bytes = data->data(format);
    // The token holds a space of its own, so the cut is at the last one: "4120 3 57" splits at
    // position 6 into the token "4120 3" and the node "57".
    const qsizetype cut = bytes.lastIndexOf(' ');
    if (cut <= 0 || bytes.left(cut) != DragToken())
        return kNoNode;
    bool ok = false;
    const qulonglong node = bytes.mid(cut + 1).toULongLong(&ok);
    // The range is checked before the cast; a larger number would be cut down to some other node's
    // id.
    if (!ok || node == kNoNode || node > std::numeric_limits<NodeId>::max())
        return kNoNode;
    const NodeId id = static_cast<NodeId>(node);
    // The node may have been deleted since the drag began.
    return tree_.IsValid(id) ? id : kNoNode;
}

// Needs both answers: CanDropOn for the pair of nodes, DropPlace for a position. The position is
// thrown away here, as this only asks.
bool PresentationModel::CanDropNode(NodeId node, NodeId target, bool onNode) const {
    if (!editor_ || !CanDropOn(tree_, node, target))
        return false;
    NodeId parent;
    uint32_t row;
    return DropPlace(tree_, node, target, onNode, parent, row);
}

// Checks again rather than rely on an earlier CanDropNode, so it can be called directly. The index
// for the signal is taken after the command has run, because the move changes the node's row.
bool PresentationModel::DropNode(NodeId node, NodeId target, bool onNode) {
    if (!CanDropNode(node, target, onNode))
        return false;
    NodeId parent;
    uint32_t row;
    // The result needs no test: CanDropNode just made the same call on the same tree. This one is
    // for parent and row.
    DropPlace(tree_, node, target, onNode, parent, row);
    // A node put back where it is: the editor makes no step of it.
    if (editor_->Make<MoveSubtreeCommand>(node, parent, row))
        emit nodeDropped(IndexOf(node));
    return true;
}

QStringList PresentationModel::mimeTypes() const {
    return {QString::fromLatin1(kNodesMimeType), QString::fromLatin1(kDraggedNodeMimeType)};
}

// Returns nullptr unless exactly one draggable node is given, and Qt's views then start no drag.
// Otherwise the caller owns the object returned.
QMimeData* PresentationModel::mimeData(const QModelIndexList& indexes) const {
    if (!editor_ || indexes.size() != 1)
        return nullptr;
    const NodeId node = NodeOf(indexes.front());
    if (node == kNoNode || !IsDraggable(tree_.Kind(node)))
        return nullptr;
    auto* data = new QMimeData;
    PutNodesRecords(*data, CopyNodes(editor_->Document(), node));
    data->setData(QString::fromLatin1(kDraggedNodeMimeType),
                  DragToken() + ' ' + QByteArray::number(node));
    return data;
}

bool PresentationModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                        const QModelIndex& parent) const {
    if (action != Qt::MoveAction)
        return false;
    const NodeId node = DraggedNode(data);
    return node != kNoNode && CanDropNode(node, NodeOf(parent), row == -1);
}

bool PresentationModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                     int column, const QModelIndex& parent) {
    // The same test as while hovering, so a drop cannot get through that the pointer was refused;
    // it also guarantees that DraggedNode below finds a node.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    return DropNode(DraggedNode(data), NodeOf(parent), row == -1);
}

// After a move drag, Qt's views may ask the model to remove the dragged rows. removeRows is left
// at the base class, which refuses; an override could delete the node that was just moved.
Qt::DropActions PresentationModel::supportedDragActions() const {
    return Qt::MoveAction;
}

Qt::DropActions PresentationModel::supportedDropActions() const {
    return Qt::MoveAction;
}

// Has to run while the tree is still unchanged, as Qt wants the rows announced first. One row is
// enough for a whole subtree.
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
    // Row and parent are read now, while the node still has them; AfterRemove gets no node.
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
    // Down from row 1 to row 3 under one parent gives 4; up from 3 to 1 stays 1, and so does a
    // move to row 1 of another parent.
    if (oldParent == newParent && to > from)
        ++to;
    // The answer is kept for AfterMove, which must close the bracket that was really opened: a
    // move or a reset.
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
