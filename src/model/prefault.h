#pragma once
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kelvane {

// Touches fresh memory ahead of its first use, on two threads of its own. A load of a million
// nodes fills some eighty megabytes it has just reserved, and the first write to each 4 KiB
// page stops the loader for the system to map it; here the system maps the pages in large
// batches (MADV_POPULATE_WRITE) while the loader parses, so that it mostly finds them ready.
// Each block is prepared from its start, all of them in step, a few MiB at a time; the two
// threads take every other step, since one alone maps the pages no faster than the loader
// fills them. A loader that tells how far it got (Reached) has the threads keep one step
// ahead of it instead of running through the blocks at once: pages made ready just before
// they are filled are found still in the cache, and the threads do not crowd the system's
// memory locks while the loader works. A hint only: contents never change, a system without
// the call does nothing, and memory the loader never reaches is not touched beyond the last
// steps.
class Prefault {
  public:
    struct Block {
        void* data;
        size_t bytes;
    };
    // Nothing starts when the blocks hold less than a few MiB together. With `units`, the
    // loader's whole work in units of its own (nodes, say), the threads wait for it to have
    // Reached within a step of the one they prepare next.
    explicit Prefault(std::vector<Block> blocks, size_t units = 0);
    // Stops the threads: the blocks must stay allocated until then.
    ~Prefault();
    Prefault(const Prefault&) = delete;
    Prefault& operator=(const Prefault&) = delete;
    // The loader has done `units` of its work (now and then is enough: every few thousand).
    void Reached(size_t units) { reached_.store(units, std::memory_order_relaxed); }

  private:
    // Prepares the steps start, start + kThreads, ...
    void run(size_t start);
    static constexpr size_t kThreads = 2;
    std::vector<Block> blocks_;
    size_t units_ = 0;
    // Written by the loader, read by the threads: each on a cache line of its own.
    alignas(64) std::atomic<size_t> reached_{0};
    alignas(64) std::atomic<bool> stop_{false};
    std::thread threads_[kThreads];
};

} // namespace kelvane
