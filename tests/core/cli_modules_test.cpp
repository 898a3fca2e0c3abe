// kelvane-cli's modules (the layout drawing and the FTP upload): found where the program
// itself lies, or where they are installed beside it, and never elsewhere; a module that is
// missing or does not fit is one line and exit code 1, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/cli_run.h"
#include "cli/cli_modules.h"
#include "model_test_support.h"

namespace kelvane::cli {
namespace {

namespace fs = std::filesystem;

using Result = testing::CliProcessResult;

class CliModulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sms_ = Path("demo.sms");
        ASSERT_EQ(testing::RunCli(
                      {"build", std::string(KELVANE_SOURCE_DIR) + "/examples/demo.json", sms_})
                      .code,
                  0);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The module of this build beside the program.
    static fs::path BuiltModule(const char* file) {
        return fs::path(KELVANE_CLI_PATH).parent_path() / file;
    }

    // A copy of the program in folder, with the given files beside it: {name, source}.
    std::string InstallProgram(const std::string& folder,
                               const std::vector<std::pair<std::string, fs::path>>& files = {}) {
        fs::create_directories(Path(folder));
        const fs::path program = dir_ / folder / "kelvane-cli";
        fs::copy_file(KELVANE_CLI_PATH, program);
        for (const auto& [name, source] : files) {
            fs::create_directories((dir_ / folder / name).parent_path());
            fs::copy_file(source, dir_ / folder / name);
        }
        return program.string();
    }

    Result Run(const std::string& program, const std::vector<std::string>& args,
               const std::string& cwd = {}, std::vector<std::string> extraEnv = {}) {
        testing::CliProcess p;
        p.program = program;
        p.env = {"HOME=" + Path("home"), "XDG_CONFIG_HOME=" + Path("cfg"),
                 "TMPDIR=" + dir_.string(), "KELVANE_FTP_PASSWORD=pw"};
        p.env.insert(p.env.end(), extraEnv.begin(), extraEnv.end());
        testing::PassEnvironment(p.env, {"PATH", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS"});
        p.cwd = cwd;
        p.errFile = Path("proc.err");
        p.detach = true;
        return testing::RunCliProcess(args, p);
    }

    // The command needing each module, and what it would write.
    struct Need {
        const char* module;
        std::vector<std::string> args;
        std::string needer;
    };
    std::vector<Need> Needs() const {
        return {
            {kRenderModuleFile, {"render-layout", sms_, Path("out.png")}, "render-layout"},
            {kFtpModuleFile,
             {"publish", sms_, "--remote", "--ftp-server", "127.0.0.1:9", "--no-metafile"},
             "publish --ftp-server"},
        };
    }

    // The line is the only one and begins with start; nothing was written.
    void ExpectRefused(const Result& r, const std::string& start) {
        EXPECT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_FALSE(fs::exists(Path("out.png")));
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_NE(e.path().filename().string().rfind("~SS", 0), 0u) << e.path();
    }

    testing::TempDir tmp_;
    const fs::path& dir_ = tmp_.path();
    std::string sms_;
};

TEST_F(CliModulesTest, AMissingModuleIsOneLineAndExitOne) {
    const std::string program = InstallProgram("alone");
    for (const Need& n : Needs()) {
        SCOPED_TRACE(n.module);
        ExpectRefused(Run(program, n.args), std::string("kelvane-cli: ") + n.needer + " needs " +
                                                n.module + ", which is not installed (looked for " +
                                                Path("alone/") + n.module);
    }
    // The commands that need no module run without them.
    EXPECT_EQ(Run(program, {"check", sms_}).code, 0);
    EXPECT_EQ(Run(program, {"publish", sms_, "-o", Path("demo.smi"), "--no-metafile"}).code, 0);
    EXPECT_TRUE(fs::exists(Path("demo.smi")));
}

TEST_F(CliModulesTest, NeitherTheCurrentFolderNorTheLibraryPathIsSearched) {
    const std::string program = InstallProgram("bin");
    fs::create_directories(Path("here"));
    for (const Need& n : Needs()) {
        SCOPED_TRACE(n.module);
        fs::copy_file(BuiltModule(n.module), dir_ / "here" / n.module);
        ExpectRefused(Run(program, n.args, Path("here"), {"LD_LIBRARY_PATH=" + Path("here")}),
                      std::string("kelvane-cli: ") + n.needer + " needs " + n.module +
                          ", which is not installed");
    }
}

TEST_F(CliModulesTest, ModulesAreFoundBesideTheRealProgramAndWhereTheyAreInstalled) {
    // Through a link elsewhere, the program's own folder counts, not the link's.
    fs::create_directories(Path("links"));
    fs::create_symlink(KELVANE_CLI_PATH, dir_ / "links" / "kelvane-cli");
    // The installed layout: the modules in their folder relative to the program's.
    const std::string installed = InstallProgram(
        "prefix/bin", {{std::string(KELVANE_CLI_MODULE_DIR) + "/" + kRenderModuleFile,
                        BuiltModule(kRenderModuleFile)}});
    for (const std::string& program : {Path("links/kelvane-cli"), installed}) {
        SCOPED_TRACE(program);
        const Result r = Run(program, {"render-layout", sms_, Path("out.png")});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(testing::ReadFileBytes(Path("out.png")).rfind("\x89PNG", 0), 0u);
        fs::remove(Path("out.png"));
    }
}

TEST_F(CliModulesTest, AModuleThatDoesNotFitIsRefusedWithoutBeingCalled) {
    const std::string notElf = Path("not-a-module.so");
    std::ofstream(notElf) << "not a shared object\n";
    struct Case {
        const char* what;
        fs::path file;       // installed as the render module
        std::string problem; // the words after "kelvane-cli: "
    };
    const std::string installedAt = Path("bin/") + kRenderModuleFile;
    const std::vector<Case> cases = {
        {"not a shared object", notElf, "cannot load " + installedAt + ": "},
        {"another module", BuiltModule(kFtpModuleFile),
         installedAt + " is not a module of kelvane-cli (it has no " + kRenderModuleEntry + ")"},
        {"a module of another build", KELVANE_STALE_MODULE_PATH,
         installedAt + " does not match this kelvane-cli " + kModuleProgramVersion +
             " (module interface " + std::to_string(kModuleInterfaceVersion) +
             ", version 0.0.0.0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(Path("bin"), ec);
        const std::string program = InstallProgram("bin", {{kRenderModuleFile, c.file}});
        ExpectRefused(Run(program, Needs()[0].args), "kelvane-cli: " + c.problem);
    }
}

} // namespace
} // namespace kelvane::cli
