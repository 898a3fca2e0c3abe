// Prefault is a hint: whatever the loader does, the memory's contents stay as they were and
// the threads end with the object.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "model/prefault.h"

namespace kelvane {
namespace {

constexpr size_t kBytes = size_t{24} << 20;

// Bytes that differ from page to page, so that a page replaced by a fresh one shows.
void Fill(std::vector<char>& v) {
    for (size_t i = 0; i < v.size(); i += 997)
        v[i] = static_cast<char>(i / 997);
}

TEST(Prefault, KeepsTheContentsAndEndsWhateverTheLoaderReports) {
    struct Case {
        const char* what;
        size_t units;                // 0: not paced
        std::vector<size_t> reports; // what the loader says it reached, in turn
    };
    const Case cases[] = {
        {"not paced", 0, {}},
        {"paced, the loader never reports", 1000, {}},
        {"paced, the loader stops half-way", 1000, {0, 100, 500}},
        {"paced, the loader reports everything", 1000, {0, 250, 500, 750, 1000}},
        {"paced, a report beyond the whole", 1000, {5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> a(kBytes), b(kBytes / 3);
        Fill(a);
        Fill(b);
        const std::vector<char> a0 = a, b0 = b;
        {
            Prefault p({{a.data(), a.size()}, {b.data(), b.size()}}, c.units);
            for (size_t r : c.reports)
                p.Reached(r);
        } // the destructor stops the threads, also those waiting for the loader
        EXPECT_EQ(std::memcmp(a.data(), a0.data(), a.size()), 0);
        EXPECT_EQ(std::memcmp(b.data(), b0.data(), b.size()), 0);
    }
}

} // namespace
} // namespace kelvane
