// The row-drawing tree view: its shown-row counts against a plain walk of the tree through
// random edits, keys and clicks, assistive technology, what a paint puts on screen, and
// presentations far deeper and wider than a screen.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "app/command_controller.h"
#include "app/command_ids.h"
#include "edit/document_editor.h"
#include "model/document.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "support/fake_file_chooser.h"
#include "support/shown_by_walk.h"
#include "support/temp_settings.h"
#include "view/kelvane_view.h"
#include "view/node_pictures.h"
#include "view/presentation_model.h"
#include "view/tree_rows_view.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

PresentationNode N(NodeKind k, const char* label) {
    return {k, 0, label};
}

std::vector<NodeId> AllNodes(const PresentationTree& t) {
    std::vector<NodeId> all;
    if (!t.Empty())
        t.ForEachInSubtree(t.Root(), [&](NodeId n, uint32_t) { all.push_back(n); });
    return all;
}

// A tree view over a model of its own tree.
struct Bare {
    PresentationTree tree;
    PresentationModel model{tree};
    TreeRowsView view;
    Bare() {
        view.SetPresentationModel(&model);
        view.SetRowHeight(20);
        view.setIndentation(46);
        view.resize(400, 300);
    }
    ~Bare() { view.SetPresentationModel(nullptr); }
};

// A document saved with a tree of the given shape and opened by an editor view.
struct Editor {
    TempSettings settings;
    FakeFileChooser chooser;
    CKelvaneDoc doc;
    DocumentEditor editor{doc};
    std::unique_ptr<CKelvaneView> view;
    std::unique_ptr<CommandController> commands;
    QTemporaryDir dir;

    explicit Editor(void (*build)(PresentationTree&)) {
        const QString path = dir.filePath(QStringLiteral("shape.sms"));
        {
            CKelvaneDoc source;
            build(source.Tree());
            if (!source.OnSaveDocument(path.toStdString()))
                qFatal("cannot save the presentation");
        }
        view = std::make_unique<CKelvaneView>(editor, settings.Store(), chooser);
        commands = std::make_unique<CommandController>(editor, *view, settings.Store());
        view->resize(500, 400);
        view->show();
        if (!doc.OnOpenDocument(path.toStdString()))
            qFatal("cannot open the presentation");
        view->OnInitialUpdate();
    }
    PresentationTree& Tree() { return view->Tree(); }
};

constexpr int kDepth = 100000;
constexpr int kSiblings = 100000;

void BuildDeep(PresentationTree& t) {
    BuildInitialTree(t);
    NodeId n = GetBodyNode(t);
    for (int i = 0; i < kDepth; ++i)
        n = t.AppendChild(n, N(NodeKind::Sequence, "Sequence"));
    t.AppendChild(n, N(NodeKind::Text, "deep.txt"));
}

void BuildWide(PresentationTree& t) {
    BuildInitialTree(t);
    const NodeId body = GetBodyNode(t);
    for (int i = 0; i < kSiblings - 1; ++i)
        t.AppendChild(body, N(NodeKind::Image, "pic.gif"));
    t.AppendChild(body, N(NodeKind::Text, "last.txt"));
}

NodeId Bottom(const PresentationTree& t) {
    NodeId n = t.Root();
    while (t.HasChildren(n))
        n = t.LastChild(n);
    return n;
}

} // namespace

class TestTreeRowsView : public QObject {
    Q_OBJECT
  private slots:
    void countsFollowRandomEdits();
    void keysMoveExpandAndCollapse();
    void clicksOnButtonsAndDoubleClicks();
    void paintShowsPictureAndLabelOfScrolledRow();
    void accessibleRows();
    void deepPresentation();
    void widePresentation();
};

void TestTreeRowsView::countsFollowRandomEdits() {
    // Inserts, removals, moves, subtrees taken out and put back, expanding and collapsing at
    // random, each through the tree and its model as the editor makes them, and after each
    // step every row and every node agree with a plain walk.
    Bare b;
    PresentationTree& t = b.tree;
    BuildInitialTree(t);
    QRandomGenerator rng(7);
    const ShownRows& rows = b.view.Rows();
    for (int step = 0; step < 800; ++step) {
        const std::vector<NodeId> all = AllNodes(t);
        const NodeId n = all[rng.bounded(static_cast<quint32>(all.size()))];
        const int op = rng.bounded(14);
        if (op >= 10) {
            // A move to a random place (refused ones change nothing), or a subtree taken out
            // and put back whole elsewhere, as undoing a delete does.
            const NodeId to = all[rng.bounded(static_cast<quint32>(all.size()))];
            if (op < 12) {
                t.Move(n, to, rng.bounded(t.ChildCount(to) + 1));
            } else if (n != t.Root() && t.Detach(n)) {
                if (!t.IsValid(to) || !t.Attach(n, to, rng.bounded(t.ChildCount(to) + 1)))
                    QVERIFY(t.Attach(n, t.Root(), 0));
            }
        } else if (op < 5) {
            const NodeId added =
                t.InsertAt(n, rng.bounded(t.ChildCount(n) + 1), N(NodeKind::Sequence, "s"));
            if (rng.bounded(2))
                t.SetExpanded(added, true);
        } else if (op < 7 && n != t.Root()) {
            t.Remove(n);
        } else if (op < 9) {
            t.SetExpanded(n, !t.IsExpanded(n));
        } else if (rng.bounded(4) == 0) {
            b.view.ChangeExpandedInBatch([&] { ExpandFrom(t, n); });
        }
        const std::vector<NodeId> expected = ShownByWalk(t);
        QCOMPARE(rows.Total(), static_cast<uint32_t>(expected.size()));
        for (uint32_t r = 0; r < expected.size(); ++r) {
            QCOMPARE(rows.NodeAt(r), expected[r]);
            QCOMPARE(rows.RowOf(expected[r]), static_cast<int64_t>(r));
        }
        QCOMPARE(rows.NodeAt(static_cast<uint32_t>(expected.size())), kNoNode);
        for (NodeId m : AllNodes(t))
            if (std::find(expected.begin(), expected.end(), m) == expected.end())
                QCOMPARE(rows.RowOf(m), int64_t(-1));
    }
    // A reset (the tree cleared and rebuilt) counts again.
    t.Clear();
    QCOMPARE(rows.Total(), 0u);
    BuildInitialTree(t);
    QCOMPARE(rows.Total(), static_cast<uint32_t>(ShownByWalk(t).size()));
}

void TestTreeRowsView::keysMoveExpandAndCollapse() {
    Bare b;
    PresentationTree& t = b.tree;
    BuildInitialTree(t);
    const NodeId body = GetBodyNode(t);
    const NodeId seq = t.AppendChild(body, N(NodeKind::Sequence, "Sequence"));
    const NodeId clip = t.AppendChild(seq, N(NodeKind::Text, "zeta.txt"));
    t.AppendChild(seq, N(NodeKind::Text, "alpha.txt"));
    b.view.show();
    b.view.setFocus();
    auto current = [&] { return b.model.NodeOf(b.view.currentIndex()); };
    b.view.selectionModel()->setCurrentIndex(b.model.IndexOf(seq),
                                             QItemSelectionModel::ClearAndSelect);
    // Right expands, Right again goes to the first child, Left goes back to the parent and
    // Left again collapses it.
    QVERIFY(!t.IsExpanded(seq));
    QTest::keyClick(&b.view, Qt::Key_Right);
    QVERIFY(t.IsExpanded(seq));
    QCOMPARE(current(), seq);
    QTest::keyClick(&b.view, Qt::Key_Right);
    QCOMPARE(current(), clip);
    QTest::keyClick(&b.view, Qt::Key_Left);
    QCOMPARE(current(), seq);
    QTest::keyClick(&b.view, Qt::Key_Left);
    QVERIFY(!t.IsExpanded(seq));
    QCOMPARE(current(), seq);
    // Up and Down follow the shown rows; Home and End reach both ends.
    QTest::keyClick(&b.view, Qt::Key_Up);
    QCOMPARE(current(), body);
    QTest::keyClick(&b.view, Qt::Key_Down);
    QCOMPARE(current(), seq);
    QTest::keyClick(&b.view, Qt::Key_Down);
    QCOMPARE(current(), seq); // the last row shown
    QTest::keyClick(&b.view, Qt::Key_Home);
    QCOMPARE(current(), t.Root());
    QTest::keyClick(&b.view, Qt::Key_End);
    QCOMPARE(current(), seq);
    QVERIFY(b.view.selectionModel()->isSelected(b.model.IndexOf(seq)));
    // "+" and "-" expand and collapse; "*" expands everything below.
    QTest::keyClick(&b.view, Qt::Key_Plus);
    QVERIFY(t.IsExpanded(seq));
    QTest::keyClick(&b.view, Qt::Key_Minus);
    QVERIFY(!t.IsExpanded(seq));
    t.SetExpanded(body, false);
    b.view.selectionModel()->setCurrentIndex(b.model.IndexOf(body),
                                             QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(&b.view, Qt::Key_Asterisk);
    QVERIFY(t.IsExpanded(body));
    QVERIFY(t.IsExpanded(seq));
    QCOMPARE(b.view.Rows().Total(), static_cast<uint32_t>(ShownByWalk(t).size()));
    // Typing a label's beginning goes to the next row that starts so.
    QTest::keyClicks(&b.view, QStringLiteral("al"));
    QCOMPARE(t.Label(current()), std::string("alpha.txt"));
}

void TestTreeRowsView::clicksOnButtonsAndDoubleClicks() {
    Bare b;
    PresentationTree& t = b.tree;
    BuildInitialTree(t);
    const NodeId body = GetBodyNode(t);
    const NodeId seq = t.AppendChild(body, N(NodeKind::Sequence, "Sequence"));
    t.AppendChild(seq, N(NodeKind::Text, "a.txt"));
    b.view.show();
    QSignalSpy expandedSpy(&b.view, &TreeRowsView::expanded);
    QSignalSpy collapsedSpy(&b.view, &TreeRowsView::collapsed);
    // The plus sits in the middle of the indentation left of the node's picture; a click
    // there expands without selecting.
    const QRect r = b.view.visualRect(b.model.IndexOf(seq));
    const QPoint button(r.left() - b.view.indentation() / 2, r.center().y());
    QTest::mouseClick(b.view.viewport(), Qt::LeftButton, {}, button);
    QVERIFY(t.IsExpanded(seq));
    QCOMPARE(expandedSpy.count(), 1);
    QVERIFY(!b.view.selectionModel()->isSelected(b.model.IndexOf(seq)));
    // A click on the label selects; a double-click there collapses.
    QTest::mouseClick(b.view.viewport(), Qt::LeftButton, {}, r.center());
    QVERIFY(b.view.selectionModel()->isSelected(b.model.IndexOf(seq)));
    QTest::mouseDClick(b.view.viewport(), Qt::LeftButton, {}, r.center());
    QVERIFY(!t.IsExpanded(seq));
    QCOMPARE(collapsedSpy.count(), 1);
    // Below the last row there is no node.
    QVERIFY(!b.view.indexAt(QPoint(10, b.view.viewport()->height() - 2)).isValid());
}

void TestTreeRowsView::paintShowsPictureAndLabelOfScrolledRow() {
    // A node far down and far right, scrolled to: its picture is painted where visualRect
    // puts it, and the rows above it left no picture there.
    Bare b;
    PresentationTree& t = b.tree;
    BuildInitialTree(t);
    NodeId n = GetBodyNode(t);
    for (int i = 0; i < 60; ++i)
        n = t.AppendChild(n, N(NodeKind::Sequence, "Sequence"));
    const NodeId leaf = t.AppendChild(n, N(NodeKind::Text, "leaf.txt"));
    b.view.expandAll();
    b.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.view));
    const QModelIndex i = b.model.IndexOf(leaf);
    b.view.scrollTo(i);
    QVERIFY(b.view.verticalScrollBar()->value() > 0);
    QVERIFY(b.view.horizontalScrollBar()->value() > 0);
    const QRect r = b.view.visualRect(i);
    QVERIFY(b.view.viewport()->rect().contains(r.topLeft() + QPoint(40, 2)));
    const QImage shot = b.view.viewport()->grab().toImage();
    const QImage picture = NodePictures::Picture(static_cast<int>(NodeKind::Text)).toImage();
    const QPoint at(r.left() + 2 + NodePictures::kPictureWidth / 2,
                    r.top() + (r.height() - NodePictures::kPictureHeight) / 2 + 3);
    const QPoint inPicture(NodePictures::kPictureWidth / 2, 3);
    QCOMPARE(shot.pixelColor(at * shot.devicePixelRatio()).rgb(),
             picture.pixelColor(inPicture * picture.devicePixelRatio()).rgb());
    // The label is drawn right of the picture: some pixel there is dark text.
    bool text = false;
    for (int x = r.left() + 34; x < r.left() + 80 && !text; ++x)
        for (int y = r.top() + 3; y < r.bottom() - 3 && !text; ++y)
            text = qGray(shot.pixel(QPoint(x, y) * shot.devicePixelRatio())) < 100;
    QVERIFY(text);
}

void TestTreeRowsView::accessibleRows() {
    Bare b;
    PresentationTree& t = b.tree;
    BuildInitialTree(t);
    const NodeId seq = t.AppendChild(GetBodyNode(t), N(NodeKind::Sequence, "Sequence"));
    t.AppendChild(seq, N(NodeKind::Text, "a.txt"));
    b.view.show();
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&b.view);
    QVERIFY(tree);
    QCOMPARE(tree->role(), QAccessible::Tree);
    const std::vector<NodeId> shown = ShownByWalk(t);
    QCOMPARE(tree->childCount(), static_cast<int>(shown.size()));
    for (int r = 0; r < tree->childCount(); ++r) {
        QAccessibleInterface* row = tree->child(r);
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::TreeItem);
        QCOMPARE(row->text(QAccessible::Name).toStdString(), t.Label(shown[r]));
        QCOMPARE(tree->indexOfChild(row), r);
        QCOMPARE(row->parent(), tree);
    }
    // The Sequence row: collapsed, and its toggle action expands it.
    const int seqRow = static_cast<int>(b.view.Rows().RowOf(seq));
    QAccessibleInterface* row = tree->child(seqRow);
    QVERIFY(row->state().expandable);
    QVERIFY(row->state().collapsed);
    QAccessibleActionInterface* actions = row->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(t.IsExpanded(seq));
    QVERIFY(row->state().expanded);
    QCOMPARE(tree->childCount(), static_cast<int>(ShownByWalk(t).size()));
    // Pressing selects; the row at the row's place on screen is the row.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(row->state().selected);
    const QPoint centre = row->rect().center();
    QCOMPARE(tree->childAt(centre.x(), centre.y()), row);
}

void TestTreeRowsView::deepPresentation() {
    // A presentation 100,000 levels deep opens, shows its bottom, expands, takes an edit at
    // the bottom, loses its whole body and closes.
    Editor e(BuildDeep);
    PresentationTree& t = e.Tree();
    const NodeId bottom = Bottom(t);
    QCOMPARE(t.Depth(bottom), static_cast<uint32_t>(kDepth + 2));
    QCOMPARE(e.view->Rows().Total(), static_cast<uint32_t>(kDepth + 5));
    e.view->SelectNode(bottom);
    QVERIFY(
        e.view->visualRect(e.view->Model().IndexOf(bottom)).intersects(e.view->viewport()->rect()));
    QCoreApplication::processEvents();
    e.view->viewport()->repaint();
    QVERIFY(e.commands->OnCommand(ID_INSERT_SEQUENCE));
    QCOMPARE(t.Label(t.NextSibling(bottom)), std::string("Sequence"));
    QCOMPARE(e.view->Rows().Total(), static_cast<uint32_t>(kDepth + 6));
    // Collapsed from the top and expanded again by Expand All.
    const NodeId top = t.FirstChild(GetBodyNode(t));
    e.view->collapse(e.view->Model().IndexOf(top));
    QCOMPARE(e.view->Rows().Total(), 5u);
    QVERIFY(e.commands->OnCommand(ID_VIEW_EXPAND_ALL));
    QCOMPARE(e.view->Rows().Total(), static_cast<uint32_t>(kDepth + 6));
    QTest::keyClick(e.view.get(), Qt::Key_End);
    QCOMPARE(e.view->SelectedNode(), t.NextSibling(bottom));
    e.view->viewport()->repaint();
    e.view->SelectNode(top);
    QVERIFY(e.commands->OnCommand(ID_EDIT_DELETE));
    QCOMPARE(t.NodeCount(), size_t(4));
    QCOMPARE(e.view->Rows().Total(), 4u);
    e.view.reset();
}

void TestTreeRowsView::widePresentation() {
    // 100,000 nodes side by side: the last one is found, shown, and edited next to.
    Editor e(BuildWide);
    PresentationTree& t = e.Tree();
    const NodeId last = Bottom(t);
    QCOMPARE(t.Label(last), std::string("last.txt"));
    QCOMPARE(e.view->Rows().Total(), static_cast<uint32_t>(kSiblings + 4));
    e.view->SelectNode(last);
    const QRect r = e.view->visualRect(e.view->Model().IndexOf(last));
    QVERIFY(e.view->viewport()->rect().contains(r.center()));
    QCOMPARE(e.view->indexAt(r.center()), e.view->Model().IndexOf(last));
    e.view->viewport()->repaint();
    QVERIFY(e.commands->OnCommand(ID_INSERT_PARALLEL));
    QCOMPARE(t.ChildCount(GetBodyNode(t)), static_cast<uint32_t>(kSiblings + 1));
    QCOMPARE(e.view->Rows().Total(), static_cast<uint32_t>(kSiblings + 5));
    e.view->viewport()->repaint();
    e.view.reset();
}

QTEST_MAIN(TestTreeRowsView)
#include "tst_tree_rows_view.moc"
