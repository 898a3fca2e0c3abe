// The layout canvas over many regions (offscreen): a whole frame painted at Fit and at 100 %,
// one step of a drag (the pointer moves, the region follows, the canvas repaints), and a
// region changed elsewhere followed by the canvas.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "bench_report.h"
#include "model/document.h"
#include "view/layout_canvas.h"
#include "view/layout_scene.h"

using namespace kelvane;
using namespace kelvane::bench;

namespace {

const std::vector<int64_t> kSizes = {100, 1000, 10000};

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

void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// n regions over a 1024 x 768 player: a grid of overlapping boxes, most with a colour, some
// without, z-indexes from -1 to 10, names long enough to be elided in the small ones.
void FillDocument(CKelvaneDoc& doc, int64_t n) {
    doc.SetPlayer(PlayerAttributes{768, 1024, 0x00202020});
    const int64_t columns = 40;
    const int64_t rows = (n + columns - 1) / columns;
    const uint32_t w = 1024 / columns, h = std::max<uint32_t>(2, uint32_t(768 / rows));
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t left = uint32_t(i % columns) * w;
        const uint32_t top = uint32_t(i / columns) * h;
        const ColorValue color = i % 7 == 0 ? kNoColor : ColorValue(i * 2654435761u) & 0xFFFFFF;
        doc.Regions().AddRegion(CSmilRegion("region-" + std::to_string(i), i % 3 ? "" : "fill",
                                            left, top, w + w / 2, h + h / 2, color,
                                            int32_t(i % 12) - 1));
    }
}

struct Canvas {
    CKelvaneDoc doc;
    std::unique_ptr<LayoutScene> scene;
    std::unique_ptr<LayoutView> view;
    PaintCounter paints;
    int64_t regions = -1;

    void Ensure(int64_t n) {
        if (regions == n)
            return;
        view.reset();
        scene.reset();
        doc.Regions().RemoveAllRegions();
        FillDocument(doc, n);
        scene = std::make_unique<LayoutScene>(doc);
        view = std::make_unique<LayoutView>(*scene);
        view->viewport()->installEventFilter(&paints);
        view->SetEditable(true);
        view->resize(1000, 750);
        view->show();
        Settle();
        view->ZoomToFit();
        Settle();
        regions = n;
    }
    QPoint At(QPointF scenePos) const { return view->mapFromScene(scenePos); }
    void Send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(pos), view->viewport()->mapToGlobal(QPointF(pos)), button,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
};

std::unique_ptr<Canvas> g_canvas;

Canvas& GetCanvas(int64_t n) {
    if (!g_canvas)
        g_canvas = std::make_unique<Canvas>();
    g_canvas->Ensure(n);
    return *g_canvas;
}

void CountPaints(benchmark::State& state, Canvas& c, int before) {
    state.counters["regions"] = double(c.scene->RegionCount());
    state.counters["paints"] =
        benchmark::Counter(double(c.paints.paints - before), benchmark::Counter::kAvgIterations);
}

// A whole frame: every region's box, outline and label painted into the viewport.
void RunFrame(benchmark::State& state, bool fit) {
    Canvas& c = GetCanvas(state.range(0));
    if (fit)
        c.view->ZoomToFit();
    else
        c.view->ZoomToActualSize();
    Settle();
    const int before = c.paints.paints;
    for (auto _ : state)
        c.view->viewport()->repaint();
    CountPaints(state, c, before);
    c.view->ZoomToFit();
}

void BM_LayoutFrameFit(benchmark::State& state) {
    RunFrame(state, true);
}
void BM_LayoutFrame100(benchmark::State& state) {
    RunFrame(state, false);
}

// One step of dragging a region in the middle: the pointer moves by a pixel, the region's
// item takes the new geometry and the canvas repaints what changed.
void BM_LayoutDragStep(benchmark::State& state) {
    Canvas& c = GetCanvas(state.range(0));
    const size_t middle = c.scene->RegionCount() / 2;
    const QPointF centre = c.scene->Item(middle)->BoxRect().center();
    const QPoint press = c.At(centre);
    c.Send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    QPoint pos = press + QPoint(12, 8); // past the drag distance
    c.Send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
    Settle();
    if (!c.view->Dragging()) {
        state.SkipWithError("the drag did not start");
        return;
    }
    const int before = c.paints.paints;
    int step = 0;
    for (auto _ : state) {
        // Back and forth, so that the region never reaches an edge and every step moves it.
        pos += (++step % 2) ? QPoint(3, 2) : QPoint(-3, -2);
        c.Send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
        Settle();
    }
    CountPaints(state, c, before);
    c.view->CancelDrag();
    c.Send(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    Settle();
}

// A region changed elsewhere (a dialog, undo): the notice updates its item alone and the
// canvas repaints.
void BM_LayoutFollowChange(benchmark::State& state) {
    Canvas& c = GetCanvas(state.range(0));
    const size_t middle = c.scene->RegionCount() / 2;
    const int before = c.paints.paints;
    int step = 0;
    for (auto _ : state) {
        CSmilRegion r = c.doc.Regions().At(middle);
        r.left += (++step % 2) ? 3 : -3;
        c.doc.ReplaceRegionAt(middle, r);
        c.scene->RegionChanged(middle);
        Settle();
    }
    CountPaints(state, c, before);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : kSizes)
        b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LayoutFrameFit)->Apply(Sizes);
BENCHMARK(BM_LayoutFrame100)->Apply(Sizes);
BENCHMARK(BM_LayoutDragStep)->Apply(Sizes);
BENCHMARK(BM_LayoutFollowChange)->Apply(Sizes);

void PrintSummary(const SummaryReporter& r, std::ostream& os) {
    os << "Summary (wall-clock medians where repetitions ran)\n\n";
    PrintGrowthTable(r, os,
                     {{"BM_LayoutFrameFit", "frame at Fit"},
                      {"BM_LayoutFrame100", "frame at 100 %"},
                      {"BM_LayoutDragStep", "drag step"},
                      {"BM_LayoutFollowChange", "follow a change"}},
                     kSizes);
    constexpr int64_t kTarget = 1000;
    PrintTargets(os, "Targets (1,000 regions, one frame each)",
                 {{"frame at Fit", r.Seconds("BM_LayoutFrameFit", kTarget), 0.016},
                  {"frame at 100 %", r.Seconds("BM_LayoutFrame100", kTarget), 0.016},
                  {"drag step", r.Seconds("BM_LayoutDragStep", kTarget), 0.016},
                  {"follow a change", r.Seconds("BM_LayoutFollowChange", kTarget), 0.016}});
}

} // namespace

int main(int argc, char** argv) {
    if (!ReadBenchmarkFlags(argc, argv))
        return 1;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RunWithSummary(PrintSummary);
    g_canvas.reset();
    benchmark::Shutdown();
    return 0;
}
