/*
 * Exposes the tree view's shown rows to screen readers through Qt's accessibility interfaces.
 * TreeRowsFactory supplies a TreeRowsAccessible for a TreeRowsView, which turns child numbers into
 * nodes through the view's Rows() and creates a TreeRowAccessible when a node is first asked for.
 * Row interfaces are registered with Qt and remembered by id, so a node keeps its interface until
 * ForgetRows deletes it. Rows form a flat list under the view, whatever their depth in the tree.
 * The factory has to be installed before Qt first creates an interface for the view.
 */
#include "view/tree_rows_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "base/qstring_bytes.h"
#include "view/presentation_model.h"
#include "view/tree_rows_view.h"

namespace kelvane {

// One shown row: a node of the view's tree.
class TreeRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    TreeRowAccessible(TreeRowsView* view, NodeId node) : view_(view), node_(node) {}

    NodeId Node() const { return node_; }

    // Qt's clients can hold a row after its node or the whole view has gone. The order matters:
    // view_ becomes null when the view is destroyed, and the other checks go through it.
    bool isValid() const override { return view_ && view_->model_ && view_->tree_->IsValid(node_); }
    // A row is no QObject, so Qt has no destruction to follow; its interface lives until
    // ForgetRows deletes it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return FromBytes(view_->tree_->Label(node_));
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = view_->visualRect(view_->model_->IndexOf(node_));
        if (!r.isValid())
            return {};
        // visualRect answers in viewport coordinates, while accessibility clients expect screen
        // coordinates.
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const PresentationTree& tree = *view_->tree_;
        const QModelIndex index = view_->model_->IndexOf(node_);
        s.selectable = true;
        s.focusable = true;
        s.selected = view_->selectionModel() && view_->selectionModel()->isSelected(index);
        s.focused = view_->hasFocus() && view_->currentIndex() == index;
        // A leaf sets none of the three flags, so it is not announced as collapsed.
        if (tree.HasChildren(node_)) {
            s.expandable = true;
            s.expanded = tree.IsExpanded(node_);
            s.collapsed = !tree.IsExpanded(node_);
        }
        // No rectangle means the row is not laid out, as under a collapsed ancestor; a rectangle
        // outside the viewport means it is merely scrolled away.
        const QRect r = view_->visualRect(index);
        if (!r.isValid())
            s.invisible = true;
        else if (!r.intersects(view_->viewport()->rect()))
            s.offscreen = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast to the action base must come before the conversion to void*, because with two
        // base classes its address differs from that of the object.
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleActionInterface
    QStringList actionNames() const override {
        if (!isValid())
            return {};
        QStringList names{pressAction()};
        if (view_->tree_->HasChildren(node_))
            names << toggleAction();
        return names;
    }
    void doAction(const QString& name) override {
        if (!isValid())
            return;
        const QModelIndex index = view_->model_->IndexOf(node_);
        if (name == pressAction()) {
            view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            view_->scrollTo(index);
        } else if (name == toggleAction() && view_->tree_->HasChildren(node_)) {
            view_->Toggle(node_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<TreeRowsView> view_;
    NodeId node_;
};

// The view itself: a tree whose children are its shown rows, top first.
class TreeRowsAccessible : public QAccessibleWidget {
  public:
    explicit TreeRowsAccessible(TreeRowsView* view) : QAccessibleWidget(view, QAccessible::Tree) {}
    // Without this the row interfaces would stay registered with Qt after the view's interface is
    // gone.
    ~TreeRowsAccessible() override { ForgetRows(); }

    TreeRowsView* View() const { return static_cast<TreeRowsView*>(widget()); }

    int childCount() const override { return static_cast<int>(View()->Rows().Total()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0)
            return nullptr;
        // An index past the end comes back as kNoNode, which RowInterface turns into null.
        return RowInterface(View()->Rows().NodeAt(static_cast<uint32_t>(index)));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The cast yields null for a null pointer or for an interface of another kind, and both
        // give -1. A hidden row also gives -1, from RowOf.
        const auto* row = dynamic_cast<const TreeRowAccessible*>(child);
        if (!row || !row->isValid())
            return -1;
        return static_cast<int>(View()->Rows().RowOf(row->Node()));
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint p = View()->viewport()->mapFromGlobal(QPoint(x, y));
        return RowInterface(View()->NodeAt(p));
    }
    QAccessibleInterface* focusChild() const override {
        TreeRowsView* v = View();
        if (!v->hasFocus() || !v->model_)
            return nullptr;
        return RowInterface(v->model_->NodeOf(v->currentIndex()));
    }

    QAccessibleInterface* RowInterface(NodeId node) const {
        // Validity is checked before the cache, so a remembered id is not used for a node that has
        // left the tree.
        if (node == kNoNode || !View()->model_ || !View()->tree_->IsValid(node))
            return nullptr;
        const auto it = rows_.constFind(node);
        // Qt may no longer know the id; then a new interface is made and its id replaces the old
        // one.
        if (it != rows_.constEnd())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it))
                return known;
        auto* row = new TreeRowAccessible(View(), node);
        // Registering hands ownership to Qt, so the row is freed through deleteAccessibleInterface
        // and not with delete.
        rows_.insert(node, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    void ForgetRows() {
        for (const QAccessible::Id id : std::as_const(rows_))
            QAccessible::deleteAccessibleInterface(id);
        rows_.clear();
    }

  private:
    // Mutable because Qt's query methods are const, yet the first query for a node has to record
    // its new interface.
    mutable QHash<NodeId, QAccessible::Id> rows_;
};

namespace {

QAccessibleInterface* TreeRowsFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<TreeRowsView*>(object))
        return new TreeRowsAccessible(view);
    // Null tells Qt that this factory does not handle the object, so it goes on to others.
    return nullptr;
}

TreeRowsAccessible* InterfaceOf(TreeRowsView* view) {
    // The unchecked cast relies on the factory having made the interface, hence on
    // InstallTreeRowsAccessibility having run earlier.
    return static_cast<TreeRowsAccessible*>(QAccessible::queryAccessibleInterface(view));
}

} // namespace

void InstallTreeRowsAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(TreeRowsFactory);
}

void NotifyAccessibleFocus(TreeRowsView* view, NodeId node) {
    const int64_t row = view->Rows().RowOf(node);
    // A row under a collapsed ancestor has no child number that could be reported.
    if (row < 0)
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    // The child number is the shown row, the same numbering that child() and indexOfChild() use,
    // so Qt resolves the event to the right node.
    event.setChild(static_cast<int>(row));
    QAccessible::updateAccessibility(&event);
}

void ForgetAccessibleRowsOf(TreeRowsView* view) {
    // When accessibility is off, InterfaceOf would create an interface for the view just to empty
    // it.
    if (!QAccessible::isActive())
        return;
    if (TreeRowsAccessible* iface = InterfaceOf(view))
        iface->ForgetRows();
}

} // namespace kelvane
