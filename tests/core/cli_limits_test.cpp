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

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

struct Outcome {
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string err;
};

// Runs kelvane-cli in dir with the file-size limit at limitBytes and SIGXFSZ at its default
// action, as a shell's "ulimit -f" leaves it.
Outcome RunLimited(const fs::path& dir, const std::vector<std::string>& args, rlim_t limitBytes) {
    const std::string errFile = (dir / "err.txt").string();
    std::vector<std::string> store = {KELVANE_CLI_PATH};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string home = "HOME=" + (dir / "home").string();
    const std::string config = "XDG_CONFIG_HOME=" + (dir / "config").string();
    std::vector<std::string> env = {home, config, "SOURCE_DATE_EPOCH=1700000000"};
    for (const char* name : {"TZ", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = std::getenv(name))
            env.push_back(std::string(name) + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (e < 0 || null < 0 || ::chdir(dir.c_str()) != 0)
            ::_exit(126);
        ::dup2(null, 1);
        ::dup2(e, 2);
        ::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limitBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    Outcome o;
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    o.exited = WIFEXITED(status);
    o.code = o.exited ? WEXITSTATUS(status) : -1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    o.err = ReadFile(errFile);
    fs::remove(errFile);
    return o;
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
        WriteFile(dir_ / "show.json", LargeJson());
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
    WriteFile(dir_ / "old.smi", std::string(100, 's'));
    WriteFile(dir_ / "old.sms", ReadFile(dir_ / "show.sms"));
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
        const std::string before = ReadFile(dir_ / c.target);
        const std::vector<std::string> files = Files();
        const Outcome o = RunLimited(dir_, c.args, 2048);
        EXPECT_TRUE(o.exited) << "ended by signal " << o.signal;
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_NE(o.err.find(c.target), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(std::strerror(EFBIG)), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(dir_ / c.target), before);
        EXPECT_EQ(Files(), files);
    }
}

} // namespace
