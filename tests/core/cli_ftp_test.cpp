// kelvane-cli publish --remote --ftp-server: the upload as a real process against a real
// FTP server.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/cli_run.h"
#include "../support/ftp_server_process.h"
#include "model_test_support.h"

namespace fs = std::filesystem;
using kelvane::testing::FtpServerProcess;

namespace {

using kelvane::testing::ReadFileBytes;
using Result = kelvane::testing::CliResult;

// Runs the publish command as a child process against an FTP server whose root is a folder of the
// same temporary tree. The fixture builds one demo document, and Run() gives each command the same
// surroundings: work folder, home, settings, temporary folder and clock values. Because the
// server's root, the temporary files and the settings all lie under dir_, a test can judge a run
// by the disk as well as by its output. Tests that need the server start it themselves, after
// SetUp() has created its root.
class CliFtpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() writes the unique name over the XXXXXX in place, so this has to be a writable
        // array, and dir_ can be set only afterwards.
        char tmpl[] = "/tmp/kelvane-cliftp-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "root" / "shows");
        fs::create_directories(dir_ / "work");
        fs::create_directories(dir_ / "tmp");
        sms_ = (dir_ / "demo.sms").string();
        ASSERT_EQ(
            Run({"build", std::string(KELVANE_SOURCE_DIR) + "/examples/demo.json", sms_}).code, 0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the tool in dir_/work, without a controlling terminal, with the settings in the
    // test's folder and the password (when given) in the environment.
    Result Run(const std::vector<std::string>& args, const char* password = nullptr) {
        kelvane::testing::CliProcess p;
        p.env = {"HOME=" + (dir_ / "home").string(),
                 "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                 "TMPDIR=" + (dir_ / "tmp").string(), "SOURCE_DATE_EPOCH=1000000000", "TZ=UTC"};
        // A null password leaves the variable out altogether, which the cases without a password
        // rely on; an empty string would still define it.
        if (password)
            p.env.push_back(std::string("KELVANE_FTP_PASSWORD=") + password);
        kelvane::testing::PassEnvironment(p.env, {"ASAN_OPTIONS"});
        p.cwd = (dir_ / "work").string();
        p.outFile = (dir_ / "out.txt").string();
        p.errFile = (dir_ / "err.txt").string();
        p.detach = true; // no terminal to ask a password at
        return kelvane::testing::RunCliProcess(args, p);
    }
    std::vector<std::string> ServerArgs() const {
        return {"--root", (dir_ / "root").string(), "--user", "ann", "--password", "s3cret"};
    }
    std::string SettingsText() const {
        std::string all;
        // The iterator throws on a folder that does not exist, and a run need not have created
        // one; the result is then empty and holds none of the words searched for.
        if (fs::exists(dir_ / "config"))
            for (auto& e : fs::recursive_directory_iterator(dir_ / "config"))
                if (e.is_regular_file())
                    all += ReadFileBytes(e.path());
        return all;
    }

    fs::path dir_;
    std::string sms_;
};

TEST_F(CliFtpTest, UploadsTheRemoteScriptAndWritesTheMetafile) {
    FtpServerProcess server(ServerArgs());
    ASSERT_TRUE(server.Running());
    // With no output file named, the script goes to standard output. These are the bytes the
    // uploaded file is compared with, so both runs need the same document and --remote.
    Result script = Run({"publish", sms_, "--remote", "--no-metafile"});
    ASSERT_EQ(script.code, 0) << script.err;

    Result r = Run({"publish", sms_, "--remote", "--metafile", "--ftp-server", server.Address(),
                    "--ftp-dir", "shows", "--ftp-user", "ann"},
                   "s3cret");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFileBytes(dir_ / "root" / "shows" / "demo.smi"), script.out);
    // The metafile lies in the current folder and points at the script on the server.
    const std::string ram = ReadFileBytes(dir_ / "work" / "demo.ram");
    // The CRLF belongs to the match: a URL that went on after demo.smi would fail.
    EXPECT_NE(ram.find("rtsp://127.0.0.1/shows/demo/demo.smi\r\n"), std::string::npos) << ram;
    // No temporary script is left, and the user's settings are untouched.
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
    EXPECT_EQ(SettingsText().find("Server"), std::string::npos);
    EXPECT_EQ(SettingsText().find("s3cret"), std::string::npos);
}

TEST_F(CliFtpTest, FailuresAreOneLineAndNeverShowThePassword) {
    FtpServerProcess server(ServerArgs());
    ASSERT_TRUE(server.Running());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* password;
        const char* expected; // part of the one line on standard error
    } cases[] = {
        {"wrong password",
         {"--ftp-server", server.Address(), "--ftp-user", "ann"},
         "wrong",
         "FTP Error: "},
        {"unknown directory",
         {"--ftp-server", server.Address(), "--ftp-user", "ann", "--ftp-dir", "nope"},
         "s3cret",
         "FTP Error: "},
        {"no password and no terminal",
         {"--ftp-server", server.Address()},
         nullptr,
         "KELVANE_FTP_PASSWORD"},
        {"credentials in the server, no password",
         {"--ftp-server", "ftp://ann:s3cret@" + server.Address()},
         nullptr,
         "FTP Error: The server must be only a host name"},
        {"credentials in the server",
         {"--ftp-server", "ann:s3cret@" + server.Address(), "--ftp-user", "ann"},
         "s3cret",
         "FTP Error: The server must be only a host name"},
        {"password on the command line",
         {"--ftp-server", server.Address(), "--ftp-password", "s3cret"},
         "x",
         "never taken from the command line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"publish", sms_, "--remote", "--no-metafile"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Run(args, c.password);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        // The first newline must be the last character: in "ab\n" it is at 2 and the size is 3.
        // Empty output would pass as well, since npos equals 0 - 1 in size_t, but the search for
        // c.expected above already rejects it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    // Looked at once after the loop: a script left behind by whichever case is enough to fail.
    EXPECT_FALSE(fs::exists(dir_ / "root" / "shows" / "demo.smi"));
    EXPECT_FALSE(fs::exists(dir_ / "root" / "demo.smi"));
}

TEST_F(CliFtpTest, FtpOptionsNeedRemote) {
    // No server is started, as the refusal has to come from the options alone; the password is set
    // so that its absence cannot be the reason.
    Result r = Run({"publish", sms_, "--ftp-server", "127.0.0.1:1"}, "x");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--ftp-server needs --remote"), std::string::npos) << r.err;
}

} // namespace
