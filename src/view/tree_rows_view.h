#pragma once
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QHash>
#include <QStaticText>
#include <functional>
#include <memory>
#include <vector>

#include "model/presentation_tree.h"
#include "view/shown_rows.h"

namespace kelvane {

class PresentationModel;

// A tree view over a PresentationModel that lays nothing out ahead: every question about
// rows (which node a row shows, where a node is shown, how many rows there are) is answered
// from the shown-row counts kept beside the tree (ShownRows), and a paint visits only the
// rows on screen. Inserting, removing or moving a node, or expanding one, costs the depth of
// the tree and the rows on screen, not the size of the tree; nothing recurses, so a tree a
// million levels deep, or with a million siblings, is shown as any other.
//
// The expanded state is the tree's own flag of each node. Each line shows the tree's dotted
// lines and, on nodes with children, a boxed plus or minus, then the node's picture and
// label. The labels' shaped texts are kept per node until the node changes.
//
// The view offers the parts of QTreeView's interface the editor uses (isExpanded, expand,
// collapse, expandAll, collapseAll, indentation, the expanded and collapsed signals), and
// QTreeView's keys: the arrows (Left collapses or goes to the parent, Right expands or goes
// to the first child), Page Up and Down, Home, End, "+", "-" and "*", and typing a label's
// beginning. A click on the plus or minus expands or collapses; a double-click on a node
// with children does too.
class TreeRowsView : public QAbstractItemView {
    Q_OBJECT
  public:
    explicit TreeRowsView(QWidget* parent = nullptr);
    ~TreeRowsView() override;

    // Shows the model's tree; nullptr shows nothing. The model stays its owner's.
    void SetPresentationModel(PresentationModel* model);
    PresentationModel* PresentationModelShown() const { return model_; }

    int indentation() const { return indentation_; }
    void setIndentation(int pixels);
    int RowHeight() const { return rowHeight_; }
    void SetRowHeight(int pixels);
    // Every node, the root too, has its branch lines and button.
    bool rootIsDecorated() const { return true; }

    bool isExpanded(const QModelIndex& index) const;
    void setExpanded(const QModelIndex& index, bool expanded);
    const ShownRows& Rows() const { return *rows_; }

    // The node shown at a point of the viewport, or kNoNode.
    NodeId NodeAt(const QPoint& point) const;
    // The whole line of a node in viewport coordinates; empty while the node is hidden.
    QRect RowRect(NodeId node) const;

    // Sets the expanded flags of many nodes at once (fn changes the tree's flags) and counts
    // the rows once afterwards, instead of once per flag.
    void ChangeExpandedInBatch(const std::function<void()>& fn);

    // QAbstractItemView
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void keyboardSearch(const QString& search) override;
    void reset() override;

  public slots:
    void expand(const QModelIndex& index);
    void collapse(const QModelIndex& index);
    void expandAll();
    void collapseAll();

  signals:
    void expanded(const QModelIndex& index);
    void collapsed(const QModelIndex& index);

  protected:
    // Drawn over a line after the line itself (the drop highlight of a drag, for one).
    virtual void DrawRowOverlay(QPainter& painter, NodeId node, const QRect& rowRect) const;

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    friend class TreeRowsAccessible;
    friend class TreeRowAccessible;

    // One line of the rows on screen, as VisitRowsOnScreen hands it over.
    struct Line {
        NodeId node;
        uint32_t row;
        uint32_t depth;
        // The node's ancestors from the root down, and the node last.
        const std::vector<NodeId>& path;
    };
    // Calls fn for each row between the given rows (clipped to the rows shown), top first.
    // fn returns false to stop.
    void VisitRows(uint32_t first, uint32_t last, const std::function<bool(const Line&)>& fn) const;
    std::pair<uint32_t, uint32_t> RowsOnScreen() const;
    // Whether the point lies on the plus or minus of its line's node.
    bool OnButton(const QPoint& point, NodeId node) const;
    void Toggle(NodeId node);
    void SetNodeExpanded(NodeId node, bool expanded);
    const QStaticText& LabelText(NodeId node) const;
    int ItemLeft(uint32_t depth) const; // content coordinates
    QModelIndex IndexOfRow(int64_t row) const;
    void OnRowsRemoved();
    void OnRowsMoved(const QModelIndex& sourceParent, int start, int end,
                     const QModelIndex& destination, int row);
    void OnRowsAboutToBeMoved(const QModelIndex& sourceParent, int start, int end);
    void OnExpandedChangedInTree(const QModelIndex& index, bool expanded);
    void ForgetLabels();
    void UpdateHorizontalRange();
    // The row interfaces handed to assistive technology name nodes by id; they are dropped
    // when nodes go.
    void ForgetAccessibleRows();

    PresentationModel* model_ = nullptr;
    const PresentationTree* tree_ = nullptr;
    // Counts over an empty tree until a model is shown.
    PresentationTree emptyTree_;
    std::unique_ptr<ShownRows> rows_;
    int indentation_ = 20;
    int rowHeight_ = 20;
    bool batching_ = false;
    // The rows a removal or a move takes away, counted before the nodes go.
    NodeId pendingParent_ = kNoNode;
    uint32_t pendingRows_ = 0;
    NodeId movedFrom_ = kNoNode;
    std::vector<NodeId> moved_;
    mutable QHash<NodeId, QStaticText> labels_;
    // What was typed for keyboardSearch, and since when.
    QString typed_;
    QElapsedTimer sinceTyped_;
    QList<QMetaObject::Connection> modelConnections_;
};

} // namespace kelvane
