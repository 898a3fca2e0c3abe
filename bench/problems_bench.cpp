// The problem checker and the timeline of presentations of 1,000 to 1,000,000 nodes, each
// against publishing the same document to a file.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_report.h"
#include "bench_steps.h"
#include "model/document.h"
#include "model/problems.h"
#include "model/timeline.h"
#include "model/tree_archive.h"
#include "presentation_generator.h"
#include "publish/local_publish.h"
#include "script/smil_writer.h"

using namespace kelvane;
using namespace kelvane::bench;

namespace {

const std::vector<int64_t> kSizes = {1000, 10000, 100000, 1000000};

struct Presentation {
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();
    PresentationShape shape;
    std::string scriptPath;

    explicit Presentation(size_t nodes) {
        shape = GeneratePresentation(doc, tree, nodes);
        const std::string stem = BenchFolder() + "/problems-" + std::to_string(nodes);
        doc.SetPathName(stem + ".sms");
        scriptPath = stem + ".smi";
    }
    // As kelvane-cli check gives them: the document's folder for relative locations when the
    // local base address is empty.
    CheckInputs Inputs() const {
        CheckInputs in;
        in.tree = &tree;
        in.regions = &doc.Regions().All();
        in.player = doc.Player();
        in.localBase = doc.LocalBase();
        in.documentFolder = DocumentFolder(doc.GetPathName());
        return in;
    }
};

Presentation& Get(int64_t nodes) {
    return MadeOnce<Presentation>(nodes);
}

// What the two are held against: the writer, then the script file through a temporary file
// flushed to the disk, as Publish Locally and kelvane-cli publish -o do.
void BM_PublishToFile(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    const ScriptInputs inputs = ScriptInputs::FromDocument(p.doc, 3, true);
    PublishToFileLoop(state, p.tree, inputs, p.scriptPath);
    SetNodeCounters(state, p.shape.nodes);
}

// Every check, with each local clip's media file looked for on the disk folder by folder,
// as kelvane-cli check does. The generated clips lie in folders that are not there.
void BM_Check(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    const CheckInputs in = p.Inputs();
    size_t problems = 0;
    for (auto _ : state) {
        const std::vector<Problem> found = CheckPresentation(in, FolderListingFileExists());
        problems = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    SetNodeCounters(state, p.shape.nodes);
    state.counters["problems"] = static_cast<double>(problems);
}

// The checks without the media files: what the editor's list redoes after each edit.
void BM_CheckStructure(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    const CheckInputs in = p.Inputs();
    for (auto _ : state) {
        const std::vector<Problem> found = CheckPresentation(in);
        benchmark::DoNotOptimize(found.data());
    }
    SetNodeCounters(state, p.shape.nodes);
}

// The same with one look-up on the disk per file.
void BM_CheckFileByFile(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    const CheckInputs in = p.Inputs();
    for (auto _ : state) {
        const std::vector<Problem> found = CheckPresentation(in, FileExistsOnDisk);
        benchmark::DoNotOptimize(found.data());
    }
    SetNodeCounters(state, p.shape.nodes);
}

void BM_Timeline(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    for (auto _ : state) {
        const PresentationTimeline t = PresentationTimeline::Compute(p.tree);
        benchmark::DoNotOptimize(t.Nodes().data());
    }
    SetNodeCounters(state, p.shape.nodes);
}

void Sizes(benchmark::internal::Benchmark* b) {
    ApplySizes(b, kSizes);
}

BENCHMARK(BM_PublishToFile)->Apply(Sizes);
BENCHMARK(BM_Check)->Apply(Sizes);
BENCHMARK(BM_CheckStructure)->Apply(Sizes);
BENCHMARK(BM_CheckFileByFile)->Apply(Sizes);
BENCHMARK(BM_Timeline)->Apply(Sizes);

void PrintSummary(const SummaryReporter& r, std::ostream& os) {
    os << "Summary (wall-clock medians where repetitions ran)\n\n";
    PrintGrowthTable(r, os,
                     {{"BM_PublishToFile", "publish to a file"},
                      {"BM_Check", "check"},
                      {"BM_CheckStructure", "  without media files"},
                      {"BM_CheckFileByFile", "  a look-up per file"},
                      {"BM_Timeline", "timeline"}},
                     kSizes);
    using U = Target::Unit;
    constexpr int64_t kMillion = 1000000;
    const auto publish = r.Seconds("BM_PublishToFile", kMillion);
    std::vector<Target> targets = {
        {"check against publish, 1,000,000 nodes", Ratio(r.Seconds("BM_Check", kMillion), publish),
         2, U::Ratio, true},
        {"timeline against publish, 1,000,000 nodes",
         Ratio(r.Seconds("BM_Timeline", kMillion), publish), 2, U::Ratio, true},
    };
    PrintTargets(os, "Targets", targets);
}

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, PrintSummary);
}
