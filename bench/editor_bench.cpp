// The editor over generated presentations: opening a document until the tree is shown,
// Expand All, and inserting and deleting a node through the view's commands, each until the
// view has laid out and painted again. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QUndoStack>
#include <cstdio>
#include <iomanip>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/command_controller.h"
#include "app/command_ids.h"
#include "bench_files.h"
#include "bench_report.h"
#include "bench_steps.h"
#include "edit/document_editor.h"
#include "model/document.h"
#include "model/labels.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "presentation_generator.h"
#include "settings/settings_store.h"
#include "view/file_chooser.h"
#include "view/kelvane_view.h"
#include "view/presentation_model.h"

using namespace kelvane;
using namespace kelvane::bench;

namespace {

const std::vector<int64_t> kSizes = {1000, 10000, 100000};

// Answers every file chooser with the same video file.
class FixedChooser : public FileChooser {
  public:
    FileChooserResult Run(QWidget*, const FileChooserRequest&) override {
        return {true, QStringLiteral("/home/ann/media/video/inserted-clip.rm"), 1};
    }
};

// Counts the paint events of a widget, to tell that a step really ended with a repaint.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Lets the view finish what a step started: its delayed layout and the repaint.
void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The document files, one per size, written once.
const std::string& DocumentFile(int64_t nodes) {
    static std::map<int64_t, std::string> files;
    std::string& path = files[nodes];
    if (path.empty()) {
        CKelvaneDoc doc;
        PresentationTree& tree = doc.Tree();
        GeneratePresentation(doc, tree, static_cast<size_t>(nodes));
        const std::string p = BenchFolder() + "/editor-" + std::to_string(nodes) + ".sms";
        if (!doc.OnSaveDocument(p))
            throw std::runtime_error("cannot save " + p);
        path = p;
    }
    return path;
}

// A presentation of one chain of Sequences `levels` deep with a clip at the bottom, or of
// that many clips side by side in the Body, written once.
const std::string& ShapeFile(bool deep, int64_t count) {
    static std::map<std::pair<bool, int64_t>, std::string> files;
    std::string& path = files[{deep, count}];
    if (path.empty()) {
        CKelvaneDoc doc;
        PresentationTree& tree = doc.Tree();
        BuildInitialTree(tree);
        NodeId n = GetBodyNode(tree);
        for (int64_t i = 0; i < count; ++i) {
            const NodeId added =
                deep ? tree.AppendChild(n, {NodeKind::Sequence, 0, "Sequence"})
                     : tree.AppendChild(n, {NodeKind::Image, 5000, "main - media/a.jpg"});
            if (deep)
                n = added;
        }
        if (deep)
            tree.AppendChild(n, {NodeKind::Text, 5000, "main - media/deep.txt"});
        const std::string p = BenchFolder() + (deep ? "/editor-deep-" : "/editor-wide-") +
                              std::to_string(count) + ".sms";
        if (!doc.OnSaveDocument(p))
            throw std::runtime_error("cannot save " + p);
        path = p;
    }
    return path;
}

// The editor's document and view, as the main window holds them.
struct Editor {
    std::unique_ptr<QtSettingsStore> store;
    FixedChooser chooser;
    CKelvaneDoc doc;
    DocumentEditor editor{doc};
    std::unique_ptr<CKelvaneView> view;
    std::unique_ptr<CommandController> commands;
    PaintCounter paints;
    int64_t loaded = 0;

    Editor() {
        store = std::make_unique<QtSettingsStore>(
            QString::fromStdString(BenchFolder() + "/settings.ini"));
        view = std::make_unique<CKelvaneView>(editor, *store, chooser);
        commands = std::make_unique<CommandController>(editor, *view, *store);
        view->viewport()->installEventFilter(&paints);
        view->resize(800, 600);
        view->show();
        Settle();
    }
    ~Editor() { view->viewport()->removeEventFilter(&paints); }

    bool Open(int64_t nodes) {
        const bool ok = doc.OnOpenDocument(DocumentFile(nodes));
        Settle();
        loaded = ok ? nodes : 0;
        return ok;
    }
    bool OpenPath(const std::string& path) {
        const bool ok = doc.OnOpenDocument(path);
        Settle();
        loaded = 0;
        return ok;
    }
    void EnsureLoaded(int64_t nodes) {
        if (loaded != nodes && !Open(nodes))
            throw std::runtime_error("cannot open the document");
    }
    PresentationTree& Tree() { return view->Tree(); }

    // A clip about halfway down the tree, selected and scrolled to as the user would.
    NodeId PickMiddleClip() {
        PresentationTree& t = Tree();
        const size_t half = t.NodeCount() / 2;
        size_t seen = 0;
        NodeId pick = kNoNode;
        t.ForEachInSubtree(t.Root(), [&](NodeId n, uint32_t) {
            if (pick == kNoNode && ++seen >= half && IsClip(t.Kind(n)))
                pick = n;
        });
        return pick;
    }
    void Select(NodeId n) {
        view->SelectNode(n);
        Settle();
    }
};

// Made on first use and ended before the application object.
std::unique_ptr<Editor> g_editor;

Editor& GetEditor() {
    if (!g_editor)
        g_editor = std::make_unique<Editor>();
    return *g_editor;
}

void Count(benchmark::State& state, Editor& e, int paintsBefore) {
    state.counters["nodes"] = static_cast<double>(e.Tree().NodeCount());
    state.counters["paints"] = benchmark::Counter(
        static_cast<double>(e.paints.paints - paintsBefore), benchmark::Counter::kAvgIterations);
}

// File Open of a saved document: the document reads the file, the view rebuilds the tree
// from the load hint, expands every node, lays the rows out and paints.
void BM_OpenDocument(benchmark::State& state) {
    Editor& e = GetEditor();
    DocumentFile(state.range(0));
    const int before = e.paints.paints;
    for (auto _ : state) {
        if (!e.Open(state.range(0))) {
            state.SkipWithError("open failed");
            break;
        }
    }
    Count(state, e, before);
}

// File Open of a presentation nested that many levels deep, or with that many clips side by
// side, until it is painted: the view shows its first screen without laying out the rest.
void RunOpenShape(benchmark::State& state, bool deep) {
    Editor& e = GetEditor();
    const std::string& path = ShapeFile(deep, state.range(0));
    const int before = e.paints.paints;
    for (auto _ : state) {
        if (!e.OpenPath(path)) {
            state.SkipWithError("open failed");
            break;
        }
    }
    Count(state, e, before);
}
// A whole session over such a presentation: open it, go to the last row, insert a sequence
// there, collapse everything, Expand All, delete the Body's first child (the whole chain, or
// one clip) and close the document (File New).
void RunSessionShape(benchmark::State& state, bool deep) {
    Editor& e = GetEditor();
    const std::string& path = ShapeFile(deep, state.range(0));
    for (auto _ : state) {
        if (!e.OpenPath(path)) {
            state.SkipWithError("open failed");
            break;
        }
        PresentationTree& t = e.Tree();
        NodeId last = t.Root();
        while (t.HasChildren(last))
            last = t.LastChild(last);
        e.Select(last);
        e.commands->OnCommand(ID_INSERT_SEQUENCE);
        Settle();
        const NodeId added = t.NextSibling(last);
        e.view->collapseAll();
        Settle();
        e.commands->OnCommand(ID_VIEW_EXPAND_ALL);
        Settle();
        const NodeId first = t.FirstChild(GetBodyNode(t));
        e.Select(first);
        e.commands->OnCommand(ID_EDIT_DELETE);
        Settle();
        if (added == kNoNode || t.IsValid(first) || (!deep && !t.IsValid(added))) {
            state.SkipWithError("the session's edits did not happen");
            break;
        }
        e.doc.SetModifiedFlag(false);
        e.doc.OnNewDocument();
        Settle();
    }
    state.counters["nodes"] = static_cast<double>(state.range(0));
}
void BM_DeepSession(benchmark::State& state) {
    RunSessionShape(state, true);
}
void BM_WideSession(benchmark::State& state) {
    RunSessionShape(state, false);
}

void BM_OpenDeepDocument(benchmark::State& state) {
    RunOpenShape(state, true);
}
void BM_OpenWideDocument(benchmark::State& state) {
    RunOpenShape(state, false);
}

// Expand All after everything was collapsed.
void BM_ExpandAll(benchmark::State& state) {
    Editor& e = GetEditor();
    e.EnsureLoaded(state.range(0));
    const int before = e.paints.paints;
    for (auto _ : state) {
        state.PauseTiming();
        e.view->collapseAll();
        Settle();
        state.ResumeTiming();
        e.commands->OnCommand(ID_VIEW_EXPAND_ALL);
        Settle();
    }
    Count(state, e, before);
}

// An Insert command with a clip in the middle of the tree selected: the new node goes right
// after the clip. It is taken out again, untimed, between the runs.
void RunInsert(benchmark::State& state, int command, NodeKind kind, const char* failure) {
    Editor& e = GetEditor();
    e.EnsureLoaded(state.range(0));
    const NodeId target = e.PickMiddleClip();
    e.Select(target);
    const int before = e.paints.paints;
    for (auto _ : state) {
        e.commands->OnCommand(command);
        Settle();
        state.PauseTiming();
        const NodeId added = e.Tree().NextSibling(target);
        if (added == kNoNode || e.Tree().Kind(added) != kind) {
            state.SkipWithError(failure);
            break;
        }
        e.Tree().Remove(added);
        e.Select(target);
        state.ResumeTiming();
    }
    Count(state, e, before);
}

// Insert > Sequence.
void BM_InsertSequence(benchmark::State& state) {
    RunInsert(state, ID_INSERT_SEQUENCE, NodeKind::Sequence, "the sequence was not inserted");
}

// Insert > Video: the chooser answers at once, and the new clip becomes selected.
void BM_InsertClip(benchmark::State& state) {
    RunInsert(state, ID_INSERT_VIDEO, NodeKind::RealMedia, "the clip was not inserted");
}

// Edit > Delete on a clip in the middle of the tree; it is put back between the runs.
void BM_DeleteNode(benchmark::State& state) {
    Editor& e = GetEditor();
    e.EnsureLoaded(state.range(0));
    NodeId target = e.PickMiddleClip();
    e.Select(target);
    const int before = e.paints.paints;
    for (auto _ : state) {
        state.PauseTiming();
        PresentationTree& t = e.Tree();
        const NodeId parent = t.Parent(target);
        const uint32_t row = t.Row(target);
        const PresentationNode saved = t.Node(target);
        const size_t count = t.NodeCount();
        state.ResumeTiming();
        e.commands->OnCommand(ID_EDIT_DELETE);
        Settle();
        state.PauseTiming();
        if (t.NodeCount() != count - 1) {
            state.SkipWithError("the node was not deleted");
            break;
        }
        target = t.InsertAt(parent, row, saved);
        e.Select(target);
        state.ResumeTiming();
    }
    Count(state, e, before);
}

// Undo and redo of Edit > Delete on a clip in the middle of the tree, on the document's undo
// stack: the clip comes back whole (one insert notice) and goes again, and the view follows
// through the tree's observers. The other half of each pair runs untimed.
void RunUndoRedo(benchmark::State& state, bool redo) {
    Editor& e = GetEditor();
    e.EnsureLoaded(state.range(0));
    const NodeId target = e.PickMiddleClip();
    e.Select(target);
    QUndoStack& stack = e.editor.Stack();
    const size_t count = e.Tree().NodeCount();
    e.commands->OnCommand(ID_EDIT_DELETE);
    Settle();
    if (e.Tree().IsValid(target) || !stack.canUndo()) {
        state.SkipWithError("the clip was not deleted");
        return;
    }
    const int before = e.paints.paints;
    for (auto _ : state) {
        if (redo) {
            state.PauseTiming();
            stack.undo();
            Settle();
            state.ResumeTiming();
            stack.redo();
            Settle();
        } else {
            stack.undo();
            Settle();
            state.PauseTiming();
            const bool back = e.Tree().IsValid(target) && e.Tree().NodeCount() == count;
            stack.redo();
            Settle();
            state.ResumeTiming();
            if (!back) {
                state.SkipWithError("the clip did not come back");
                break;
            }
        }
    }
    Count(state, e, before);
    // The tree as loaded again, for the benchmarks that follow.
    stack.undo();
    Settle();
}
void BM_UndoDelete(benchmark::State& state) {
    RunUndoRedo(state, false);
}
void BM_RedoDelete(benchmark::State& state) {
    RunUndoRedo(state, true);
}

// Moving a clip with the mouse: pressed on a clip in the middle of the tree, dragged onto a
// clip of another container a few lines away and released there, which the model turns into a
// move to right before that clip. The press, the start of the drag and its moves are set up
// untimed (the drag's events are sent as the platform's drag loop sends them); the drop and
// what follows it are timed. Runs alternate between two targets in different containers, so
// every run moves the clip to another parent.
struct MoveTargets {
    NodeId first = kNoNode, second = kNoNode;
};

MoveTargets PickMoveTargets(const PresentationTree& t, NodeId dragged) {
    // Among the ten lines after the dragged clip (every node is expanded, so they are the
    // next nodes in pre-order; with the clip in the middle of the view they are all shown): a clip
    // of another container, and one of a third, or of the dragged clip's own container when there
    // is no third.
    MoveTargets m;
    int lines = -1;
    NodeId sameParent = kNoNode;
    t.ForEachInSubtree(t.Root(), [&](NodeId n, uint32_t) {
        if (n == dragged)
            lines = 0;
        if (lines < 0 || n == dragged || ++lines > 10 || !IsClip(t.Kind(n)))
            return;
        const NodeId p = t.Parent(n);
        if (p == t.Parent(dragged)) {
            if (sameParent == kNoNode)
                sameParent = n;
        } else if (m.first == kNoNode) {
            m.first = n;
        } else if (m.second == kNoNode && p != t.Parent(m.first)) {
            m.second = n;
        }
    });
    if (m.second == kNoNode)
        m.second = sameParent;
    return m;
}

void BM_MoveNode(benchmark::State& state) {
    Editor& e = GetEditor();
    // The document as saved: each call of this function starts from the same tree.
    if (!e.Open(state.range(0))) {
        state.SkipWithError("open failed");
        return;
    }
    PresentationTree& t = e.Tree();
    NodeId dragged = e.PickMiddleClip();
    const MoveTargets targets = PickMoveTargets(t, dragged);
    if (targets.second == kNoNode) {
        state.SkipWithError("no clips to move onto");
        return;
    }
    QWidget* viewport = e.view->viewport();
    auto at = [&](NodeId n) { return e.view->visualRect(e.view->Model().IndexOf(n)).center(); };
    auto moveHeld = [&](const QPoint& p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(viewport->mapToGlobal(p)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    const size_t count = t.NodeCount();
    const int before = e.paints.paints;
    bool toFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        const NodeId target = toFirst ? targets.first : targets.second;
        toFirst = !toFirst;
        e.view->scrollTo(e.view->Model().IndexOf(dragged), QAbstractItemView::PositionAtCenter);
        Settle();
        const QPoint from = at(dragged);
        const QPoint onto = at(target);
        const std::string label(t.Label(dragged));
        bool dropped = false;
        bool overTarget = false;
        e.view->SetDragRunner([&](QDrag& drag) {
            QDragEnterEvent enter(from, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &enter);
            QDragMoveEvent move(onto, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &move);
            Settle();
            overTarget =
                move.isAccepted() && e.view->Drag().dragging && viewport->rect().contains(onto);
            if (!overTarget)
                return Qt::IgnoreAction;
            QDropEvent drop(QPointF(onto), Qt::MoveAction, drag.mimeData(), Qt::NoButton, {});
            state.ResumeTiming();
            QApplication::sendEvent(viewport, &drop);
            Settle();
            state.PauseTiming();
            dropped = drop.isAccepted();
            return dropped ? Qt::MoveAction : Qt::IgnoreAction;
        });
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        moveHeld(from + QPoint(1, 0));
        moveHeld(from + QPoint(QApplication::startDragDistance() + 1, 0));
        e.view->SetDragRunner({});
        if (!overTarget) {
            state.SkipWithError("the drag did not start over a visible target");
            break;
        }
        const NodeId moved = t.PrevSibling(target);
        if (!dropped || t.NodeCount() != count || moved == kNoNode || t.Label(moved) != label) {
            state.SkipWithError("the clip was not moved");
            break;
        }
        dragged = moved;
        state.ResumeTiming();
    }
    Count(state, e, before);
}

// What every insert and delete ends with, apart: the view's layout (its scroll ranges, from
// the shown-row counts and the rows on screen), and a repaint of the viewport.
void BM_Relayout(benchmark::State& state) {
    Editor& e = GetEditor();
    e.EnsureLoaded(state.range(0));
    for (auto _ : state)
        e.view->doItemsLayout();
    Count(state, e, e.paints.paints);
}

void BM_Repaint(benchmark::State& state) {
    Editor& e = GetEditor();
    e.EnsureLoaded(state.range(0));
    const int before = e.paints.paints;
    for (auto _ : state)
        e.view->viewport()->repaint();
    Count(state, e, before);
}

// The model's lookups for a node among 100,000 siblings: its index, its parent's index and
// the index of a row. Each takes the same time wherever the node stands in the list.
struct FlatTree {
    PresentationTree tree;
    std::vector<NodeId> clips;
    std::unique_ptr<PresentationModel> model;

    FlatTree() {
        BuildInitialTree(tree);
        const NodeId body = GetBodyNode(tree);
        for (int i = 0; i < 100000; ++i)
            clips.push_back(tree.AppendChild(body, {NodeKind::Image, 5000, "main - media/a.jpg"}));
        model = std::make_unique<PresentationModel>(tree);
    }
};
std::unique_ptr<FlatTree> g_flat;

void BM_ModelLookupAmongSiblings(benchmark::State& state) {
    if (!g_flat)
        g_flat = std::make_unique<FlatTree>();
    PresentationModel& model = *g_flat->model;
    const NodeId node = g_flat->clips[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        const QModelIndex i = model.IndexOf(node);
        const QModelIndex p = model.parent(i);
        const QModelIndex again = model.index(i.row(), 0, p);
        benchmark::DoNotOptimize(again.internalId());
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    ApplySizes(b, kSizes);
}

BENCHMARK(BM_OpenDocument)->Apply(Sizes);
BENCHMARK(BM_ExpandAll)->Apply(Sizes);
BENCHMARK(BM_InsertSequence)->Apply(Sizes);
BENCHMARK(BM_InsertClip)->Apply(Sizes);
BENCHMARK(BM_DeleteNode)->Apply(Sizes);
BENCHMARK(BM_MoveNode)->Apply(Sizes);
BENCHMARK(BM_UndoDelete)->Apply(Sizes);
BENCHMARK(BM_RedoDelete)->Apply(Sizes);
BENCHMARK(BM_Relayout)->Apply(Sizes);
BENCHMARK(BM_Repaint)->Apply(Sizes);
BENCHMARK(BM_OpenDeepDocument)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenWideDocument)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DeepSession)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WideSession)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ModelLookupAmongSiblings)
    ->Arg(0)
    ->Arg(50000)
    ->Arg(99999)
    ->Unit(benchmark::kNanosecond);

void PrintSummary(const SummaryReporter& r, std::ostream& os) {
    os << "Summary (wall-clock medians where repetitions ran)\n\n";
    PrintGrowthTable(r, os,
                     {{"BM_OpenDocument", "open and show"},
                      {"BM_ExpandAll", "Expand All"},
                      {"BM_InsertSequence", "insert a sequence"},
                      {"BM_InsertClip", "insert a clip"},
                      {"BM_DeleteNode", "delete a clip"},
                      {"BM_MoveNode", "move a clip"},
                      {"BM_UndoDelete", "undo a delete"},
                      {"BM_RedoDelete", "redo a delete"},
                      {"BM_Relayout", "  lay out"},
                      {"BM_Repaint", "  repaint"}},
                     kSizes);
    os << "\nModel lookups for a node among 100,000 siblings (index, parent, row): at row 0 "
       << FormatSeconds(r.Seconds("BM_ModelLookupAmongSiblings", 0)) << ", row 50,000 "
       << FormatSeconds(r.Seconds("BM_ModelLookupAmongSiblings", 50000)) << ", row 99,999 "
       << FormatSeconds(r.Seconds("BM_ModelLookupAmongSiblings", 99999)) << "\n";
    os << "\nOpen and show a presentation 100,000 / 1,000,000 levels deep: "
       << FormatSeconds(r.Seconds("BM_OpenDeepDocument", 100000)) << " / "
       << FormatSeconds(r.Seconds("BM_OpenDeepDocument", 1000000))
       << "; with 100,000 / 1,000,000 clips side by side: "
       << FormatSeconds(r.Seconds("BM_OpenWideDocument", 100000)) << " / "
       << FormatSeconds(r.Seconds("BM_OpenWideDocument", 1000000)) << "\n";
    os << "A session at 1,000,000 nodes (open, insert at the bottom, collapse, Expand All, "
          "delete, close): "
       << FormatSeconds(r.Seconds("BM_DeepSession", 1000000)) << " deep, "
       << FormatSeconds(r.Seconds("BM_WideSession", 1000000)) << " wide\n";
    constexpr int64_t kLarge = 100000;
    PrintTargets(os, "Targets (100,000 nodes)",
                 {{"open and show", r.Seconds("BM_OpenDocument", kLarge), 0.050},
                  {"Expand All", r.Seconds("BM_ExpandAll", kLarge), 0.050},
                  {"insert a sequence", r.Seconds("BM_InsertSequence", kLarge), 0.003},
                  {"insert a clip", r.Seconds("BM_InsertClip", kLarge), 0.003},
                  {"delete a clip", r.Seconds("BM_DeleteNode", kLarge), 0.003},
                  {"move a clip", r.Seconds("BM_MoveNode", kLarge), 0.003},
                  {"undo a delete", r.Seconds("BM_UndoDelete", kLarge), 0.003},
                  {"redo a delete", r.Seconds("BM_RedoDelete", kLarge), 0.003}});
}

} // namespace

int main(int argc, char** argv) {
    if (!ReadBenchmarkFlags(argc, argv))
        return 1;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RunWithSummary(PrintSummary);
    g_editor.reset();
    g_flat.reset();
    benchmark::Shutdown();
    return 0;
}
