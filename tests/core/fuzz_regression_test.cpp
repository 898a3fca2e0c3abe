// Every input a fuzz target ever failed on (tests/fixtures/fuzz/<target>/) and every seed it
// starts from (fuzz/corpus/fuzz_<target>/) goes through the target's body again here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_bodies.h"
#include "model_test_support.h"

namespace fs = std::filesystem;

namespace {

struct Target {
    const char* name;
    bool (*body)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"sms_file", &kelvane::fuzz::SmsFile},
    {"contents_stream", &kelvane::fuzz::ContentsStream},
    {"property_set", &kelvane::fuzz::PropertySet},
    {"build_json", &kelvane::fuzz::BuildJson},
    {"recent_folder", &kelvane::fuzz::RecentFolder},
    {"smil_import", &kelvane::fuzz::SmilImport},
};

using kelvane::testing::ReadFileBytes;
size_t RunAll(const Target& t, const fs::path& dir) {
    size_t n = 0;
    if (!fs::is_directory(dir))
        return 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = ReadFileBytes(entry.path());
        EXPECT_TRUE(t.body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ++n;
    }
    return n;
}

TEST(FuzzRegression, FailedInputsAndSeedsPass) {
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        RunAll(t, fs::path(KELVANE_FIXTURES_DIR) / "fuzz" / t.name);
        // Each target has seeds from real files; a target without any would fuzz blind.
        EXPECT_GT(RunAll(t, fs::path(KELVANE_SOURCE_DIR) / "fuzz" / "corpus" /
                                (std::string("fuzz_") + t.name)),
                  0u);
    }
}

} // namespace
