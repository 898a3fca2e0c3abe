// Undo and redo of the document's reversible changes at 100,000 nodes: deleting a subtree of
// 50,000 nodes, and moving it. The undo history holds the deleted subtree itself (detached in
// the tree's pool), not a copy, so each undo or redo costs one row, not the subtree.
#include <benchmark/benchmark.h>

#include <memory>

#include "model/document.h"
#include "model/document_changes.h"
#include "model/tree_ops.h"

using namespace kelvane;

namespace {

// A Body of two sequences: the first holds `half` nodes (containers of ten clips each), the
// second the rest.
struct Halves {
    CKelvaneDoc doc;
    NodeId first = kNoNode, second = kNoNode;
    explicit Halves(size_t nodes) {
        doc.OnNewDocument();
        PresentationTree& t = doc.Tree();
        const NodeId body = GetBodyNode(t);
        t.Reserve(nodes + 8);
        const size_t half = nodes / 2;
        for (NodeId* seq : {&first, &second}) {
            *seq = t.AppendChild(body, {NodeKind::Sequence, 0, "Sequence"});
            size_t made = 1;
            while (made < half) {
                const NodeId par =
                    t.AppendChild(*seq, {NodeKind::Parallel, 0, "Parallel Elements"});
                ++made;
                for (int i = 0; i < 10 && made < half; ++i, ++made)
                    t.AppendChild(par, {NodeKind::Image, 5000, "main - /media/p.gif"});
            }
        }
    }
};

void BM_UndoDeleteHalf(benchmark::State& state) {
    Halves h(static_cast<size_t>(state.range(0)));
    ChangeHistory history(h.doc);
    const size_t before = h.doc.Tree().NodeCount();
    history.Push(std::make_unique<RemoveSubtree>(h.first));
    state.counters["deleted"] = double(before - h.doc.Tree().NodeCount());
    for (auto _ : state) {
        history.Undo();
        state.PauseTiming();
        history.Redo();
        state.ResumeTiming();
    }
}

void BM_RedoDeleteHalf(benchmark::State& state) {
    Halves h(static_cast<size_t>(state.range(0)));
    ChangeHistory history(h.doc);
    history.Push(std::make_unique<RemoveSubtree>(h.first));
    for (auto _ : state) {
        state.PauseTiming();
        history.Undo();
        state.ResumeTiming();
        history.Redo();
    }
}

// The first half moves into the second sequence and back: each undo and each redo.
void BM_UndoRedoMoveHalf(benchmark::State& state) {
    Halves h(static_cast<size_t>(state.range(0)));
    ChangeHistory history(h.doc);
    history.Push(std::make_unique<MoveSubtree>(h.first, h.second, 0));
    for (auto _ : state) {
        history.Undo();
        history.Redo();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}

} // namespace

BENCHMARK(BM_UndoDeleteHalf)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoDeleteHalf)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedoMoveHalf)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
