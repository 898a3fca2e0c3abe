// Script generation, publishing to a file, saving and loading presentations of 1,000 to
// 1,000,000 nodes, with a plain fwrite of the same bytes to compare the writer against and
// the heap a loaded document takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "bench_files.h"
#include "bench_report.h"
#include "bench_steps.h"
#include "cli/commands.h"
#include "cli/json_io.h"
#include "malloc_counter.h"
#include "model/archive.h"
#include "model/compound_file.h"
#include "model/document.h"
#include "model/tree_archive.h"
#include "presentation_generator.h"
#include "publish/local_publish.h"
#include "script/smil_writer.h"

using namespace kelvane;
using namespace kelvane::bench;

namespace {

const std::vector<int64_t> kSizes = {1000, 10000, 100000, 1000000};

// One generated presentation per size, saved once so that there is a file to load.
struct Presentation {
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();
    PresentationShape shape;
    std::string documentPath;
    std::string scriptPath;
    std::string baselinePath;
    size_t scriptBytes = 0; // of the script file, with CR LF line ends

    explicit Presentation(size_t nodes) {
        shape = GeneratePresentation(doc, tree, nodes);
        const std::string stem = BenchFolder() + "/show-" + std::to_string(nodes);
        documentPath = stem + ".sms";
        scriptPath = stem + ".smi";
        baselinePath = stem + ".fwrite";
        if (!doc.OnSaveDocument(documentPath))
            throw std::runtime_error("the generated presentation cannot be saved");
        scriptBytes = ToTextMode(GenerateScript(tree, Inputs(), scriptPath, false).text).size();
    }
    ScriptInputs Inputs() const { return ScriptInputs::FromDocument(doc, 3, true); }
};

Presentation& Get(int64_t nodes) {
    return MadeOnce<Presentation>(nodes);
}

// The writer alone, into memory.
void BM_GenerateScript(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    const ScriptInputs inputs = p.Inputs();
    size_t bytes = 0;
    for (auto _ : state) {
        GeneratedScript g = GenerateScript(p.tree, inputs, p.scriptPath, false);
        bytes = g.text.size();
        benchmark::DoNotOptimize(g.text.data());
    }
    SetNodeCounters(state, p.shape.nodes);
    state.counters["script_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Publishing to a file: the writer, then the script file in text mode (CR LF) through a
// temporary file that is flushed to the disk and renamed over the target.
void BM_PublishToFile(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    const ScriptInputs inputs = p.Inputs();
    PublishToFileLoop(state, p.tree, inputs, p.scriptPath);
    SetNodeCounters(state, p.shape.nodes);
    state.counters["file_bytes"] = static_cast<double>(p.scriptBytes);
}

// The file step of publishing alone: text mode, temporary file, flush, rename.
void BM_WriteScriptFile(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    const std::string text = GenerateScript(p.tree, p.Inputs(), p.scriptPath, false).text;
    for (auto _ : state) {
        std::string error;
        if (!WriteScriptFile(p.scriptPath, text, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    SetNodeCounters(state, p.shape.nodes);
}

// What the writer is measured against: the script file's byte count written with one
// fwrite into a new file (into the page cache; no flush to the disk). The old file goes
// first, untimed: the file system would otherwise write out a truncated file's new blocks
// when it is closed.
void BM_FwriteBaseline(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    const std::string bytes(p.scriptBytes, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(p.baselinePath.c_str());
        state.ResumeTiming();
        std::FILE* f = std::fopen(p.baselinePath.c_str(), "wb");
        if (!f) {
            state.SkipWithError("cannot create the baseline file");
            break;
        }
        const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        if (written != bytes.size()) {
            state.SkipWithError("the baseline file cannot be written");
            break;
        }
    }
    SetNodeCounters(state, p.shape.nodes);
    state.counters["file_bytes"] = static_cast<double>(p.scriptBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.scriptBytes));
}

void BM_Save(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    for (auto _ : state) {
        if (!p.doc.OnSaveDocument(p.documentPath)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    SetNodeCounters(state, p.shape.nodes);
}

// Opening the document file into a new document, as the command-line tool does. The
// document of the run before is put away untimed.
void BM_Load(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CKelvaneDoc>();
        PresentationTree* tree = &doc->Tree();
        state.ResumeTiming();
        const bool ok = doc->OnOpenDocument(p.documentPath);
        state.PauseTiming();
        if (!ok || tree->NodeCount() != p.shape.nodes) {
            state.SkipWithError("load failed");
            break;
        }
        doc.reset();
        tree = nullptr;
        state.ResumeTiming();
    }
    SetNodeCounters(state, p.shape.nodes);
}

// Opening it into a document that holds the same presentation already, as File Open in the
// editor does: the old tree is given up first.
void BM_Reopen(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();
    for (auto _ : state) {
        if (!doc.OnOpenDocument(p.documentPath) || tree.NodeCount() != p.shape.nodes) {
            state.SkipWithError("load failed");
            break;
        }
    }
    SetNodeCounters(state, p.shape.nodes);
}

// The heap a load takes: its peak while loading and what the loaded document keeps, each
// per node and beyond the bytes of the labels themselves. Every heap block of the process
// counts by its usable size (libgsf's and GLib's too); the file's and the stream's copies are
// part of the peak.
void BM_LoadMemory(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    int64_t peak = 0, retained = 0;
    size_t labelBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CKelvaneDoc>();
        PresentationTree* tree = &doc->Tree();
        state.ResumeTiming();

        malloc_counter::Start();
        const bool ok = doc->OnOpenDocument(p.documentPath);
        malloc_counter::Stop();
        if (!ok) {
            state.SkipWithError("load failed");
            break;
        }
        state.PauseTiming();
        peak = malloc_counter::Peak();
        retained = malloc_counter::Current();
        labelBytes = SumLabelBytes(*tree);
        doc.reset();
        tree = nullptr;
        state.ResumeTiming();
    }
    const double n = static_cast<double>(p.shape.nodes);
    state.counters["nodes"] = n;
    state.counters["label_B_per_node"] = static_cast<double>(labelBytes) / n;
    state.counters["peak_B_per_node"] =
        static_cast<double>(peak - static_cast<int64_t>(labelBytes)) / n;
    state.counters["kept_B_per_node"] =
        static_cast<double>(retained - static_cast<int64_t>(labelBytes)) / n;
}

// What save is held against: the same file's bytes, already in memory, written through the
// same atomic writer (temporary file, fsync, rename) — the least any save of them can do.
void BM_SaveLimit(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    std::ifstream in(p.documentPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string target = p.documentPath + ".limit";
    for (auto _ : state) {
        std::string error;
        if (!WriteFileAtomically(target, bytes, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::remove(target.c_str());
    SetNodeCounters(state, p.shape.nodes);
}

// What load is held against: the file read (its streams out of the compound file) and every
// node record parsed, without building a tree. The document stream is read into one buffer
// kept from one iteration to the next: a fresh buffer of its size came back from the
// allocator warm or fresh from the system depending on what ran before, which made the
// limit's time swing by a factor of three between a run of its own and a full run.
void BM_LoadLimit(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    const std::string streamName(kDocumentStreamName);
    std::string contents;
    for (auto _ : state) {
        CompoundFileStorage storage;
        std::string error;
        if (!storage.LoadFromFile(p.documentPath, error, streamName)) {
            state.SkipWithError(error.c_str());
            break;
        }
        ArchiveSource* source = storage.KeptStream();
        if (!source) {
            state.SkipWithError("no document stream");
            break;
        }
        contents.resize(static_cast<size_t>(storage.KeptStreamSize()));
        size_t have = 0;
        while (have < contents.size()) {
            const size_t got = source->Read(contents.data() + have, contents.size() - have);
            if (got == 0)
                break;
            have += got;
        }
        if (have != contents.size()) {
            state.SkipWithError("the document stream ends early");
            break;
        }
        ArchiveReader ar(contents);
        ar.ReadU32();
        ar.ReadStringView();
        const uint32_t count = ar.ReadU32();
        uint64_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            sum += ar.ReadU32() + ar.ReadU32();
            sum += ar.ReadStringView().size() + ar.ReadStringView().size();
            sum += ar.ReadU32() + ar.ReadU32() + ar.ReadU32();
        }
        benchmark::DoNotOptimize(sum);
    }
    SetNodeCounters(state, p.shape.nodes);
}

// Discards what is written to it.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// kelvane-cli dump in process, its JSON discarded.
void BM_Dump(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    NullBuffer nothing;
    std::ostream out(&nothing);
    for (auto _ : state) {
        std::ostringstream err;
        if (cli::RunCommand({"dump", p.documentPath}, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
    SetNodeCounters(state, p.shape.nodes);
}

// kelvane-cli build in process, from the presentation's dump.
void BM_Build(benchmark::State& state) {
    Presentation& p = Get(state.range(0));
    const std::string json = p.documentPath + ".json", built = p.documentPath + ".built.sms";
    {
        std::ofstream f(json, std::ios::binary);
        cli::WriteDocumentJson(f, p.doc, p.tree, kAppTitle);
    }
    for (auto _ : state) {
        std::ostringstream out, err;
        if (cli::RunCommand({"build", json, built}, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
    std::remove(json.c_str());
    std::remove(built.c_str());
    SetNodeCounters(state, p.shape.nodes);
}

void Sizes(benchmark::internal::Benchmark* b) {
    ApplySizes(b, kSizes);
}

BENCHMARK(BM_GenerateScript)->Apply(Sizes);
BENCHMARK(BM_FwriteBaseline)->Apply(Sizes);
BENCHMARK(BM_PublishToFile)->Apply(Sizes);
BENCHMARK(BM_WriteScriptFile)->Apply(Sizes);
BENCHMARK(BM_Save)->Apply(Sizes);
BENCHMARK(BM_Load)->Apply(Sizes);
BENCHMARK(BM_Reopen)->Apply(Sizes);
BENCHMARK(BM_SaveLimit)->Apply(Sizes);
BENCHMARK(BM_LoadLimit)->Apply(Sizes);
BENCHMARK(BM_Dump)->Apply(Sizes);
BENCHMARK(BM_Build)->Apply(Sizes);
BENCHMARK(BM_LoadMemory)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void PrintSummary(const SummaryReporter& r, std::ostream& os) {
    os << "Summary (wall-clock medians where repetitions ran)\n\n";
    PrintGrowthTable(r, os,
                     {{"BM_GenerateScript", "script generation"},
                      {"BM_FwriteBaseline", "fwrite of the same bytes"},
                      {"BM_PublishToFile", "publish to a file"},
                      {"BM_WriteScriptFile", "  of which the file"},
                      {"BM_Save", "save"},
                      {"BM_Load", "load"},
                      {"BM_Reopen", "load over a loaded one"},
                      {"BM_SaveLimit", "  save's limit: the bytes, atomically"},
                      {"BM_LoadLimit", "  load's limit: read and parse"},
                      {"BM_Dump", "dump (in process)"},
                      {"BM_Build", "build (in process)"}},
                     kSizes);

    os << "\nScript generation against one fwrite of the script's bytes (target: at most 3)\n";
    os << std::left << std::setw(26) << "nodes" << std::right << std::setw(14) << "script bytes"
       << std::setw(14) << "generation" << std::setw(12) << "publish\n";
    for (int64_t n : kSizes) {
        const auto base = r.Seconds("BM_FwriteBaseline", n);
        os << std::left << std::setw(26) << FormatCount(n) << std::right << std::setw(14) <<
            [&] {
                const auto bytes = r.Counter("BM_FwriteBaseline", n, "file_bytes");
                return bytes ? FormatCount(static_cast<int64_t>(*bytes)) : std::string("-");
            }()
           << std::setw(14) << FormatRatio(Ratio(r.Seconds("BM_GenerateScript", n), base))
           << std::setw(11) << FormatRatio(Ratio(r.Seconds("BM_PublishToFile", n), base)) << "\n";
    }

    os << "\nHeap of a load per node, beyond the label bytes (target: under 200)\n";
    os << std::left << std::setw(26) << "nodes" << std::right << std::setw(12) << "peak"
       << std::setw(12) << "kept" << std::setw(14) << "label bytes\n";
    char buf[32];
    auto fmt = [&](std::optional<double> v) {
        if (!v)
            return std::string("-");
        std::snprintf(buf, sizeof buf, "%.1f", *v);
        return std::string(buf);
    };
    for (int64_t n : kSizes) {
        os << std::left << std::setw(26) << FormatCount(n) << std::right << std::setw(12)
           << fmt(r.Counter("BM_LoadMemory", n, "peak_B_per_node")) << std::setw(12)
           << fmt(r.Counter("BM_LoadMemory", n, "kept_B_per_node")) << std::setw(13)
           << fmt(r.Counter("BM_LoadMemory", n, "label_B_per_node")) << "\n";
    }

    using U = Target::Unit;
    constexpr int64_t kMillion = 1000000;
    std::vector<Target> targets = {
        {"publish to a file, 1,000,000 nodes", r.Seconds("BM_PublishToFile", kMillion), 1.0},
        {"save, 1,000,000 nodes", r.Seconds("BM_Save", kMillion), 1.5},
        {"load, 1,000,000 nodes", r.Seconds("BM_Load", kMillion), 1.5},
        {"load over a loaded one, 1,000,000 nodes", r.Seconds("BM_Reopen", kMillion), 1.5},
        {"heap kept per node beyond labels, 1,000,000 nodes",
         r.Counter("BM_LoadMemory", kMillion, "kept_B_per_node"), 200, U::BytesPerNode},
        {"heap peak while loading, per node beyond labels",
         r.Counter("BM_LoadMemory", kMillion, "peak_B_per_node"), 200, U::BytesPerNode},
        {"script generation against one fwrite, 1,000,000",
         Ratio(r.Seconds("BM_GenerateScript", kMillion), r.Seconds("BM_FwriteBaseline", kMillion)),
         3, U::Ratio, true},
        {"save against its bytes written atomically, 1,000,000",
         Ratio(r.Seconds("BM_Save", kMillion), r.Seconds("BM_SaveLimit", kMillion)), 2, U::Ratio,
         true},
        {"load against read and parse without building, 1,000,000",
         Ratio(r.Seconds("BM_Load", kMillion), r.Seconds("BM_LoadLimit", kMillion)), 3, U::Ratio,
         true},
    };
    const std::pair<const char*, const char*> grown[] = {{"BM_GenerateScript", "script generation"},
                                                         {"BM_PublishToFile", "publish to a file"},
                                                         {"BM_Save", "save"},
                                                         {"BM_Load", "load"},
                                                         {"BM_Reopen", "load over a loaded one"},
                                                         {"BM_Dump", "dump"},
                                                         {"BM_Build", "build"}};
    // From 100,000 to 1,000,000 nodes: at most 11 times the time.
    for (const auto& [family, title] : grown)
        targets.push_back({std::string("growth 100,000 -> 1,000,000: ") + title,
                           Ratio(r.Seconds(family, kMillion), r.Seconds(family, 100000)), 11,
                           U::Ratio, true});
    for (const auto& [family, title] : grown)
        targets.push_back({std::string("growth, ten times the nodes: ") + title,
                           WorstGrowth(r, family, kSizes), 12, U::Ratio, true});
    PrintTargets(os, "Targets", targets);
}

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, PrintSummary);
}
