/*
 * Shows a tree as a flat list of equally high rows, so that dividing a pixel position by the row
 * height gives the row and multiplying gives it back. The row counts map shown rows to nodes; the
 * model's signals and the overridden slots keep them in step with the tree and then ask for a
 * delayed layout, which sets the scroll ranges. Painting, selecting, measuring and letter search
 * walk the rows through VisitRows, so their cost follows the rows visited. A single expand or
 * collapse goes to the tree first and comes back as a signal that updates the counts, while a
 * batch ignores those signals and recounts once at the end.
 */
#include "view/tree_rows_view.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QtMath>
#include <algorithm>

#include "base/qstring_bytes.h"
#include "view/node_pictures.h"
#include "view/presentation_model.h"
#include "view/tree_rows_accessible.h"

namespace kelvane {

namespace {

// These gaps enter the item width in visualRect, UpdateHorizontalRange and paintEvent alike. A
// label 50.3 pixels wide takes 2 + picture width + 4 + 51 + 4 pixels.
constexpr int kPictureGap = 2; // before the picture
constexpr int kTextGap = 4;    // between the picture and the label
constexpr int kTextMargin = 4; // after the label
// Beyond this many kept label texts the cache starts again, so that it never holds more
// than a few screens' worth for long.
constexpr qsizetype kMaxKeptLabels = 8192;

} // namespace

TreeRowsView::TreeRowsView(QWidget* parent)
    : QAbstractItemView(parent), rows_(std::make_unique<ShownRows>(emptyTree_)) {
    InstallTreeRowsAccessibility();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // With no edit triggers, keys and double clicks open no editor, which leaves the double click
    // free for expanding and collapsing.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The offsets are read straight from the scroll bars as pixels, so scrolling per item would
    // break all the row arithmetic.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setIconSize(QSize(NodePictures::kPictureWidth, NodePictures::kPictureHeight));
}

TreeRowsView::~TreeRowsView() {
    // Done in this body, while rows_ and labels_ still exist, because setModel can call back into
    // reset, which uses both.
    SetPresentationModel(nullptr);
}

// A null model is allowed: tree_ then points to the empty tree, so the other methods can read
// tree_ and rows_ without a null check.
void TreeRowsView::SetPresentationModel(PresentationModel* model) {
    for (const auto& c : modelConnections_)
        disconnect(c);
    // Only the connections made below are dropped; those that the base class makes for itself are
    // left to setModel.
    modelConnections_.clear();
    model_ = model;
    tree_ = model ? &model->Tree() : &emptyTree_;
    rows_ = std::make_unique<ShownRows>(*tree_);
    rows_->Rebuild();
    ForgetLabels();
    // Must come after tree_ and rows_ are replaced, since the base class resets the view from here
    // and reset rebuilds the counts of whatever tree rows_ refers to.
    setModel(model);
    if (model) {
        // The counts can be lowered only once the nodes are gone, and the base class has a virtual
        // slot just for the moment before the removal, hence a connection of our own.
        modelConnections_ << connect(model, &QAbstractItemModel::rowsRemoved, this,
                                     [this] { OnRowsRemoved(); });
        modelConnections_ << connect(
            model, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex& p, int s, int e) { OnRowsAboutToBeMoved(p, s, e); });
        modelConnections_ << connect(model, &QAbstractItemModel::rowsMoved, this,
                                     &TreeRowsView::OnRowsMoved);
        modelConnections_ << connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
            rows_->Rebuild();
            ForgetLabels();
            scheduleDelayedItemsLayout();
        });
        modelConnections_ << connect(model, &PresentationModel::nodeExpandedChanged, this,
                                     &TreeRowsView::OnExpandedChangedInTree);
    }
    scheduleDelayedItemsLayout();
}

void TreeRowsView::setIndentation(int pixels) {
    // At least 1, because paintEvent divides by the indentation to find the columns that show.
    indentation_ = std::max(1, pixels);
    scheduleDelayedItemsLayout();
}

void TreeRowsView::SetRowHeight(int pixels) {
    // At least 1, because each conversion from a pixel position to a row divides by this height.
    rowHeight_ = std::max(1, pixels);
    scheduleDelayedItemsLayout();
}

// --- Rows and nodes -------------------------------------------------------------------------

int TreeRowsView::ItemLeft(uint32_t depth) const {
    // Each level takes one cell, and the node's own cell holds its button, so the picture starts
    // one cell further right. With an indentation of 20, depth 2 gives (2 + 1) * 20 = 60, after
    // the cells at 0, 20 and 40.
    return static_cast<int>((static_cast<int64_t>(depth) + 1) * indentation_);
}

// The range is checked in 64 bits before the row is narrowed, so callers may pass -1 or a row past
// the end and get an invalid index.
QModelIndex TreeRowsView::IndexOfRow(int64_t row) const {
    if (!model_ || row < 0 || row >= rows_->Total())
        return {};
    return model_->IndexOf(rows_->NodeAt(static_cast<uint32_t>(row)));
}

// Hits the whole width of a row, branch lines included. With rows 20 high and an offset of 130, y
// = 15 gives 145 / 20 = row 7.
NodeId TreeRowsView::NodeAt(const QPoint& point) const {
    // Integer division rounds towards zero, so without this test y = -5 at offset 0 would count as
    // row 0.
    if (point.y() < 0)
        return kNoNode;
    const int64_t row = (static_cast<int64_t>(point.y()) + verticalOffset()) / rowHeight_;
    if (row >= rows_->Total())
        return kNoNode;
    return rows_->NodeAt(static_cast<uint32_t>(row));
}

// The full width of the row in viewport coordinates, which may lie outside the viewport; empty if
// the node has no shown row.
QRect TreeRowsView::RowRect(NodeId node) const {
    const int64_t row = rows_->RowOf(node);
    if (row < 0)
        return {};
    return QRect(0, static_cast<int>(row * rowHeight_ - verticalOffset()), viewport()->width(),
                 rowHeight_);
}

// Shapes a label on first use and keeps the result by node id. The reference points into the
// cache, so use it before the next call that may add, remove or clear labels.
const QStaticText& TreeRowsView::LabelText(NodeId node) const {
    auto it = labels_.find(node);
    if (it != labels_.end())
        return *it;
    if (labels_.size() >= kMaxKeptLabels)
        labels_.clear();
    QStaticText text(FromBytes(tree_->Label(node)));
    // Without this, a label that looks like markup would be laid out as rich text.
    text.setTextFormat(Qt::PlainText);
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Laid out for the present font, so that size() can be used for measuring at once. This ties
    // the kept text to the font, which is why changeEvent empties the cache.
    text.prepare(QTransform(), font());
    return *labels_.insert(node, text);
}

void TreeRowsView::ForgetLabels() {
    labels_.clear();
}

void TreeRowsView::ForgetAccessibleRows() {
    ForgetAccessibleRowsOf(this);
}

// Both ends are inclusive, and the last may lie past the screen or the tree; VisitRows cuts it to
// the tree. With rows 20 high, offset 40 and height 100 the result is 2 and 7, though row 7 starts
// just below the edge.
std::pair<uint32_t, uint32_t> TreeRowsView::RowsOnScreen() const {
    const int64_t first = verticalOffset() / rowHeight_;
    const int64_t last =
        (static_cast<int64_t>(verticalOffset()) + viewport()->height()) / rowHeight_;
    return {static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
}

// Looks up only the first row through the counts and finds each later one by a step in the tree.
// The walk reads the expanded states as it goes, so fn must not change the tree. It ends after the
// last row, or earlier if fn returns false.
void TreeRowsView::VisitRows(uint32_t first, uint32_t last,
                             const std::function<bool(const Line&)>& fn) const {
    const uint32_t total = rows_->Total();
    if (total == 0 || first >= total)
        return;
    last = std::min(last, total - 1);
    // Holds the node of the row preceded by its ancestors from the top down, so its size less one
    // is the depth.
    std::vector<NodeId> path;
    if (rows_->NodeAt(first, &path) == kNoNode)
        return;
    for (uint32_t row = first;; ++row) {
        const NodeId n = path.back();
        if (!fn(Line{n, row, static_cast<uint32_t>(path.size() - 1), path}) || row == last)
            return;
        // The next shown row: the first child of an expanded node, otherwise the next sibling
        // of the node or of its nearest ancestor that has one.
        if (tree_->IsExpanded(n) && tree_->HasChildren(n)) {
            path.push_back(tree_->FirstChild(n));
            continue;
        }
        // For example, the top node is expanded and has children A and B, and A shows one child
        // A1. After A1 the path is top, A, A1; A1 has no next sibling and is popped, then A is
        // replaced by B, which leaves top, B.
        for (;;) {
            const NodeId next = tree_->NextSibling(path.back());
            if (next != kNoNode) {
                path.back() = next;
                break;
            }
            path.pop_back();
            // Even the top node has no next sibling, so the tree has ended.
            if (path.empty())
                return;
        }
    }
}

// --- Expanded state -------------------------------------------------------------------------

bool TreeRowsView::isExpanded(const QModelIndex& index) const {
    // The id is checked against the tree before its state is read; an index that names no valid
    // node counts as collapsed.
    const NodeId n = model_ ? model_->NodeOf(index) : kNoNode;
    return n != kNoNode && tree_->IsValid(n) && tree_->IsExpanded(n);
}

void TreeRowsView::setExpanded(const QModelIndex& index, bool expanded) {
    if (model_)
        SetNodeExpanded(model_->NodeOf(index), expanded);
}

void TreeRowsView::expand(const QModelIndex& index) {
    setExpanded(index, true);
}

void TreeRowsView::collapse(const QModelIndex& index) {
    setExpanded(index, false);
}

void TreeRowsView::SetNodeExpanded(NodeId node, bool expanded) {
    if (!model_ || node == kNoNode || !tree_->IsValid(node))
        return;
    // The tree tells its observers, and the counts follow through OnExpandedChangedInTree.
    model_->Tree().SetExpanded(node, expanded);
}

void TreeRowsView::Toggle(NodeId node) {
    if (node != kNoNode && tree_->IsValid(node))
        SetNodeExpanded(node, !tree_->IsExpanded(node));
}

// Runs inside the tree's SetExpanded call. The counts are updated before the signal goes out, so a
// listener that asks for rows sees the new ones. During a batch nothing is emitted.
void TreeRowsView::OnExpandedChangedInTree(const QModelIndex& index, bool expanded) {
    if (batching_)
        return;
    const NodeId n = model_->NodeOf(index);
    rows_->ExpandedChanged(n);
    scheduleDelayedItemsLayout();
    viewport()->update();
    // The parameter hides the signal of the same name, hence this->.
    if (expanded)
        emit this->expanded(index);
    else
        emit collapsed(index);
}

// Counts the rows once after fn rather than once for each changed node. Calls must not be nested,
// as the inner one would clear the flag while the outer is still changing nodes.
void TreeRowsView::ChangeExpandedInBatch(const std::function<void()>& fn) {
    batching_ = true;
    // Clears the flag on leaving the function, even by an exception; otherwise later single
    // changes would be ignored.
    struct Restore {
        bool& flag;
        ~Restore() { flag = false; }
    } restore{batching_};
    fn();
    rows_->Rebuild();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TreeRowsView::expandAll() {
    if (!model_ || tree_->Empty())
        return;
    PresentationTree& tree = model_->Tree();
    ChangeExpandedInBatch([&] {
        tree.ForEachInSubtree(tree.Root(), [&](NodeId n, uint32_t) {
            // Only nodes with children are touched, so a leaf keeps the state it has.
            if (tree.HasChildren(n))
                tree.SetExpanded(n, true);
        });
    });
}

void TreeRowsView::collapseAll() {
    if (!model_ || tree_->Empty())
        return;
    PresentationTree& tree = model_->Tree();
    ChangeExpandedInBatch([&] {
        // The nodes at all levels are collapsed, not just the top one, so expanding the top again
        // shows only its direct children.
        tree.ForEachInSubtree(tree.Root(), [&](NodeId n, uint32_t) { tree.SetExpanded(n, false); });
    });
}

// --- The model's changes --------------------------------------------------------------------

void TreeRowsView::reset() {
    // The counts and labels are renewed before the base class resets, so that anything it asks of
    // this view is answered from the new tree.
    rows_->Rebuild();
    ForgetLabels();
    // A removal noted before the reset refers to the old content and must not be taken off the new
    // counts.
    pendingParent_ = kNoNode;
    pendingRows_ = 0;
    ForgetAccessibleRows();
    QAbstractItemView::reset();
    scheduleDelayedItemsLayout();
}

// Runs when the new nodes are already in the tree. Under a known parent only the new subtrees are
// added to the counts; without one, everything is counted again.
void TreeRowsView::rowsInserted(const QModelIndex& parent, int start, int end) {
    const NodeId p = model_ ? model_->NodeOf(parent) : kNoNode;
    if (p == kNoNode) {
        rows_->Rebuild();
        ForgetLabels();
    } else {
        for (int r = start; r <= end; ++r) {
            const NodeId c = tree_->Child(p, static_cast<uint32_t>(r));
            if (c == kNoNode)
                continue;
            // A node id may name another node than before: its label is shaped anew.
            if (tree_->HasChildren(c))
                tree_->ForEachInSubtree(c, [&](NodeId n, uint32_t) { labels_.remove(n); });
            else
                labels_.remove(c);
            rows_->SubtreeInserted(c);
        }
    }
    QAbstractItemView::rowsInserted(parent, start, end);
    scheduleDelayedItemsLayout();
}

// The rows of the leaving subtrees must be added up now, while the nodes can still be read.
// OnRowsRemoved takes the sum off the counts afterwards.
void TreeRowsView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    pendingParent_ = model_ ? model_->NodeOf(parent) : kNoNode;
    pendingRows_ = 0;
    if (pendingParent_ != kNoNode)
        for (int r = start; r <= end; ++r)
            pendingRows_ +=
                rows_->SubtreeRows(tree_->Child(pendingParent_, static_cast<uint32_t>(r)));
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

// Uses the parent and the sum noted by rowsAboutToBeRemoved, or counts afresh if there was no
// parent. Labels kept for removed ids do no harm here, as rowsInserted drops them when an id comes
// back.
void TreeRowsView::OnRowsRemoved() {
    if (pendingParent_ == kNoNode)
        rows_->Rebuild();
    else
        rows_->SubtreeRemoved(pendingParent_, pendingRows_);
    ForgetAccessibleRows();
    pendingParent_ = kNoNode;
    pendingRows_ = 0;
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TreeRowsView::OnRowsAboutToBeMoved(const QModelIndex& sourceParent, int start, int end) {
    // The moved nodes keep their ids; what they showed leaves the old parent's ancestors
    // once the move is done.
    movedFrom_ = model_->NodeOf(sourceParent);
    // Nodes are kept rather than row numbers, because start and end name other nodes once the move
    // is done.
    moved_.clear();
    for (int r = start; r <= end; ++r)
        moved_.push_back(tree_->Child(movedFrom_, static_cast<uint32_t>(r)));
}

// The old parent can no longer be read from a moved node, so it is passed along with each one. The
// ids stay the same, so the kept labels remain valid.
void TreeRowsView::OnRowsMoved(const QModelIndex&, int, int, const QModelIndex&, int) {
    if (movedFrom_ == kNoNode)
        rows_->Rebuild();
    else
        for (NodeId n : moved_)
            rows_->SubtreeMoved(movedFrom_, n);
    moved_.clear();
    movedFrom_ = kNoNode;
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TreeRowsView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
    // Only the labels in the changed range are dropped, whatever the roles say; the next use
    // shapes them again.
    if (model_ && topLeft.isValid() && bottomRight.isValid()) {
        const QModelIndex parent = topLeft.parent();
        for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
            labels_.remove(model_->NodeOf(model_->index(r, 0, parent)));
    }
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    // A longer label may need more room to the right.
    scheduleDelayedItemsLayout();
}

// --- Geometry -------------------------------------------------------------------------------

int TreeRowsView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int TreeRowsView::verticalOffset() const {
    return verticalScrollBar()->value();
}

bool TreeRowsView::isIndexHidden(const QModelIndex& index) const {
    return !model_ || !rows_->IsShown(model_->NodeOf(index));
}

// The item without its branch lines, from the picture to the end of the label or the right edge of
// the viewport, whichever is further. Must match the item rectangle in paintEvent, or highlights
// and repaints would differ. At depth 1, indentation 20, no sideways scroll and a viewport of 300,
// it starts at 40 and is at least 260 wide.
QRect TreeRowsView::visualRect(const QModelIndex& index) const {
    const NodeId n = model_ ? model_->NodeOf(index) : kNoNode;
    if (n == kNoNode || !tree_->IsValid(n))
        return {};
    const int64_t row = rows_->RowOf(n);
    if (row < 0)
        return {};
    const int left = ItemLeft(tree_->Depth(n)) - horizontalOffset();
    const int content = kPictureGap + NodePictures::kPictureWidth + kTextGap +
                        qCeil(LabelText(n).size().width()) + kTextMargin;
    const int width = std::max(content, viewport()->width() - left);
    return QRect(left, static_cast<int>(row * rowHeight_ - verticalOffset()), width, rowHeight_);
}

QModelIndex TreeRowsView::indexAt(const QPoint& point) const {
    const NodeId n = NodeAt(point);
    return n == kNoNode ? QModelIndex() : model_->IndexOf(n);
}

void TreeRowsView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const NodeId n = model_ ? model_->NodeOf(index) : kNoNode;
    if (n == kNoNode)
        return;
    // Pending changes are laid out first; otherwise the scroll bar could still have its old range
    // and cut the wanted value short.
    executeDelayedItemsLayout();
    const int64_t row = rows_->RowOf(n);
    if (row < 0)
        return;
    const int64_t top = row * rowHeight_;
    const int64_t height = viewport()->height();
    const int64_t now = verticalOffset();
    int64_t wanted = now;
    switch (hint) {
    case PositionAtTop:
        wanted = top;
        break;
    case PositionAtBottom:
        wanted = top + rowHeight_ - height;
        break;
    case PositionAtCenter:
        wanted = top + rowHeight_ / 2 - height / 2;
        break;
    // Scrolls the least that shows the whole row. With rows 20 high, a viewport of 100 and offset
    // 40, row 8 ends at 180, past 140, so the offset becomes 160 + 20 - 100 = 80.
    case EnsureVisible:
        if (top < now)
            wanted = top;
        else if (top + rowHeight_ > now + height)
            wanted = top + rowHeight_ - height;
        break;
    }
    // The scroll bar itself limits the value at the upper end. Moving it also renews the
    // horizontal range for the rows now on screen, so this has to precede the sideways step.
    verticalScrollBar()->setValue(static_cast<int>(std::max<int64_t>(0, wanted)));
    // Then sideways, so that the node's picture and the start of its label show.
    const int left = ItemLeft(tree_->Depth(n));
    const int h = horizontalOffset();
    const int need = NodePictures::kPictureWidth + 2 * indentation_;
    // Stops one cell left of the picture, so that the node's button shows too. At depth 5 and
    // indentation 20 the picture is at 120 and the view scrolls to 100.
    if (left < h + indentation_ || left + need > h + viewport()->width())
        horizontalScrollBar()->setValue(std::max(0, left - indentation_));
}

// Sets the scroll ranges from the counts. With 100 rows of 20 and a viewport of 300 the range is 0
// to 1700; content shorter than the viewport gives 0, and the sum is capped at what the scroll bar
// can hold.
void TreeRowsView::updateGeometries() {
    const int64_t contentHeight = static_cast<int64_t>(rows_->Total()) * rowHeight_;
    const int height = viewport()->height();
    verticalScrollBar()->setSingleStep(rowHeight_);
    verticalScrollBar()->setPageStep(std::max(rowHeight_, height));
    verticalScrollBar()->setRange(
        0, static_cast<int>(std::clamp<int64_t>(contentHeight - height, 0, INT32_MAX)));
    // Comes after the vertical range, because shrinking that can move the offset from which the
    // rows on screen are found.
    UpdateHorizontalRange();
    QAbstractItemView::updateGeometries();
}

void TreeRowsView::UpdateHorizontalRange() {
    // As wide as the rows on screen need: measuring every row would cost the whole tree.
    int right = 0;
    const auto [first, last] = RowsOnScreen();
    VisitRows(first, last, [&](const Line& l) {
        const int content = kPictureGap + NodePictures::kPictureWidth + kTextGap +
                            qCeil(LabelText(l.node).size().width()) + kTextMargin;
        right = std::max(right, ItemLeft(l.depth) + content);
        return true;
    });
    const int width = viewport()->width();
    horizontalScrollBar()->setSingleStep(indentation_);
    horizontalScrollBar()->setPageStep(std::max(1, width));
    horizontalScrollBar()->setRange(0, std::max(0, right - width));
}

void TreeRowsView::scrollContentsBy(int dx, int dy) {
    QAbstractItemView::scrollContentsBy(dx, dy);
    // Sideways scrolling leaves the same rows on screen, so their widest extent needs no new
    // measuring.
    if (dy != 0)
        UpdateHorizontalRange();
}

// --- Selection ------------------------------------------------------------------------------

void TreeRowsView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel() || !model_)
        return;
    // A rectangle dragged upwards or to the left has its corners swapped, so they are put in order
    // before the rows are computed.
    const QRect r = rect.normalized();
    const int64_t v = verticalOffset();
    const int64_t first = std::max<int64_t>(0, (r.top() + v) / rowHeight_);
    const int64_t last = std::max<int64_t>(0, (r.bottom() + v) / rowHeight_);
    QItemSelection selection;
    // A rectangle below the last row leaves the selection empty, yet select still runs, so that a
    // clearing command clears.
    if (first < rows_->Total())
        VisitRows(static_cast<uint32_t>(first), static_cast<uint32_t>(last), [&](const Line& l) {
            const QModelIndex i = model_->IndexOf(l.node);
            selection.select(i, i);
            // In single selection the walk stops after the first row, so a tall rectangle selects
            // just its topmost row.
            return selectionMode() != SingleSelection;
        });
    selectionModel()->select(selection, command);
}

QRegion TreeRowsView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect all = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        // For a long range the whole viewport is returned, which costs less than asking for the
        // rectangle of each row.
        if (range.bottom() - range.top() > 1000)
            return all;
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const QRect rect = visualRect(model_->index(r, 0, range.parent()));
            // A hidden row has an empty rectangle and drops out here. The others are widened to
            // the full viewport width.
            if (rect.intersects(all))
                region += QRect(0, rect.top(), all.width(), rect.height());
        }
    }
    return region;
}

void TreeRowsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    // Only for a view with the focus, since a current row changed from elsewhere is not where the
    // user is.
    if (QAccessible::isActive() && current.isValid() && hasFocus())
        NotifyAccessibleFocus(this, model_->NodeOf(current));
}

// --- Keys and mouse -------------------------------------------------------------------------

QModelIndex TreeRowsView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    if (!model_ || rows_->Total() == 0)
        return {};
    NodeId current = model_->NodeOf(currentIndex());
    if (current == kNoNode || !tree_->IsValid(current))
        return IndexOfRow(0);
    // A node hidden by a collapsed ancestor moves from that ancestor.
    for (NodeId p = tree_->Parent(current); p != kNoNode; p = tree_->Parent(p))
        if (!tree_->IsExpanded(p))
            current = p;
    // The loop above ends on the outermost collapsed ancestor: if A holds B, B holds C and both A
    // and B are collapsed, C moves from A, whose row is the one shown.
    const int64_t row = rows_->RowOf(current);
    const int64_t last = static_cast<int64_t>(rows_->Total()) - 1;
    // At least one row, so that the page keys still move in a viewport lower than a row.
    const int64_t page = std::max(1, viewport()->height() / rowHeight_);
    // Keeps the target within the shown rows, so a step past either end stays on the first or last
    // one.
    auto clamp = [&](int64_t r) { return IndexOfRow(std::clamp<int64_t>(r, 0, last)); };
    switch (action) {
    case MoveUp:
    case MovePrevious:
        return clamp(row - 1);
    case MoveDown:
    case MoveNext:
        return clamp(row + 1);
    case MovePageUp:
        return clamp(row - page);
    case MovePageDown:
        return clamp(row + page);
    case MoveHome:
        return clamp(0);
    case MoveEnd:
        return clamp(last);
    case MoveLeft:
        // The first press collapses an expanded node and stays on it; the next goes to its parent.
        // A top node without a parent stays current.
        if (tree_->HasChildren(current) && tree_->IsExpanded(current)) {
            SetNodeExpanded(current, false);
            return model_->IndexOf(current);
        }
        if (tree_->Parent(current) != kNoNode)
            return model_->IndexOf(tree_->Parent(current));
        return model_->IndexOf(current);
    case MoveRight:
        // The mirror of MoveLeft: expand first and stay, then step to the first child. A leaf
        // stays where it is.
        if (tree_->HasChildren(current)) {
            if (!tree_->IsExpanded(current)) {
                SetNodeExpanded(current, true);
                return model_->IndexOf(current);
            }
            return model_->IndexOf(tree_->FirstChild(current));
        }
        return model_->IndexOf(current);
    }
    return model_->IndexOf(current);
}

void TreeRowsView::keyPressEvent(QKeyEvent* event) {
    const NodeId current = model_ ? model_->NodeOf(currentIndex()) : kNoNode;
    // Without the keypad flag, plus, minus and asterisk on the keypad act like those of the main
    // keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Shift is let through because many layouts need it to type plus or asterisk. Other
    // combinations go to the base class.
    if (current != kNoNode && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        switch (event->key()) {
        case Qt::Key_Plus:
            SetNodeExpanded(current, true);
            event->accept();
            return;
        case Qt::Key_Minus:
            SetNodeExpanded(current, false);
            event->accept();
            return;
        case Qt::Key_Asterisk: {
            // The node and everything below it expanded.
            PresentationTree& tree = model_->Tree();
            ChangeExpandedInBatch([&] {
                tree.ForEachInSubtree(current, [&](NodeId n, uint32_t) {
                    if (tree.HasChildren(n))
                        tree.SetExpanded(n, true);
                });
            });
            event->accept();
            return;
        }
        default:
            break;
        }
    }
    QAbstractItemView::keyPressEvent(event);
}

void TreeRowsView::keyboardSearch(const QString& search) {
    if (!model_ || search.isEmpty() || rows_->Total() == 0)
        return;
    QString& typed = typed_;
    // The timer is invalid before the first key. After a longer pause than the system's typing
    // interval a new search begins.
    if (!sinceTyped_.isValid() || sinceTyped_.elapsed() > QApplication::keyboardInputInterval())
        typed.clear();
    sinceTyped_.restart();
    // The same letter again goes on to the next match; more letters refine this one.
    const bool repeat = typed.size() == 1 && search == typed;
    if (!repeat)
        typed += search;
    const NodeId current = model_->NodeOf(currentIndex());
    int64_t start = current == kNoNode ? 0 : std::max<int64_t>(0, rows_->RowOf(current));
    // A first or repeated letter looks beyond the current row, while further letters start at it,
    // as it may still match. If "t" has found "Table" at row 8, "ta" starts at row 8 again and
    // stays there.
    if (repeat || typed.size() == 1)
        ++start;
    const uint32_t total = rows_->Total();
    NodeId found = kNoNode;
    auto match = [&](const Line& l) {
        // Compares the label itself rather than LabelText, so a search through many rows shapes no
        // text and does not push out the kept labels.
        if (FromBytes(tree_->Label(l.node)).startsWith(typed, Qt::CaseInsensitive)) {
            found = l.node;
            return false;
        }
        return true;
    };
    // Searches from the start to the end and then wraps round. With 10 rows and start 4 these are
    // rows 4 to 9, then 0 to 3; with the last row current, start is 10 and only the second pass
    // runs, over all rows.
    if (start < total)
        VisitRows(static_cast<uint32_t>(start), total - 1, match);
    if (found == kNoNode && start > 0)
        VisitRows(0, static_cast<uint32_t>(std::min<int64_t>(start, total) - 1), match);
    if (found == kNoNode)
        return;
    const QModelIndex i = model_->IndexOf(found);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

// The whole cell counts as the button, not just the small box drawn in it. At depth 2 with
// indentation 20 and no sideways scroll it spans x = 40 to 59, just left of the picture at 60.
// Leaves have no button.
bool TreeRowsView::OnButton(const QPoint& point, NodeId node) const {
    if (node == kNoNode || !tree_->HasChildren(node))
        return false;
    const int64_t cell =
        static_cast<int64_t>(tree_->Depth(node)) * indentation_ - horizontalOffset();
    return point.x() >= cell && point.x() < cell + indentation_;
}

void TreeRowsView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const NodeId n = NodeAt(pos);
    // A press on the button ends here, so it changes neither the current row nor the selection.
    if (event->button() == Qt::LeftButton && OnButton(pos, n)) {
        Toggle(n);
        event->accept();
        return;
    }
    QAbstractItemView::mousePressEvent(event);
}

void TreeRowsView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const NodeId n = NodeAt(pos);
    if (event->button() == Qt::LeftButton && OnButton(pos, n)) {
        // A second click on the plus or minus: toggled again, as by a press.
        mousePressEvent(event);
        return;
    }
    QAbstractItemView::mouseDoubleClickEvent(event);
    // The node is checked again, as code reacting to the base class's double click signals may
    // have changed the tree.
    if (event->button() == Qt::LeftButton && n != kNoNode && tree_->IsValid(n) &&
        tree_->HasChildren(n))
        Toggle(n);
}

void TreeRowsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The kept texts were laid out for the old font, and their widths decide the horizontal
        // range.
        ForgetLabels();
        scheduleDelayedItemsLayout();
    }
    QAbstractItemView::changeEvent(event);
}

// --- Painting -------------------------------------------------------------------------------

void TreeRowsView::DrawRowOverlay(QPainter&, NodeId, const QRect&) const {}

// Visits just the rows that cross the area to be repainted. Each row gets its branch lines and
// button, then the highlight, picture, label and focus frame, and the overlay on top.
void TreeRowsView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect area = event->rect();
    const int v = verticalOffset();
    const int h = horizontalOffset();
    const int width = viewport()->width();
    // With rows 20 high and offset 100, an area from y = 30 to 69 covers rows 130 / 20 = 6 to 169
    // / 20 = 8.
    const uint32_t first =
        static_cast<uint32_t>((static_cast<int64_t>(area.top()) + v) / rowHeight_);
    const uint32_t last =
        static_cast<uint32_t>((static_cast<int64_t>(area.bottom()) + v) / rowHeight_);
    // Only the columns of branch lines that show.
    const int64_t firstColumn = std::max<int64_t>(0, h / indentation_ - 1);
    // One spare column on each side covers partly visible cells. With offset 50, width 100 and
    // indentation 20 the columns are 1 to 8, so a very deep node costs no more than the screen's
    // width.
    const int64_t lastColumn = (static_cast<int64_t>(h) + width) / indentation_ + 1;

    const QPalette& pal = palette();
    // Without the focus the highlight takes the inactive colours.
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QColor lineColor = pal.color(QPalette::Mid);
    const QPen dotted(lineColor, 1, Qt::DotLine);
    const QModelIndex current = currentIndex();
    const NodeId currentNode = model_ ? model_->NodeOf(current) : kNoNode;
    QItemSelectionModel* selection = selectionModel();

    VisitRows(first, last, [&](const Line& l) {
        const int y = static_cast<int>(static_cast<int64_t>(l.row) * rowHeight_ - v);
        const int midY = y + rowHeight_ / 2;
        const NodeId n = l.node;
        // The branch lines: a vertical line through each level whose node has a later
        // sibling, and at the node's own level the joint to the node and its button.
        p.setPen(dotted);
        const int64_t lastLevel = std::min<int64_t>(l.depth, lastColumn);
        for (int64_t j = firstColumn; j <= lastLevel; ++j) {
            const int cellX = static_cast<int>(j * indentation_ - h);
            const int midX = cellX + indentation_ / 2;
            // The path entry at level j is the row's ancestor there, or the node itself at its own
            // level. An ancestor with a later sibling needs its line carried through this row to
            // reach that sibling.
            const bool later = tree_->NextSibling(l.path[static_cast<size_t>(j)]) != kNoNode;
            if (j < l.depth) {
                if (later)
                    p.drawLine(midX, y, midX, y + rowHeight_ - 1);
                continue;
            }
            p.drawLine(midX, midY, cellX + indentation_ - 1, midY);
            // The top node has nothing above it to join.
            if (l.depth > 0)
                p.drawLine(midX, y, midX, midY);
            if (later)
                p.drawLine(midX, midY, midX, y + rowHeight_ - 1);
            if (tree_->HasChildren(n)) {
                constexpr int half = 4;
                // Drawn after the lines and filled, so that the box covers the joint behind the
                // sign.
                const QRect box(midX - half, midY - half, 2 * half, 2 * half);
                p.setPen(QPen(lineColor.darker(130), 1));
                p.setBrush(pal.color(QPalette::Base));
                p.drawRect(box);
                p.setPen(QPen(pal.color(QPalette::Text), 1));
                p.drawLine(box.left() + 2, midY, box.right() - 2, midY);
                // The horizontal stroke alone is a minus; the vertical one makes it a plus for a
                // collapsed node.
                if (!tree_->IsExpanded(n))
                    p.drawLine(midX, box.top() + 2, midX, box.bottom() - 2);
                p.setBrush(Qt::NoBrush);
                p.setPen(dotted);
            }
        }

        const int64_t left = static_cast<int64_t>(ItemLeft(l.depth)) - h;
        // The item starts beyond the right edge, so only its branch lines show. Returning true
        // lets the walk go on to the rows below, and the test precedes the narrowing to int.
        if (left >= width)
            return true;
        const int x = static_cast<int>(left);
        const QStaticText& text = LabelText(n);
        const int textWidth = qCeil(text.size().width());
        const int content =
            kPictureGap + NodePictures::kPictureWidth + kTextGap + textWidth + kTextMargin;
        const QRect item(x, y, std::max(content, width - x), rowHeight_);
        const QModelIndex index = model_->IndexOf(n);
        const bool selected = selection && selection->isSelected(index);
        if (selected)
            p.fillRect(item, pal.brush(group, QPalette::Highlight));
        p.drawPixmap(x + kPictureGap, y + (rowHeight_ - NodePictures::kPictureHeight) / 2,
                     NodePictures::Picture(static_cast<int>(tree_->Kind(n))));
        p.setPen(pal.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const int textX = x + kPictureGap + NodePictures::kPictureWidth + kTextGap;
        // Centred in the row: a text 15 high in a row of 20 starts (20 - 15) / 2 = 2 pixels down.
        p.drawStaticText(textX, y + (rowHeight_ - qCeil(text.size().height())) / 2, text);
        if (n == currentNode && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // The frame encloses only the picture and label, unlike the highlight, which runs on
            // to the right edge.
            focus.rect = QRect(x, y, content, rowHeight_);
            focus.backgroundColor =
                pal.color(group, selected ? QPalette::Highlight : QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
        DrawRowOverlay(p, n, item);
        return true;
    });
}

} // namespace kelvane
