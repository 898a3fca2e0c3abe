#include "model/prefault.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kelvane {

namespace {
constexpr size_t kStep = size_t{2} << 20;
constexpr size_t kWorthIt = size_t{8} << 20;
// How many steps a thread may prepare beyond the one the loader is in. Further ahead, the
// pages are out of the cache again by the time they are filled (a load of a million nodes
// fills some 90 MB): one step was quickest in paired runs.
constexpr uint64_t kLead = 1;
// How long a thread that is ahead waits before it looks again; a step takes the loader a
// millisecond or two.
constexpr auto kWait = std::chrono::microseconds(50);
} // namespace

Prefault::Prefault(std::vector<Block> blocks, size_t units)
    : blocks_(std::move(blocks)), units_(units) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    size_t total = 0;
    for (const Block& b : blocks_)
        total += b.bytes;
    if (total < kWorthIt)
        return;
    // A thread that cannot be started leaves its steps to the loader.
    for (size_t t = 0; t < kThreads; ++t) {
        try {
            threads_[t] = std::thread([this, t] { run(t); });
        } catch (const std::system_error&) {
        }
    }
#endif
}

Prefault::~Prefault() {
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
}

void Prefault::run(size_t start) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The blocks in step: each is prepared in proportion to its size, so that the one filled
    // fastest is not left behind.
    size_t largest = 0;
    for (const Block& b : blocks_)
        largest = std::max(largest, b.bytes);
    const uint64_t steps = (largest + kStep - 1) / kStep;
    for (uint64_t s = start; s < steps && !stop_.load(std::memory_order_relaxed); s += kThreads) {
        while (units_ != 0 && !stop_.load(std::memory_order_relaxed) &&
               s > reached_.load(std::memory_order_relaxed) * steps / units_ + kLead)
            std::this_thread::sleep_for(kWait);
        for (const Block& b : blocks_) {
            const auto begin = reinterpret_cast<uintptr_t>(b.data);
            const uintptr_t first = (begin + b.bytes * s / steps + page - 1) & ~(page - 1);
            const uintptr_t last = (begin + b.bytes * (s + 1) / steps) & ~(page - 1);
            // A refusal (an older system, memory the call does not apply to) changes nothing.
            if (last > first)
                ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
        }
    }
#endif
}

} // namespace kelvane
