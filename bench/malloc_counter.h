#pragma once
#include <cstdint>

namespace kelvane::bench {

// Counts the heap bytes the whole process (this program, libstdc++, libgsf, GLib) takes and
// gives back while counting is on, by the usable size of each block. The program that links
// malloc_counter.cpp replaces malloc and its relatives with thin wrappers over the C
// library's own allocator; with counting off they cost one flag test.
//
// Usage: Start(), do the work, then Current() is the net change since Start and Peak() the
// largest net change reached in between. Single-threaded use only for exact figures.
namespace malloc_counter {

void Start();
void Stop();
int64_t Current();
int64_t Peak();

} // namespace malloc_counter

} // namespace kelvane::bench
