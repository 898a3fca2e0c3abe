// Importing a SMIL script against publishing it: the same generated presentations of 10,000 to
// 1,000,000 nodes, published to a file as Publish Locally does, then read back into a new
// document as File > Import SMIL Script and kelvane-cli import do.
#include <benchmark/benchmark.h>

#include <iomanip>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_report.h"
#include "bench_steps.h"
#include "model/document.h"
#include "presentation_generator.h"
#include "publish/local_publish.h"
#include "script/smil_reader.h"
#include "script/smil_writer.h"

using namespace kelvane;
using namespace kelvane::bench;

namespace {

const std::vector<int64_t> kSizes = {10000, 100000, 1000000};

// One generated presentation per size with its published script.
struct Presentation {
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();
    PresentationShape shape;
    std::string scriptPath;
    size_t scriptBytes = 0;

    explicit Presentation(size_t nodes) {
        shape = GeneratePresentation(doc, tree, nodes);
        scriptPath = BenchFolder() + "/import-" + std::to_string(nodes) + ".smi";
        scriptBytes = PublishToFile(tree, Inputs(), scriptPath);
    }
    ScriptInputs Inputs() const { return ScriptInputs::FromDocument(doc, 3, true); }
};

Presentation& Get(int64_t nodes) {
    return MadeOnce<Presentation>(nodes);
}

void SetCounters(benchmark::State& state, const Presentation& p) {
    state.counters["nodes"] = static_cast<double>(p.shape.nodes);
    state.counters["file_bytes"] = static_cast<double>(p.scriptBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.scriptBytes));
}

// Publishing to a file: the writer, then the script file in text mode through a temporary
// file that is flushed to the disk and renamed over the target.
void BM_PublishScript(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    const ScriptInputs inputs = p.Inputs();
    PublishToFileLoop(state, p.tree, inputs, p.scriptPath);
    SetCounters(state, p);
}

// Importing the script file into a new document: the file read a piece at a time, parsed,
// the tree, the regions and the rest of the document built. The document of the run before
// is put away untimed.
void BM_ImportScript(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CKelvaneDoc>();
        auto tree = std::make_unique<PresentationTree>();
        state.ResumeTiming();
        ImportedScript script;
        const SmilReadResult r = ReadSmilScriptFile(p.scriptPath, *tree, script);
        if (r.ok)
            ApplyImportedScript(*doc, *tree, script);
        state.PauseTiming();
        // The generator's anchors without reference hold children, which the script cannot
        // give back; every other node comes back.
        const size_t nodes = doc->Tree().NodeCount();
        if (!r.ok || nodes > p.shape.nodes || nodes < p.shape.nodes / 2) {
            state.SkipWithError(("import failed: " + r.error).c_str());
            break;
        }
        doc.reset();
        tree.reset();
        state.ResumeTiming();
    }
    SetCounters(state, p);
}

void Sizes(benchmark::internal::Benchmark* b) {
    ApplySizes(b, kSizes);
}

BENCHMARK(BM_PublishScript)->Apply(Sizes);
BENCHMARK(BM_ImportScript)->Apply(Sizes);

void PrintSummary(const SummaryReporter& r, std::ostream& os) {
    os << "Summary (wall-clock medians where repetitions ran)\n\n";
    PrintGrowthTable(
        r, os,
        {{"BM_PublishScript", "publish to a file"}, {"BM_ImportScript", "import the script"}},
        kSizes);
    os << "\nImport against publishing the same script (target: at most 3)\n";
    os << std::left << std::setw(26) << "nodes" << std::right << std::setw(14) << "script bytes"
       << std::setw(10) << "ratio\n";
    for (int64_t n : kSizes) {
        const auto bytes = r.Counter("BM_PublishScript", n, "file_bytes");
        os << std::left << std::setw(26) << FormatCount(n) << std::right << std::setw(14)
           << (bytes ? FormatCount(static_cast<int64_t>(*bytes)) : std::string("-")) << std::setw(9)
           << FormatRatio(Ratio(r.Seconds("BM_ImportScript", n), r.Seconds("BM_PublishScript", n)))
           << "\n";
    }
    constexpr int64_t kMillion = 1000000;
    PrintTargets(
        os, "Targets",
        {{"import against publishing, 1,000,000 nodes",
          Ratio(r.Seconds("BM_ImportScript", kMillion), r.Seconds("BM_PublishScript", kMillion)), 3,
          Target::Unit::Ratio, true}});
}

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, PrintSummary);
}
