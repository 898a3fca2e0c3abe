/*
 * Defines the process's malloc family over glibc's __libc_ entry points, so the wrappers don't
 * call themselves. A new block goes to Added after the allocation and an old one to Removed before
 * its release; both adjust one shared total while counting is on. Start zeroes the total and the
 * peak, so the figures are relative to that moment.
 */
#include "malloc_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

// The C library's allocator under its own names (glibc exports them for this purpose).
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* ptr);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace kelvane::bench::malloc_counter {

namespace {

std::atomic<bool> g_on{false};
std::atomic<int64_t> g_current{0};
std::atomic<int64_t> g_peak{0};

// fetch_add returns the old total, hence the second + size. A failed exchange reloads peak, so the
// loop ends once the stored peak is at least now.
void Added(void* p) {
    if (!p || !g_on.load(std::memory_order_relaxed))
        return;
    const auto size = static_cast<int64_t>(malloc_usable_size(p));
    const int64_t now = g_current.fetch_add(size, std::memory_order_relaxed) + size;
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// Must run while the block is still live, since its usable size is read from it. Freeing a block
// taken before Start can take the total below zero: 24 usable bytes give -24.
void Removed(void* p) {
    if (!p || !g_on.load(std::memory_order_relaxed))
        return;
    g_current.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

} // namespace

void Start() {
    g_on.store(false);
    g_current.store(0);
    g_peak.store(0);
    g_on.store(true);
}

void Stop() {
    g_on.store(false);
}
int64_t Current() {
    return g_current.load();
}
int64_t Peak() {
    return g_peak.load();
}

} // namespace kelvane::bench::malloc_counter

using kelvane::bench::malloc_counter::Added;
using kelvane::bench::malloc_counter::Removed;

extern "C" {

void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    Added(p);
    return p;
}

void free(void* ptr) {
    Removed(ptr);
    __libc_free(ptr);
}

void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    Added(p);
    return p;
}

void* realloc(void* ptr, size_t size) {
    // The old block counts as given back and the new one as taken, also when they are the
    // same block.
    Removed(ptr);
    void* p = __libc_realloc(ptr, size);
    // Null with size 0 means glibc freed the block, so nothing is added back.
    if (p) {
        Added(p);
    } else if (ptr && size != 0) {
        Added(ptr); // failed: the old block is still there
    }
    return p;
}

void* reallocarray(void* ptr, size_t n, size_t size) {
    size_t bytes;
    if (__builtin_mul_overflow(n, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(ptr, bytes);
}

void* memalign(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    Added(p);
    return p;
}

// memalign does the counting; calling Added here too would count the block twice.
void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    // The mask test accepts only powers of two: 24 & 23 is 16, refused; 32 & 31 is 0.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size) {
    void* p = __libc_valloc(size);
    Added(p);
    return p;
}

void* pvalloc(size_t size) {
    void* p = __libc_pvalloc(size);
    Added(p);
    return p;
}

} // extern "C"
