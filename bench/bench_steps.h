#pragma once
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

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

} // namespace kelvane::bench
