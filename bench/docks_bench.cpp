// The Problems and Timeline docks over presentations of 1,000 to 100,000 nodes (offscreen):
// how long after an edit both show the edited presentation, their wait for the edits of the
// moment included.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_report.h"
#include "edit/document_editor.h"
#include "model/document.h"
#include "model/tree_ops.h"
#include "presentation_generator.h"
#include "settings/settings_store.h"
#include "view/file_chooser.h"
#include "view/kelvane_view.h"
#include "view/problems_dock.h"
#include "view/timeline_dock.h"

using namespace kelvane;
using namespace kelvane::bench;

namespace {

// The summary looks results up by these sizes, so they match the Arg values registered below.
const std::vector<int64_t> kSizes = {1000, 10000, 100000};

// Answers at once with a default-constructed result, so a run cannot stop at a dialog.
class NoChooser : public FileChooser {
  public:
    FileChooserResult Run(QWidget*, const FileChooserRequest&) override { return {}; }
};

// Generates and saves the file on the first call for a size, and later calls return the stored
// path. The reference stays valid as other sizes are added, because std::map does not move its
// elements.
const std::string& DocumentFile(int64_t nodes) {
    static std::map<int64_t, std::string> files;
    std::string& path = files[nodes];
    if (path.empty()) {
        CKelvaneDoc doc;
        GeneratePresentation(doc, doc.Tree(), static_cast<size_t>(nodes));
        const std::string p = BenchFolder() + "/docks-" + std::to_string(nodes) + ".sms";
        if (!doc.OnSaveDocument(p))
            throw std::runtime_error("cannot save " + p);
        // Stored only after the save succeeded: after a failure the entry stays empty and the next
        // call tries again.
        path = p;
    }
    return path;
}

// The first clip of the Body in tree order.
NodeId FirstClip(const PresentationTree& tree) {
    // The visitor goes on after a match, so the check against kNoNode is what keeps the first
    // clip. Without a clip the result is kNoNode.
    NodeId found = kNoNode;
    tree.ForEachInSubtree(GetBodyNode(tree), [&](NodeId n, uint32_t) {
        if (found == kNoNode && IsClip(tree.Kind(n)))
            found = n;
    });
    return found;
}

// An edit (a clip's region renamed back and forth, so that a problem comes and goes), then
// the event loop until both docks have shown the result.
void BM_DocksFollowAnEdit(benchmark::State& state) {
    QtSettingsStore store(QString::fromStdString(BenchFolder() + "/docks-settings.ini"));
    NoChooser chooser;
    CKelvaneDoc doc;
    DocumentEditor editor(doc);
    CKelvaneView view(editor, store, chooser);
    ProblemsDock problems(view);
    TimelineDock timeline(view);
    view.resize(800, 600);
    view.show();
    if (!doc.OnOpenDocument(DocumentFile(state.range(0)))) {
        state.SkipWithError("cannot open the document");
        return;
    }
    // Handles what opening has queued before the timed loop starts.
    QCoreApplication::processEvents();
    bool problemsShown = false, timelineShown = false;
    QObject::connect(&problems, &ProblemsDock::problemsChanged, [&] { problemsShown = true; });
    QObject::connect(&timeline, &TimelineDock::timelineChanged, [&] { timelineShown = true; });
    PresentationTree& tree = doc.Tree();
    const NodeId clip = FirstClip(tree);
    const std::string label(tree.Label(clip));
    bool renamed = false;
    size_t listed = 0;
    for (auto _ : state) {
        // Cleared before the edit, so that a signal sent from within SetLabel counts too.
        problemsShown = timelineShown = false;
        renamed = !renamed;
        // Odd runs add the prefix and even runs restore the label: "main - a" becomes "nowhere -
        // main - a", then "main - a" again. So each run makes a real change.
        tree.SetLabel(clip, renamed ? "nowhere - " + label : label);
        // The signals may come in either order; WaitForMoreEvents sleeps between events instead of
        // spinning.
        while (!problemsShown || !timelineShown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Keeps the last run's count, taken with the prefix in place if the number of runs was
        // odd.
        listed = problems.Model().rowCount();
    }
    state.counters["nodes"] = static_cast<double>(tree.NodeCount());
    state.counters["problems"] = static_cast<double>(listed);
}

// Real time, because the wait inside the event loop uses little CPU time.
BENCHMARK(BM_DocksFollowAnEdit)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PrintSummary(const SummaryReporter& r, std::ostream& os) {
    os << "Summary (wall-clock medians where repetitions ran)\n\n";
    PrintGrowthTable(r, os, {{"BM_DocksFollowAnEdit", "docks after an edit"}}, kSizes);
    // The target is in seconds: 0.1 is 100 ms.
    PrintTargets(os, "Targets",
                 {{"docks up to date after an edit, 100,000 nodes",
                   r.Seconds("BM_DocksFollowAnEdit", 100000), 0.1}});
}

} // namespace

// Qt needs the application object before the benchmarks create their widgets.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv, PrintSummary);
}
