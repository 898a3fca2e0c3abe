#pragma once
#include <string>

namespace kelvane::bench {

// The folder the benchmarks write their documents and scripts into: $KELVANE_BENCH_DIR when
// set (it must exist), otherwise a new folder under $TMPDIR (or /tmp) that is removed, with
// everything in it, when the program ends.
const std::string& BenchFolder();

} // namespace kelvane::bench
