// Moving nodes in the tree view with the mouse, and media files dropped on the tree.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDrag>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/command_controller.h"
#include "app/command_ids.h"
#include "edit/document_editor.h"
#include "model/archive.h"
#include "model/document.h"
#include "model/node_clipboard.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "support/fake_file_chooser.h"
#include "support/modal.h"
#include "support/shell_fixture.h"
#include "support/temp_settings.h"
#include "support/view_fixture.h"
#include "support/view_load.h"
#include "view/clip_path_check.h"
#include "view/kelvane_view.h"
#include "view/node_pictures.h"
#include "view/presentation_model.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// Script
//   Header: Root Layout, "main : fill"
//   Body
//     seq1: a.rt, b.gif, c.rm, d.txt
//     seq2: e.ra, anchor2 (f.swf)
//     par1: g.rp
//     anchor1: h.gif
//     j.rm
void BuildMoveSample(PresentationTree& t) {
    BuildInitialTree(t);
    t.AppendChild(GetHeaderNode(t), {NodeKind::Region, 0, "main : fill"});
    const NodeId body = GetBodyNode(t);
    const NodeId seq1 = t.AppendChild(body, {NodeKind::Sequence, 0, "seq1"});
    t.AppendChild(seq1, {NodeKind::RealText, 0x00030002, "a.rt"});
    t.AppendChild(seq1, {NodeKind::Image, 5000, "b.gif"});
    t.AppendChild(seq1, {NodeKind::RealMedia, 0, "c.rm"});
    t.AppendChild(seq1, {NodeKind::Text, 3000, "d.txt"});
    const NodeId seq2 = t.AppendChild(body, {NodeKind::Sequence, 0, "seq2"});
    t.AppendChild(seq2, {NodeKind::RealAudio, 0x00140000, "e.ra"});
    const NodeId anchor2 = t.AppendChild(seq2, {NodeKind::Anchor, 0, "anchor2"});
    t.AppendChild(anchor2, {NodeKind::Flash, 7, "f.swf"});
    const NodeId par1 = t.AppendChild(body, {NodeKind::Parallel, 0, "par1"});
    t.AppendChild(par1, {NodeKind::RealPix, 0, "g.rp"});
    const NodeId anchor1 = t.AppendChild(body, {NodeKind::Anchor, 0, "anchor1"});
    t.AppendChild(anchor1, {NodeKind::Image, 2000, "h.gif"});
    t.AppendChild(body, {NodeKind::RealMedia, 0, "j.rm"});
}

constexpr const char* kMoveSampleBody =
    "Body(seq1(a.rt b.gif c.rm d.txt) seq2(e.ra anchor2(f.swf)) par1(g.rp) anchor1(h.gif) j.rm)";

// Script; Header: Root Layout, "main : fill"; Body: seq (x.gif)
void BuildDropSample(PresentationTree& t) {
    BuildInitialTree(t);
    t.AppendChild(GetHeaderNode(t), {NodeKind::Region, 0, "main : fill"});
    const NodeId seq = t.AppendChild(GetBodyNode(t), {NodeKind::Sequence, 0, "seq"});
    t.AppendChild(seq, {NodeKind::Image, 5000, "x.gif"});
}

NodeId Find(const PresentationTree& t, const QString& label) {
    const std::string wanted = label.toStdString();
    NodeId found = kNoNode;
    if (t.Empty())
        return found;
    t.ForEachInSubtree(t.Root(), [&](NodeId n, uint32_t) {
        if (found == kNoNode && t.Label(n) == wanted)
            found = n;
    });
    return found;
}

// "label" for a leaf, "label(child child ...)" otherwise; with kinds, each entry is preceded
// by its kind number and a colon. Small trees only.
QString Outline(const PresentationTree& t, NodeId n, bool kinds = false) {
    QString s = QString::fromStdString(std::string(t.Label(n)));
    if (kinds)
        s = QString::number(static_cast<int>(t.Kind(n))) + QLatin1Char(':') + s;
    if (!t.HasChildren(n))
        return s;
    QStringList children;
    for (NodeId c = t.FirstChild(n); c != kNoNode; c = t.NextSibling(c))
        children << Outline(t, c, kinds);
    return s + QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// A subtree in pre-order, one "depth:kind:label:data" entry per node, depth counted from n.
QStringList SubtreeDump(const PresentationTree& t, NodeId n) {
    QStringList out;
    t.ForEachInSubtree(n, [&](NodeId id, uint32_t depth) {
        out << QStringLiteral("%1:%2:%3:%4")
                   .arg(depth)
                   .arg(static_cast<int>(t.Kind(id)))
                   .arg(QString::fromStdString(std::string(t.Label(id))))
                   .arg(t.Data(id));
    });
    return out;
}

// One drag of the view as the platform's drag loop carries it: the view has started it (a
// press on a node and a move with the button held); the steps send the drag's events to the
// viewport, the pointer starting inside it.
class DragSession {
  public:
    DragSession(QWidget* viewport, QDrag& drag) : viewport_(viewport), drag_(drag) {}

    // The pointer enters the viewport at p; returns whether a drop there would be taken.
    bool Enter(const QPoint& p) {
        QDragEnterEvent enter(p, Qt::MoveAction, drag_.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport_, &enter);
        return lastAnswer_ = enter.isAccepted();
    }
    // The pointer moves over the viewport to p (a point outside it: the view still hears of
    // it, as a drag that left it before its leave arrives); returns the view's answer.
    bool Move(const QPoint& p) {
        QDragMoveEvent move(p, Qt::MoveAction, drag_.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport_, &move);
        return lastAnswer_ = move.isAccepted();
    }
    // The pointer leaves the viewport.
    void Leave() {
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport_, &leave);
    }
    // The button goes up at p over the viewport; returns whether the view took the drop.
    bool Drop(const QPoint& p) {
        QDropEvent drop(QPointF(p), Qt::MoveAction, drag_.mimeData(), Qt::NoButton, {});
        QApplication::sendEvent(viewport_, &drop);
        result_ = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        return drop.isAccepted();
    }
    bool LastAnswer() const { return lastAnswer_; }
    Qt::DropAction Result() const { return result_; }

  private:
    QWidget* viewport_;
    QDrag& drag_;
    bool lastAnswer_ = false;
    Qt::DropAction result_ = Qt::IgnoreAction;
};

// What the view handed to its drag when it started.
struct StartedDrag {
    bool started = false;
    QPixmap pixmap;
    QPoint hotSpot;
    QStringList formats;
    QByteArray records; // the nodes' records
};

// Drives a CKelvaneView with real mouse and drop events on its viewport.
class ViewDriver {
  public:
    explicit ViewDriver(CKelvaneView& view) : view_(view) {
        // A drag started outside RunDrag is counted and ends at once, without a drop.
        view_.SetDragRunner([this](QDrag&) {
            ++strayDrags_;
            return Qt::IgnoreAction;
        });
    }
    ~ViewDriver() { view_.SetDragRunner({}); }

    QWidget* Viewport() const { return view_.viewport(); }
    PresentationTree& Tree() { return view_.Tree(); }
    // Drags the view started while no RunDrag was waiting for one.
    int StrayDrags() const { return strayDrags_; }

    // The middle of a node's line, scrolled into view.
    QPoint At(NodeId n) {
        const QModelIndex i = view_.Model().IndexOf(n);
        view_.scrollTo(i);
        return view_.visualRect(i).center();
    }
    QPoint At(const QString& label) {
        const NodeId n = Find(Tree(), label);
        if (n == kNoNode)
            qWarning("no node labelled %s", qPrintable(label));
        return At(n);
    }
    // A point below the last line, where no node is.
    QPoint EmptySpace() const { return QPoint(60, Viewport()->height() - 6); }

    void Press(const QPoint& p) { QTest::mousePress(Viewport(), Qt::LeftButton, {}, p); }
    // A move with the left button held (QTest's own move carries no buttons).
    void MoveHeld(const QPoint& p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(Viewport()->mapToGlobal(p)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &move);
    }
    void Release(const QPoint& p) { QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, p); }

    // Presses on the node and moves the pointer along its line, a pixel and then just past
    // the drag distance, with the button held. When the view starts its drag, steps run as
    // its drag loop; what the drag carried is returned. Without a drag the button stays down.
    StartedDrag RunDrag(const QString& label, const std::function<void(DragSession&)>& steps) {
        StartedDrag started;
        const QPoint from = At(label);
        view_.SetDragRunner([&](QDrag& drag) {
            started.started = true;
            started.pixmap = drag.pixmap();
            started.hotSpot = drag.hotSpot();
            if (const QMimeData* data = drag.mimeData()) {
                started.formats = data->formats();
                started.records = data->data(QString::fromLatin1(kNodesMimeType));
            }
            DragSession session(Viewport(), drag);
            session.Enter(from + QPoint(QApplication::startDragDistance() + 1, 0));
            steps(session);
            return session.Result();
        });
        Press(from);
        MoveHeld(from + QPoint(1, 0));
        MoveHeld(from + QPoint(QApplication::startDragDistance() + 1, 0));
        view_.SetDragRunner([this](QDrag&) {
            ++strayDrags_;
            return Qt::IgnoreAction;
        });
        return started;
    }
    // A whole drag: from the node onto the target, then on to the release point. Returns
    // whether the view took the drop; lastAnswer gets its answer to the last move.
    bool Drag(const QString& dragged, const QString& target, const QPoint& release,
              bool* lastAnswer = nullptr) {
        bool dropped = false;
        const StartedDrag started = RunDrag(dragged, [&](DragSession& s) {
            s.Move(At(target));
            s.Move(release);
            if (lastAnswer)
                *lastAnswer = s.LastAnswer();
            dropped = s.Drop(release);
        });
        if (!started.started)
            qWarning("no drag started on %s", qPrintable(dragged));
        return dropped;
    }
    bool Drag(const QString& dragged, const QString& target) {
        return Drag(dragged, target, At(target));
    }

    // Files dragged in from outside and dropped at pos: enter, move, drop. Returns whether
    // the view accepted each of the three; the files are inserted once events are processed.
    struct DropAnswers {
        bool enter, move, drop;
    };
    DropAnswers Drop(const QStringList& paths, const QPoint& pos) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &enter);
        QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &move);
        QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &drop);
        return {enter.isAccepted(), move.isAccepted(), drop.isAccepted()};
    }

    // The colour shown at the right end of a node's line (clear of its picture and label).
    QColor LineEnd(NodeId n) {
        const QRect r = view_.visualRect(view_.Model().IndexOf(n));
        return Viewport()->grab().toImage().pixelColor(r.right() - 12, r.center().y());
    }

  private:
    CKelvaneView& view_;
    int strayDrags_ = 0;
};

// The shared view fixture with a driver for its view and the tree `build` makes loaded.
struct Fixture : ViewFixture {
    std::unique_ptr<ViewDriver> driver;

    explicit Fixture(void (*build)(PresentationTree&)) {
        driver = std::make_unique<ViewDriver>(*view);
        // Loaded the way the document loads: through the load hint, everything expanded.
        PresentationTree t;
        build(t);
        LoadThroughHint(*view, t);
        doc.Regions().AddRegion(CSmilRegion("main", "fill", 0, 0, 100, 100, kNoColor, -1));
        doc.SetModifiedFlag(false);
    }
    PresentationTree& Tree() { return view->Tree(); }
    ViewDriver& D() { return *driver; }
    NodeId N(const QString& label) { return Find(Tree(), label); }
    QString Body() { return Outline(Tree(), GetBodyNode(Tree())); }
};

} // namespace

class TestDragDrop : public QObject {
    Q_OBJECT
  private slots:
    void moves_data();
    void moves();
    void movedCopyStartsCollapsed();
    void dragStateFollowsThePointer();
    void emptySpaceKeepsTheLastTarget();
    void noDragOnFixedAndLayoutNodes_data();
    void noDragOnFixedAndLayoutNodes();
    void plainClickStillSelects();
    void platformDragLoopWithoutDropChangesNothing();
    void escapeCancels_data();
    void escapeCancels();
    void releaseOutsideTheViewCancels_data();
    void releaseOutsideTheViewCancels();
    void cancelWithoutDragDoesNothing();
    void dragEndsWhenTheTreeChanges();
    void deepSubtreeMoves();
    void foreignNodeDragsAreRefused_data();
    void foreignNodeDragsAreRefused();
    void modelDropsThroughTheEditor_data();
    void modelDropsThroughTheEditor();
    void modelWithoutEditorOffersNoDrags();
    void fileDrops_data();
    void fileDrops();
    void fileDropIsAnsweredBeforeInserting();
    void separatorPathsAreRefusedOthersGoOn();
    void nonFileDropsAreRefused();
    void mainWindowRoutesDropsAndEscToTheView();
};

// --- Moving ----------------------------------------------------------------------------------

void TestDragDrop::moves_data() {
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("emptySpace"); // released below the last line instead of on target
    QTest::addColumn<QString>("body");    // empty: the tree is unchanged
    QTest::newRow("onto the next clip: order unchanged")
        << "a.rt"
        << "b.gif" << false
        << "Body(seq1(a.rt b.gif c.rm d.txt) seq2(e.ra anchor2(f.swf)) "
           "par1(g.rp) anchor1(h.gif) j.rm)";
    QTest::newRow("onto a clip two places further: just before it")
        << "a.rt"
        << "c.rm" << false
        << "Body(seq1(b.gif a.rt c.rm d.txt) seq2(e.ra anchor2(f.swf)) "
           "par1(g.rp) anchor1(h.gif) j.rm)";
    QTest::newRow("onto a clip higher up") << "d.txt"
                                           << "a.rt" << false
                                           << "Body(seq1(d.txt a.rt b.gif c.rm) seq2(e.ra "
                                              "anchor2(f.swf)) par1(g.rp) anchor1(h.gif) j.rm)";
    QTest::newRow("a Sequence with children onto a Parallel: at its end")
        << "seq2"
        << "par1" << false
        << "Body(seq1(a.rt b.gif c.rm d.txt) par1(g.rp seq2(e.ra anchor2(f.swf))) "
           "anchor1(h.gif) j.rm)";
    QTest::newRow("onto itself") << "a.rt"
                                 << "a.rt" << false << "";
    QTest::newRow("an Anchor onto a clip inside another Anchor") << "anchor2"
                                                                 << "h.gif" << false << "";
    QTest::newRow("a Sequence holding an Anchor onto a clip inside an Anchor")
        << "seq2"
        << "h.gif" << false << "";
    QTest::newRow("a clip into an Anchor, an Anchor following it")
        << "e.ra"
        << "h.gif" << false
        << "Body(seq1(a.rt b.gif c.rm d.txt) seq2(anchor2(f.swf)) par1(g.rp) "
           "anchor1(e.ra h.gif) j.rm)";
    QTest::newRow("a clip onto an Anchor") << "j.rm"
                                           << "anchor1" << false
                                           << "Body(seq1(a.rt b.gif c.rm d.txt) seq2(e.ra "
                                              "anchor2(f.swf)) par1(g.rp) anchor1(h.gif j.rm))";
    QTest::newRow("onto a Region") << "a.rt"
                                   << "main : fill" << false << "";
    QTest::newRow("onto the Root Layout") << "seq1"
                                          << "Root Layout" << false << "";
    QTest::newRow("onto the Header") << "j.rm"
                                     << "Header" << false << "";
    QTest::newRow("onto the Script") << "j.rm"
                                     << "Script" << false << "";
    QTest::newRow("onto its own child") << "seq2"
                                        << "e.ra" << false << "";
    QTest::newRow("onto its own grandchild") << "seq2"
                                             << "f.swf" << false << "";
    QTest::newRow("onto the Body") << "a.rt"
                                   << "Body" << false
                                   << "Body(seq1(b.gif c.rm d.txt) seq2(e.ra anchor2(f.swf)) "
                                      "par1(g.rp) anchor1(h.gif) j.rm a.rt)";
    QTest::newRow("Body target, released over empty space: the Body's last child")
        << "seq1"
        << "Body" << true
        << "Body(seq2(e.ra anchor2(f.swf)) par1(g.rp) anchor1(h.gif) j.rm "
           "seq1(a.rt b.gif c.rm d.txt))";
    QTest::newRow("clip target, released over empty space: its parent's last child")
        << "a.rt"
        << "b.gif" << true
        << "Body(seq1(b.gif c.rm d.txt a.rt) seq2(e.ra anchor2(f.swf)) par1(g.rp) "
           "anchor1(h.gif) j.rm)";
    QTest::newRow("refused target, released over empty space") << "a.rt"
                                                               << "Header" << true << "";
}

void TestDragDrop::moves() {
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(bool, emptySpace);
    QFETCH(QString, body);
    Fixture f(BuildMoveSample);
    QAbstractItemModelTester tester(f.view->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(f.Body(), QString::fromLatin1(kMoveSampleBody));
    const QStringList before = SubtreeDump(f.Tree(), f.N(dragged));
    const QStringList whole = DumpTree(f.Tree());
    const NodeId id = f.N(dragged);
    const QPoint release = emptySpace ? f.D().EmptySpace() : f.D().At(target);
    QVERIFY(!f.view->indexAt(f.D().EmptySpace()).isValid());

    bool lastAnswer = false;
    const bool dropped = f.D().Drag(dragged, target, release, &lastAnswer);

    QVERIFY(!f.view->Drag().dragging);
    QCOMPARE(f.view->Drag().dropTarget, kNoNode);
    // The pointer's answer over the release point and the drop itself follow the rule.
    QCOMPARE(lastAnswer, !body.isEmpty());
    QCOMPARE(dropped, !body.isEmpty());
    // The press selected the dragged node; moved or not, it stays selected under its id.
    QCOMPARE(f.N(dragged), id);
    QCOMPARE(f.view->SelectedNode(), id);
    if (body.isEmpty()) {
        QCOMPARE(DumpTree(f.Tree()), whole);
        QVERIFY(!f.doc.IsModified());
        QCOMPARE(f.editor.Stack().count(), 0);
        return;
    }
    QCOMPARE(f.Body(), body);
    // The moved nodes keep their labels, kinds and data words; no node is lost or doubled.
    QCOMPARE(SubtreeDump(f.Tree(), f.N(dragged)), before);
    QCOMPARE(DumpTree(f.Tree()).size(), whole.size());
    // A drop that leaves the node where it was changes nothing and is no undo step.
    const bool moved = DumpTree(f.Tree()) != whole;
    QCOMPARE(f.doc.IsModified(), moved);
    QCOMPARE(f.editor.Stack().count(), moved ? 1 : 0);
    if (moved) {
        // One step, undone exactly.
        f.editor.Stack().undo();
        QCOMPARE(DumpTree(f.Tree()), whole);
        QVERIFY(!f.doc.IsModified());
        f.editor.Stack().redo();
        QCOMPARE(f.Body(), body);
    }
}

void TestDragDrop::movedCopyStartsCollapsed() {
    Fixture f(BuildMoveSample);
    QVERIFY(f.view->isExpanded(f.view->Model().IndexOf(f.N("seq2"))));
    f.D().Drag("seq2", "j.rm");
    const NodeId moved = f.N("seq2");
    QCOMPARE(f.Tree().Row(moved) + 1, f.Tree().Row(f.N("j.rm")));
    QVERIFY(!f.Tree().IsExpanded(moved));
    QVERIFY(!f.view->isExpanded(f.view->Model().IndexOf(moved)));
    QVERIFY(!f.view->isExpanded(f.view->Model().IndexOf(f.N("anchor2"))));
    // The node itself moved (no copy): it keeps its id and stays the selection.
    QCOMPARE(f.view->SelectedNode(), moved);
}

void TestDragDrop::dragStateFollowsThePointer() {
    Fixture f(BuildMoveSample);
    const NodeId a = f.N("a.rt");
    const NodeId c = f.N("c.rm");
    const NodeId d = f.N("d.txt");
    const NodeId header = f.N("Header");
    const QColor plain = f.D().LineEnd(c);
    const QColor plainHeader = f.D().LineEnd(header);
    const CopiedNodes expected = CopyNodes(f.doc, a);
    const DragState& drag = f.view->Drag();

    const StartedDrag started = f.D().RunDrag("a.rt", [&](DragSession& s) {
        QVERIFY(drag.dragging);
        QCOMPARE(drag.dragged, a);
        QVERIFY(s.Move(f.D().At(c)));
        QCOMPARE(drag.dropTarget, c);
        // The target's line is highlighted in a colour of its own, not the selection's.
        const QColor lit = f.D().LineEnd(c);
        QVERIFY(lit != plain);
        QVERIFY(lit.red() > lit.blue());
        QCOMPARE(f.view->SelectedNode(), a);

        // The highlight moves with the target; only one node has it.
        QVERIFY(s.Move(f.D().At(d)));
        QCOMPARE(drag.dropTarget, d);
        QCOMPARE(f.D().LineEnd(c), plain);

        // A refused target is highlighted too; the answer tells that no drop is taken there.
        QVERIFY(!s.Move(f.D().At(header)));
        QCOMPARE(drag.dropTarget, header);
        QVERIFY(f.D().LineEnd(header) != plainHeader);
        QVERIFY(s.Move(f.D().At(d)));
        QCOMPARE(f.D().LineEnd(header), plainHeader);
        QVERIFY(s.Drop(f.D().At(d)));
        QCOMPARE(s.Result(), Qt::MoveAction);
    });
    QVERIFY(started.started);
    QCOMPARE(f.D().StrayDrags(), 0);

    // The drag image shows the node's picture and its label, the pointer at its top-left
    // corner; the view keeps it until the next drag.
    QCOMPARE(started.hotSpot, QPoint(0, 0));
    QVERIFY(started.pixmap.width() > NodePictures::kPictureWidth + 10);
    QVERIFY(started.pixmap.height() >= NodePictures::kPictureHeight);
    QCOMPARE(started.pixmap.toImage(), drag.image.toImage());
    const QImage image = started.pixmap.toImage();
    const QColor ground = image.pixelColor(image.width() - 1, 0);
    int pictureInk = 0;
    int labelInk = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            if (px == ground)
                continue;
            if (x < NodePictures::kPictureWidth)
                ++pictureInk;
            else if (px.lightness() < 128)
                ++labelInk;
        }
    QVERIFY(pictureInk > 20);
    QVERIFY(labelInk > 10);

    // The drag carries the model's data: the node's records as the clipboard holds them, and
    // which node it is.
    QVERIFY(started.formats.contains(QString::fromLatin1(kNodesMimeType)));
    QVERIFY(started.formats.contains(QString::fromLatin1(kDraggedNodeMimeType)));
    QVERIFY(!started.formats.contains(QStringLiteral("text/plain")));
    CopiedNodes carried;
    std::string error;
    QVERIFY(DecodeCopiedNodes(
        std::string_view(started.records.constData(), size_t(started.records.size())), carried,
        error));
    QCOMPARE(carried, expected);

    QVERIFY(!drag.dragging);
    QCOMPARE(drag.dropTarget, kNoNode);
    QCOMPARE(drag.dragged, kNoNode);
    QCOMPARE(f.D().LineEnd(f.N("d.txt")), plain);
    QCOMPARE(f.Body(), QStringLiteral("Body(seq1(b.gif c.rm a.rt d.txt) seq2(e.ra anchor2(f.swf)) "
                                      "par1(g.rp) anchor1(h.gif) j.rm)"));
    QCOMPARE(f.editor.Stack().count(), 1);
}

void TestDragDrop::emptySpaceKeepsTheLastTarget() {
    Fixture f(BuildMoveSample);
    const QPoint empty = f.D().EmptySpace();
    f.D().RunDrag("j.rm", [&](DragSession& s) {
        QVERIFY(s.Move(f.D().At("seq2")));
        QVERIFY(s.Move(empty));
        QCOMPARE(f.view->Drag().dropTarget, f.N("seq2"));
        // Released there, the placement rule for empty space applies: the target's parent.
        QVERIFY(s.Drop(empty));
    });
    QCOMPARE(f.Body(), QStringLiteral("Body(seq1(a.rt b.gif c.rm d.txt) seq2(e.ra anchor2(f.swf)) "
                                      "par1(g.rp) anchor1(h.gif) j.rm)"));
    // j.rm was moved to where it was: nothing changed, and no step was made.
    QVERIFY(!f.doc.IsModified());
    QCOMPARE(f.editor.Stack().count(), 0);
}

void TestDragDrop::noDragOnFixedAndLayoutNodes_data() {
    QTest::addColumn<QString>("node");
    for (const char* n : {"Script", "Header", "Root Layout", "main : fill", "Body"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestDragDrop::noDragOnFixedAndLayoutNodes() {
    QFETCH(QString, node);
    Fixture f(BuildMoveSample);
    const QStringList whole = DumpTree(f.Tree());
    QVERIFY(!(f.view->Model().flags(f.view->Model().IndexOf(f.N(node))) & Qt::ItemIsDragEnabled));
    const StartedDrag started = f.D().RunDrag(node, [](DragSession&) {});
    QVERIFY(!started.started);
    QVERIFY(!f.view->Drag().dragging);
    const QPoint onto = f.D().At("seq1");
    f.D().MoveHeld(onto);
    QVERIFY(!f.view->Drag().dragging);
    QCOMPARE(f.view->Drag().dropTarget, kNoNode);
    f.D().Release(onto);
    QCOMPARE(f.D().StrayDrags(), 0);
    QCOMPARE(DumpTree(f.Tree()), whole);
    QVERIFY(!f.doc.IsModified());
}

void TestDragDrop::plainClickStillSelects() {
    Fixture f(BuildMoveSample);
    for (const char* label : {"c.rm", "Body", "anchor1"}) {
        QTest::mouseClick(f.D().Viewport(), Qt::LeftButton, {}, f.D().At(label));
        QCOMPARE(f.view->SelectedNode(), f.N(label));
        QVERIFY(!f.view->Drag().dragging);
    }
    // A small wobble while pressed is no drag either.
    const QPoint p = f.D().At("a.rt");
    f.D().Press(p);
    f.D().MoveHeld(p + QPoint(1, 1));
    QVERIFY(!f.view->Drag().dragging);
    f.D().Release(p + QPoint(1, 1));
    QCOMPARE(f.view->SelectedNode(), f.N("a.rt"));
    QCOMPARE(f.D().StrayDrags(), 0);
    QCOMPARE(f.Body(), QString::fromLatin1(kMoveSampleBody));
}

void TestDragDrop::platformDragLoopWithoutDropChangesNothing() {
    // The drag run by QDrag::exec itself: on this platform its loop ends at once, as when the
    // button goes up where nothing takes the drop. The drag is cancelled and the QDrag goes.
    Fixture f(BuildMoveSample);
    const QStringList whole = DumpTree(f.Tree());
    f.view->SetDragRunner({});
    const QPoint from = f.D().At("a.rt");
    f.D().Press(from);
    f.D().MoveHeld(from + QPoint(1, 0));
    f.view->SelectNode(f.N("j.rm"));
    f.D().MoveHeld(from + QPoint(QApplication::startDragDistance() + 1, 0));
    QVERIFY(!f.view->Drag().dragging);
    QVERIFY(!f.view->Drag().image.isNull()); // a drag was made
    QCOMPARE(f.view->SelectedNode(), f.N("a.rt"));
    QCOMPARE(DumpTree(f.Tree()), whole);
    QVERIFY(!f.doc.IsModified());
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.view->findChild<QDrag*>());
}

void TestDragDrop::escapeCancels_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc key") << "key";     // reaching the view
    QTest::newRow("command") << "command"; // 32783
    QTest::newRow("drag loop") << "loop";  // the platform's loop ends without a drop
}

void TestDragDrop::escapeCancels() {
    QFETCH(QString, how);
    Fixture f(BuildMoveSample);
    const QStringList whole = DumpTree(f.Tree());
    const QPoint onC = f.D().At("c.rm");
    f.D().RunDrag("a.rt", [&](DragSession& s) {
        QVERIFY(s.Move(onC));
        QVERIFY(f.view->Drag().dragging);
        // Something else got selected meanwhile; the cancel selects the dragged node again.
        f.view->SelectNode(f.N("j.rm"));
        if (how == "loop")
            return;
        if (how == "key")
            QTest::keyClick(f.view.get(), Qt::Key_Escape);
        else
            QVERIFY(f.commands->OnCommand(ID_CANCEL_DRAG));
        QVERIFY(!f.view->Drag().dragging);
        QCOMPARE(f.view->Drag().dropTarget, kNoNode);
        QCOMPARE(f.view->SelectedNode(), f.N("a.rt"));
        // The button goes up afterwards: nothing moves.
        QVERIFY(!s.Move(onC));
        QVERIFY(!s.Drop(onC));
    });
    QVERIFY(!f.view->Drag().dragging);
    QCOMPARE(f.view->Drag().dropTarget, kNoNode);
    QCOMPARE(f.view->SelectedNode(), f.N("a.rt"));
    QCOMPARE(DumpTree(f.Tree()), whole);
    QVERIFY(!f.doc.IsModified());
    QCOMPARE(f.editor.Stack().count(), 0);
}

void TestDragDrop::releaseOutsideTheViewCancels_data() {
    QTest::addColumn<QPoint>("offset");    // from the viewport's corners
    QTest::addColumn<bool>("dropArrives"); // the drop still reaches the viewport, or a leave
    for (bool drop : {false, true}) {
        const char* how = drop ? "drop there" : "left";
        QTest::addRow("left, %s", how) << QPoint(-20, 0) << drop;
        QTest::addRow("above, %s", how) << QPoint(0, -20) << drop;
        QTest::addRow("right, %s", how) << QPoint(20, 0) << drop;
        QTest::addRow("below, %s", how) << QPoint(0, 20) << drop;
    }
}

void TestDragDrop::releaseOutsideTheViewCancels() {
    QFETCH(QPoint, offset);
    QFETCH(bool, dropArrives);
    Fixture f(BuildMoveSample);
    const QStringList whole = DumpTree(f.Tree());
    const QPoint onC = f.D().At("c.rm");
    const QRect r = f.D().Viewport()->rect();
    QPoint outside = onC;
    if (offset.x() < 0)
        outside.setX(offset.x());
    if (offset.x() > 0)
        outside.setX(r.right() + offset.x());
    if (offset.y() < 0)
        outside.setY(offset.y());
    if (offset.y() > 0)
        outside.setY(r.bottom() + offset.y());
    f.D().RunDrag("a.rt", [&](DragSession& s) {
        QVERIFY(s.Move(onC));
        QCOMPARE(f.view->Drag().dropTarget, f.N("c.rm"));
        f.view->SelectNode(f.N("j.rm"));
        // Past the viewport's edge no drop is taken, and the last target stays.
        QVERIFY(!s.Move(outside));
        QCOMPARE(f.view->Drag().dropTarget, f.N("c.rm"));
        if (dropArrives) {
            QVERIFY(!s.Drop(outside));
            QVERIFY(!f.view->Drag().dragging);
        } else {
            s.Leave();
        }
    });
    QVERIFY(!f.view->Drag().dragging);
    QCOMPARE(f.view->Drag().dropTarget, kNoNode);
    QCOMPARE(f.view->SelectedNode(), f.N("a.rt"));
    QCOMPARE(DumpTree(f.Tree()), whole);
    QVERIFY(!f.doc.IsModified());
    QCOMPARE(f.editor.Stack().count(), 0);
}

void TestDragDrop::cancelWithoutDragDoesNothing() {
    Fixture f(BuildMoveSample);
    f.view->SelectNode(f.N("b.gif"));
    QVERIFY(f.commands->OnCommand(ID_CANCEL_DRAG));
    QCOMPARE(f.view->SelectedNode(), f.N("b.gif"));
    QCOMPARE(f.Body(), QString::fromLatin1(kMoveSampleBody));
}

void TestDragDrop::dragEndsWhenTheTreeChanges() {
    // A node removed during a drag (here by Delete) ends the drag without a move, so that the
    // drop never acts on a node that is gone or on one that took its place.
    Fixture f(BuildMoveSample);
    const QPoint onC = f.D().At("c.rm");
    f.D().RunDrag("a.rt", [&](DragSession& s) {
        QVERIFY(s.Move(onC));
        f.view->SelectNode(f.N("a.rt"));
        f.commands->OnCommand(ID_EDIT_DELETE);
        QVERIFY(!f.view->Drag().dragging);
        f.view->SelectNode(f.N("Body"));
        f.commands->OnCommand(ID_INSERT_SEQUENCE); // may reuse the deleted node's id
        QVERIFY(!s.Move(onC));
        QVERIFY(!s.Drop(onC));
    });
    QCOMPARE(f.Body(), QStringLiteral("Body(seq1(b.gif c.rm d.txt) seq2(e.ra anchor2(f.swf)) "
                                      "par1(g.rp) anchor1(h.gif) j.rm Sequence)"));
    QCOMPARE(f.editor.Stack().count(), 2);
}

void TestDragDrop::deepSubtreeMoves() {
    // A Sequence 10,000 levels deep is moved with its whole subtree.
    constexpr int kDepth = 10000;
    Fixture f([](PresentationTree& t) {
        BuildInitialTree(t);
        const NodeId body = GetBodyNode(t);
        t.AppendChild(body, {NodeKind::RealMedia, 0, "k.rm"});
        NodeId n = t.AppendChild(body, {NodeKind::Sequence, 0, "top"});
        for (int i = 0; i < kDepth; ++i)
            n = t.AppendChild(n, {NodeKind::Sequence, 0, "Sequence"});
        t.AppendChild(n, {NodeKind::Text, 1000, "deep.txt"});
    });
    const size_t count = f.Tree().NodeCount();
    f.view->scrollToTop();
    QVERIFY(f.D().Drag("top", "k.rm"));
    QCOMPARE(f.Tree().NodeCount(), count);
    const NodeId top = f.N("top");
    QCOMPARE(f.Tree().Row(top), 0u);
    const NodeId bottom = f.N("deep.txt");
    QCOMPARE(f.Tree().Depth(bottom), uint32_t(kDepth + 3));
    QVERIFY(IsInSubtree(f.Tree(), bottom, top));
    QCOMPARE(f.Tree().Data(bottom), 1000u);
}

void TestDragDrop::foreignNodeDragsAreRefused_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("another view's drag") << "other view";
    QTest::newRow("another process's drag") << "other process";
    QTest::newRow("the clipboard's nodes") << "clipboard";
    QTest::newRow("this view's data, no drag in progress") << "stale";
}

void TestDragDrop::foreignNodeDragsAreRefused() {
    // Only this view's own drag moves nodes. Nodes dragged in from another view or another
    // editor process are refused as a whole (they travel between documents through the
    // clipboard), and so is drag data the view made but is no longer dragging.
    QFETCH(QString, source);
    Fixture f(BuildMoveSample);
    Fixture other(BuildMoveSample);
    PresentationModel& model = f.view->Model();
    std::unique_ptr<QMimeData> data;
    if (source == "other view") {
        data.reset(other.view->Model().mimeData({other.view->Model().IndexOf(other.N("a.rt"))}));
    } else if (source == "clipboard") {
        data = std::make_unique<QMimeData>();
        const std::string records = EncodeCopiedNodes(CopyNodes(f.doc, f.N("a.rt")));
        data->setData(QString::fromLatin1(kNodesMimeType),
                      QByteArray(records.data(), qsizetype(records.size())));
    } else {
        data.reset(model.mimeData({model.IndexOf(f.N("a.rt"))}));
        if (source == "other process") {
            // The same bytes, made by a process of another id.
            const QString format = QString::fromLatin1(kDraggedNodeMimeType);
            QList<QByteArray> fields = data->data(format).split(' ');
            QCOMPARE(fields.size(), 3);
            fields[0] = QByteArray::number(fields[0].toLongLong() + 1);
            data->setData(format, fields.join(' '));
        }
    }
    QVERIFY(data);
    const NodeId onto = f.N("c.rm");
    // The model takes only its own drag data.
    const bool own = source == "stale";
    QCOMPARE(model.DraggedNode(data.get()), own ? f.N("a.rt") : kNoNode);
    QCOMPARE(model.canDropMimeData(data.get(), Qt::MoveAction, -1, 0, model.IndexOf(onto)), own);

    const QStringList whole = DumpTree(f.Tree());
    const QPoint pos = f.D().At(onto);
    QDragEnterEvent enter(pos, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(f.D().Viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    QDragMoveEvent move(pos, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(f.D().Viewport(), &move);
    QVERIFY(!move.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::MoveAction | Qt::CopyAction, data.get(), Qt::NoButton, {});
    QApplication::sendEvent(f.D().Viewport(), &drop);
    QVERIFY(!drop.isAccepted());
    QCoreApplication::processEvents();
    QCOMPARE(f.view->Drag().dropTarget, kNoNode);
    QCOMPARE(DumpTree(f.Tree()), whole);
    QVERIFY(!f.doc.IsModified());
    QCOMPARE(f.editor.Stack().count(), 0);
}

void TestDragDrop::modelDropsThroughTheEditor_data() {
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("row"); // -1: on the target; 0: past the last line
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("body"); // empty: refused
    const int move = Qt::MoveAction;
    QTest::newRow("onto a clip") << "a.rt"
                                 << "c.rm" << -1 << move
                                 << "Body(seq1(b.gif a.rt c.rm d.txt) seq2(e.ra anchor2(f.swf)) "
                                    "par1(g.rp) anchor1(h.gif) j.rm)";
    QTest::newRow("onto a container") << "j.rm"
                                      << "par1" << -1 << move
                                      << "Body(seq1(a.rt b.gif c.rm d.txt) seq2(e.ra "
                                         "anchor2(f.swf)) par1(g.rp j.rm) anchor1(h.gif))";
    QTest::newRow("past the last line, a Body target") << "seq1"
                                                       << "Body" << 0 << move
                                                       << "Body(seq2(e.ra anchor2(f.swf)) "
                                                          "par1(g.rp) anchor1(h.gif) j.rm "
                                                          "seq1(a.rt b.gif c.rm d.txt))";
    QTest::newRow("past the last line, a clip target")
        << "a.rt"
        << "b.gif" << 0 << move
        << "Body(seq1(b.gif c.rm d.txt a.rt) seq2(e.ra anchor2(f.swf)) par1(g.rp) "
           "anchor1(h.gif) j.rm)";
    QTest::newRow("onto the Header") << "a.rt"
                                     << "Header" << -1 << move << "";
    QTest::newRow("an Anchor into an Anchor") << "anchor2"
                                              << "h.gif" << -1 << move << "";
    QTest::newRow("into its own subtree") << "seq2"
                                          << "f.swf" << -1 << move << "";
    QTest::newRow("a copy") << "a.rt"
                            << "c.rm" << -1 << int(Qt::CopyAction) << "";
}

void TestDragDrop::modelDropsThroughTheEditor() {
    // The model decides a drop by the moving rules and hands the move to the editor: one undo
    // step, the node keeping its id.
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(int, row);
    QFETCH(int, action);
    QFETCH(QString, body);
    Fixture f(BuildMoveSample);
    QAbstractItemModelTester tester(f.view->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    PresentationModel& model = f.view->Model();
    const NodeId id = f.N(dragged);
    const QStringList whole = DumpTree(f.Tree());
    const QModelIndex targetIndex = model.IndexOf(f.N(target));
    std::unique_ptr<QMimeData> data(model.mimeData({model.IndexOf(id)}));
    QVERIFY(data);
    QCOMPARE(model.DraggedNode(data.get()), id);
    const auto dropAction = static_cast<Qt::DropAction>(action);
    QCOMPARE(model.canDropMimeData(data.get(), dropAction, row, 0, targetIndex), !body.isEmpty());
    QCOMPARE(model.dropMimeData(data.get(), dropAction, row, 0, targetIndex), !body.isEmpty());
    if (body.isEmpty()) {
        QCOMPARE(DumpTree(f.Tree()), whole);
        QCOMPARE(f.editor.Stack().count(), 0);
        QVERIFY(!f.doc.IsModified());
        return;
    }
    QCOMPARE(f.Body(), body);
    QCOMPARE(f.N(dragged), id);
    QCOMPARE(f.editor.Stack().count(), 1);
    QVERIFY(f.doc.IsModified());
    f.editor.Stack().undo();
    QCOMPARE(DumpTree(f.Tree()), whole);
    QVERIFY(!f.doc.IsModified());
}

void TestDragDrop::modelWithoutEditorOffersNoDrags() {
    PresentationTree tree;
    BuildMoveSample(tree);
    PresentationModel model(tree);
    const QModelIndex clip = model.IndexOf(Find(tree, QStringLiteral("a.rt")));
    QVERIFY(!(model.flags(clip) & Qt::ItemIsDragEnabled));
    QVERIFY(!model.mimeData({clip}));

    // With one, containers and clips can be dragged; the Body takes drops but stays put.
    Fixture f(BuildMoveSample);
    PresentationModel& m = f.view->Model();
    for (const char* label : {"seq1", "anchor1", "a.rt", "j.rm"})
        QVERIFY2(m.flags(m.IndexOf(f.N(label))) & Qt::ItemIsDragEnabled, label);
    for (const char* label : {"Script", "Header", "Root Layout", "main : fill", "Body"}) {
        QVERIFY2(!(m.flags(m.IndexOf(f.N(label))) & Qt::ItemIsDragEnabled), label);
        QVERIFY2(!m.mimeData({m.IndexOf(f.N(label))}), label);
    }
    QVERIFY(m.flags(m.IndexOf(f.N("Body"))) & Qt::ItemIsDropEnabled);
    QVERIFY(!(m.flags(m.IndexOf(f.N("Header"))) & Qt::ItemIsDropEnabled));
}

// --- Dropping files --------------------------------------------------------------------------

void TestDragDrop::fileDrops_data() {
    QTest::addColumn<QString>("target"); // label of the node dropped on; empty: empty space
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("tree"); // outline of the whole tree with kinds; empty: unchanged
    QTest::addColumn<QString>("selected");
    const QString header = QStringLiteral("1:Header(3:Root Layout 4:main : fill)");
    auto tree = [&](const QString& headerPart, const QString& body) {
        return QStringLiteral("0:Script(%1 2:Body(%2))").arg(headerPart, body);
    };
    QTest::newRow("on a Sequence: in order")
        << "seq" << QStringList{"/m/a.rt", "/m/b.gif"}
        << tree(header, "5:seq(14:x.gif 9:/m/a.rt 14:/m/b.gif)") << "";
    QTest::newRow("on a clip: each right after it, the last inserted selected")
        << "x.gif" << QStringList{"/m/a.rt", "/m/b.gif"}
        << tree(header, "5:seq(14:x.gif 14:/m/b.gif 9:/m/a.rt)") << "/m/b.gif";
    QTest::newRow("unknown type skipped") << "Body" << QStringList{"/m/report.doc", "/m/a.rm"}
                                          << tree(header, "5:seq(14:x.gif) 11:/m/a.rm") << "";
    QTest::newRow("extension case and near misses")
        << "seq" << QStringList{"/m/a.rmj", "/m/A.RM", "/m/a.jpeg"}
        << tree(header, "5:seq(14:x.gif 11:/m/A.RM)") << "";
    QTest::newRow("every extension of the table")
        << "Body" << QStringList{"/m/a.rt",  "/m/a.rp",  "/m/a.ra",  "/m/a.rm",
                                 "/m/a.swf", "/m/a.jpg", "/m/a.gif", "/m/a.txt"}
        << tree(header, "5:seq(14:x.gif) 9:/m/a.rt 10:/m/a.rp 12:/m/a.ra 11:/m/a.rm "
                        "13:/m/a.swf 14:/m/a.jpg 14:/m/a.gif 15:/m/a.txt")
        << "";
    QTest::newRow("a dot in a folder name") << "seq" << QStringList{"/m/v1.rm/notes", "/m/b.gif"}
                                            << tree(header, "5:seq(14:x.gif 14:/m/b.gif)") << "";
    QTest::newRow("on a Region: under it")
        << "main : fill" << QStringList{"/m/c.swf"}
        << tree("1:Header(3:Root Layout 4:main : fill(13:/m/c.swf))", "5:seq(14:x.gif)") << "";
    QTest::newRow("on the Root Layout: under it")
        << "Root Layout" << QStringList{"/m/c.txt", "/m/d.rp"}
        << tree("1:Header(3:Root Layout(15:/m/c.txt 10:/m/d.rp) 4:main : fill)", "5:seq(14:x.gif)")
        << "";
    QTest::newRow("on the Header: nothing") << "Header" << QStringList{"/m/a.rt", "/m/b.gif"} << ""
                                            << "";
    QTest::newRow("on the Script: nothing") << "Script" << QStringList{"/m/a.rt"} << ""
                                            << "";
    QTest::newRow("on empty space: nothing") << "" << QStringList{"/m/a.rt"} << ""
                                             << "";
    QTest::newRow("only unknown types") << "seq" << QStringList{"/m/a.doc", "/m/README"} << ""
                                        << "";
}

void TestDragDrop::fileDrops() {
    QFETCH(QString, target);
    QFETCH(QStringList, files);
    QFETCH(QString, tree);
    QFETCH(QString, selected);
    Fixture f(BuildDropSample);
    QAbstractItemModelTester tester(f.view->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QStringList whole = DumpTree(f.Tree());
    f.view->SelectNode(f.N("Body"));
    const QPoint pos = target.isEmpty() ? f.D().EmptySpace() : f.D().At(target);
    QVERIFY(target.isEmpty() || f.view->indexAt(pos) == f.view->Model().IndexOf(f.N(target)));

    ModalGuard guard;
    const auto answers = f.D().Drop(files, pos);
    QVERIFY(answers.enter);
    QVERIFY(answers.move);
    QVERIFY(answers.drop);
    QCoreApplication::processEvents();
    QCOMPARE(guard.Count(), 0);

    if (tree.isEmpty()) {
        QCOMPARE(DumpTree(f.Tree()), whole);
        QVERIFY(!f.doc.IsModified());
        QCOMPARE(f.editor.Stack().count(), 0);
        return;
    }
    QCOMPARE(Outline(f.Tree(), f.Tree().Root(), true), tree);
    QVERIFY(f.doc.IsModified());
    QCOMPARE(f.view->SelectedNode(), selected.isEmpty() ? f.N("Body") : f.N(selected));
    // Dropped clips carry no data: no clip begin or end, no duration.
    for (const QString& file : files)
        if (const NodeId n = f.N(file); n != kNoNode)
            QCOMPARE(f.Tree().Data(n), 0u);
    // However many files it brings, a drop is one step: undo takes all of them back.
    QCOMPARE(f.editor.Stack().count(), 1);
    const QStringList dropped = DumpTree(f.Tree());
    f.editor.Stack().undo();
    QCOMPARE(DumpTree(f.Tree()), whole);
    QVERIFY(!f.doc.IsModified());
    f.editor.Stack().redo();
    QCOMPARE(DumpTree(f.Tree()), dropped);
}

void TestDragDrop::fileDropIsAnsweredBeforeInserting() {
    Fixture f(BuildDropSample);
    const QStringList whole = DumpTree(f.Tree());
    const auto answers = f.D().Drop({"/m/Intro - Part 1.rm"}, f.D().At("seq"));
    QVERIFY(answers.drop);
    // The drop has been answered; its files, and any refusal, come after.
    QCOMPARE(DumpTree(f.Tree()), whole);
    QVERIFY(!QApplication::activeModalWidget());
    ModalGuard guard;
    QCoreApplication::processEvents();
    QCOMPARE(guard.Count(), 1);
}

void TestDragDrop::separatorPathsAreRefusedOthersGoOn() {
    Fixture f(BuildDropSample);
    QStringList shown;
    QList<QMessageBox::Icon> icons;
    auto record = [&](QWidget* modal) {
        shown << MessageText(modal);
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            icons << box->icon();
    };
    std::shared_ptr<ModalAnswer> second;
    auto first = AnswerNextModal([&](QWidget* modal) {
        record(modal);
        second = AnswerNextModal([&](QWidget* next) {
            record(next);
            ClickButton(next, QDialogButtonBox::Ok);
        });
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    f.D().Drop({"/m/a.rt", "/m/Intro - Part 1.rm", "/m/b.gif", "/m/My - Shows/c.txt"},
               f.D().At("seq"));
    QCoreApplication::processEvents();
    QVERIFY(WaitAnswered(first));
    QVERIFY(second && WaitAnswered(second));
    QCOMPARE(shown, (QStringList{ClipSeparatorRefusal(QStringLiteral("/m/Intro - Part 1.rm")),
                                 ClipSeparatorRefusal(QStringLiteral("/m/My - Shows/c.txt"))}));
    QCOMPARE(icons, (QList<QMessageBox::Icon>{QMessageBox::Critical, QMessageBox::Critical}));
    QCOMPARE(Outline(f.Tree(), f.N("seq")), QStringLiteral("seq(x.gif /m/a.rt /m/b.gif)"));
    QVERIFY(f.doc.IsModified());

    // The local base is not taken off a dropped path: a separator inside it still counts.
    f.doc.SetBaseAddressesRaw("/m/My - Shows/", "");
    ModalGuard guard;
    f.D().Drop({"/m/My - Shows/d.txt"}, f.D().At("seq"));
    QCoreApplication::processEvents();
    QCOMPARE(guard.Count(), 1);
    QCOMPARE(f.N("/m/My - Shows/d.txt"), kNoNode);
    QCOMPARE(f.N("d.txt"), kNoNode);
}

void TestDragDrop::nonFileDropsAreRefused() {
    Fixture f(BuildDropSample);
    QMimeData data;
    data.setText(QStringLiteral("/m/a.rt"));
    data.setUrls({QUrl(QStringLiteral("http://example.invalid/a.rt"))});
    const QPoint pos = f.D().At("seq");
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.D().Viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.D().Viewport(), &drop);
    QVERIFY(!drop.isAccepted());
    QCoreApplication::processEvents();
    QCOMPARE(Outline(f.Tree(), f.N("seq")), QStringLiteral("seq(x.gif)"));
}

// --- In the main window ----------------------------------------------------------------------

void TestDragDrop::mainWindowRoutesDropsAndEscToTheView() {
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    CKelvaneView& view = frame.View();
    ViewDriver d(view);
    // The viewport is a drop site of its own, so Qt hands drops on the tree to the view
    // rather than to the frame.
    QVERIFY(d.Viewport()->acceptDrops());
    QVERIFY(!frame.IsFrameDropPoint(d.Viewport()->mapTo(&frame, d.At("Body"))));

    const auto answers = d.Drop({"/m/a.rt", "/m/b.gif"}, d.At("Body"));
    QVERIFY(answers.drop);
    QCoreApplication::processEvents();
    QCOMPARE(Outline(view.Tree(), GetBodyNode(view.Tree())),
             QStringLiteral("Body(/m/a.rt /m/b.gif)"));
    QVERIFY(frame.isWindowModified());

    // Command 32783 (the window's Esc shortcut) reaches the view through the frame, and so
    // does the Esc key itself.
    frame.activateWindow();
    view.setFocus();
    for (bool key : {false, true}) {
        const StartedDrag started = d.RunDrag("/m/a.rt", [&](DragSession& s) {
            QVERIFY(s.Move(d.At("/m/b.gif")));
            QVERIFY(view.Drag().dragging);
            view.SelectNode(Find(view.Tree(), QStringLiteral("Body")));
            if (key)
                QTest::keyClick(&view, Qt::Key_Escape);
            else
                frame.OnCommand(ID_CANCEL_DRAG);
            QVERIFY(!view.Drag().dragging);
            QCOMPARE(view.SelectedNode(), Find(view.Tree(), QStringLiteral("/m/a.rt")));
            QVERIFY(!s.Drop(d.At("/m/b.gif")));
        });
        QVERIFY(started.started);
        QCOMPARE(Outline(view.Tree(), GetBodyNode(view.Tree())),
                 QStringLiteral("Body(/m/a.rt /m/b.gif)"));
    }
}

QTEST_MAIN(TestDragDrop)
#include "tst_drag_drop.moc"
