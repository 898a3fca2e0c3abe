#pragma once
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/presentation_tree.h"
#include "script/smil_writer.h"

namespace kelvane::bench {

// The node count of a run, and the time per node.
void SetNodeCounters(benchmark::State& state, size_t nodes);

// Publishing to a file, the figure the other steps are held against: the writer, then the
// script file in text mode through a temporary file flushed to the disk and renamed over the
// target, as Publish Locally and kelvane-cli publish -o do.
void PublishToFileLoop(benchmark::State& state, const PresentationTree& tree,
                       const ScriptInputs& inputs, const std::string& scriptPath);

// The same steps once, outside any timing, for a script file to read back: returns the file's
// byte count (with CR LF line ends) and throws when it cannot be written.
size_t PublishToFile(const PresentationTree& tree, const ScriptInputs& inputs,
                     const std::string& scriptPath);

// Runs a benchmark at each of sizes, timed on the wall clock and shown in milliseconds.
void ApplySizes(benchmark::internal::Benchmark* b, const std::vector<int64_t>& sizes);

// The one T made from a node count, built on first use and kept until the program ends, so
// that every benchmark at that size works on the same presentation.
template <class T> T& MadeOnce(int64_t nodes) {
    static std::map<int64_t, std::unique_ptr<T>> cache;
    auto& made = cache[nodes];
    if (!made)
        made = std::make_unique<T>(static_cast<size_t>(nodes));
    return *made;
}

} // namespace kelvane::bench
