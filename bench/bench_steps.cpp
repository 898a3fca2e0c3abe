/*
 * Shared steps for the benchmark programs: publishing a generated script to a file, timed in a
 * loop or once, and giving benchmarks common sizes and node counters.
 */
#include "bench_steps.h"

#include <stdexcept>

#include "publish/local_publish.h"

namespace kelvane::bench {

// The inverted rate divides the elapsed time by nodes times iterations: 2 ms per iteration over
// 1,000 nodes shows as 2 us.
void SetNodeCounters(benchmark::State& state, size_t nodes) {
    state.counters["nodes"] = static_cast<double>(nodes);
    // Shown as a time per node.
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(nodes),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void ApplySizes(benchmark::internal::Benchmark* b, const std::vector<int64_t>& sizes) {
    for (int64_t n : sizes)
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void PublishToFileLoop(benchmark::State& state, const PresentationTree& tree,
                       const ScriptInputs& inputs, const std::string& scriptPath) {
    for (auto _ : state) {
        // Generation is inside the loop, so the time covers both writing the script text and
        // storing it.
        const GeneratedScript g = GenerateScript(tree, inputs, scriptPath, false);
        std::string error;
        if (!WriteScriptFile(scriptPath, g.text, error)) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

size_t PublishToFile(const PresentationTree& tree, const ScriptInputs& inputs,
                     const std::string& scriptPath) {
    const GeneratedScript g = GenerateScript(tree, inputs, scriptPath, false);
    std::string error;
    if (!WriteScriptFile(scriptPath, g.text, error))
        throw std::runtime_error(error);
    // The generated text is converted again here only to count its bytes as stored.
    return ToTextMode(g.text).size();
}

} // namespace kelvane::bench
