// kelvane-cli under a file-size limit (ulimit -f): a write cut short is one line on standard
// error and exit code 1, never a killed process; the old file stays byte for byte and no
// temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/cli_run.h"
#include "model_test_support.h"

namespace {

namespace fs = std::filesystem;

using kelvane::testing::ReadFileBytes;
using kelvane::testing::WriteFileBytes;
// Runs kelvane-cli in dir with the file-size limit at limitBytes and SIGXFSZ at its default
// action, as a shell's "ulimit -f" leaves it.
kelvane::testing::CliProcessResult
RunLimited(const fs::path& dir, const std::vector<std::string>& args, rlim_t limitBytes) {
    kelvane::testing::CliProcess p;
    p.env = {"HOME=" + (dir / "home").string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
             "SOURCE_DATE_EPOCH=1700000000"};
    kelvane::testing::PassEnvironment(p.env, {"TZ", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS"});
    p.cwd = dir.string();
    p.errFile = (dir / "err.txt").string();
    p.fileSizeLimit = limitBytes;
    return kelvane::testing::RunCliProcess(args, p);
}

// A presentation with many clips, so that its files are far larger than the limit.
std::string LargeJson() {
    std::string json = R"({"player": {"width": 320, "height": 240}, "tree": [)"
                       R"({"level": 0, "kind": 0, "label": "Script"},)"
                       R"({"level": 1, "kind": 1, "label": "Header"},)"
                       R"({"level": 2, "kind": 3, "label": "Root Layout"},)"
                       R"({"level": 1, "kind": 2, "label": "Body"})";
    for (int i = 0; i < 400; ++i)
        json += R"(, {"level": 2, "kind": 14, "label": "/media/picture-)" + std::to_string(i) +
                R"(.gif", "data": 5000})";
    return json + "]}";
}

class CliFileSizeLimit : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kelvane-limit-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "home");
        fs::create_directories(dir_ / "config");
        WriteFileBytes(dir_ / "show.json", LargeJson());
        ASSERT_EQ(RunLimited(dir_, {"build", "show.json", "show.sms"}, RLIM_INFINITY).code, 0);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.is_regular_file())
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

TEST_F(CliFileSizeLimit, AWriteCutShortIsOneLineAndKeepsTheOldFile) {
    WriteFileBytes(dir_ / "old.smi", std::string(100, 's'));
    WriteFileBytes(dir_ / "old.sms", ReadFileBytes(dir_ / "show.sms"));
    struct Case {
        std::vector<std::string> args;
        std::string target;
    };
    const Case cases[] = {
        {{"build", "show.json", "old.sms"}, "old.sms"},
        {{"publish", "show.sms", "-o", "old.smi", "--no-metafile"}, "old.smi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const std::string before = ReadFileBytes(dir_ / c.target);
        const std::vector<std::string> files = Files();
        const auto o = RunLimited(dir_, c.args, 2048);
        EXPECT_TRUE(o.exited) << "ended by signal " << o.signal;
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_NE(o.err.find(c.target), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(std::strerror(EFBIG)), std::string::npos) << o.err;
        EXPECT_EQ(ReadFileBytes(dir_ / c.target), before);
        EXPECT_EQ(Files(), files);
    }
}

} // namespace
