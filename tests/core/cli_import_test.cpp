// kelvane-cli import: a script becomes a document through the ordinary save, with the report
// on standard output and every failure one line on standard error.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/cli_run.h"
#include "base/clock.h"
#include "cli/commands.h"
#include "model_test_support.h"
#include "settings/settings_store.h"

namespace kelvane::cli {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

using Result = testing::CliResult;

// Runs the import command inside the test process, through RunCli() with a settings store of its
// own and a fixed clock. A script goes in and a document comes out, which publish or dump then
// reads back to show what the import kept. DemoScript() supplies a script the tool itself wrote;
// other inputs are written by hand, so that line numbers and error texts are known exactly.
// SetUp() creates the store that Run() hands over, so no command can run before it.
class CliImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings_ =
            std::make_unique<QtSettingsStore>(QString::fromStdString(dir_ / "settings.ini"));
        clock::SetNowForTesting(1700000000);
    }
    // The fixed time is not held in the fixture object, so without this it would stay in force for
    // later tests in the same process.
    void TearDown() override { clock::SetNowForTesting(std::nullopt); }

    Result Run(const std::vector<std::string>& args) {
        return testing::RunCli(args, settings_.get());
    }
    // The demo document published as a quiet local script.
    std::string DemoScript() {
        const std::string sms = dir_ / "demo.sms";
        // EXPECT and not ASSERT, because ASSERT_* returns without a value and compiles only in
        // functions returning void; the path is returned even after a failure.
        EXPECT_EQ(Run({"build", std::string(KELVANE_SOURCE_DIR) + "/examples/demo.json", sms}).code,
                  0);
        const std::string smi = dir_ / "demo.smi";
        const Result r = Run({"publish", sms, "-o", smi, "--quiet", "--no-metafile"});
        EXPECT_EQ(r.code, 0) << r.err;
        return smi;
    }

    // Members are destroyed in reverse order, so the store declared below goes before the folder
    // that holds its file.
    TempDir dir_;
    std::unique_ptr<QtSettingsStore> settings_;
};

TEST_F(CliImportTest, ImportedDocumentPublishesTheSameScript) {
    const std::string smi = DemoScript();
    const std::string sms = dir_ / "imported.sms";
    const Result r = Run({"import", smi, sms});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string again = dir_ / "again.smi";
    // The options must be those DemoScript() used, or the bytes could differ for reasons that have
    // nothing to do with the import.
    const Result p = Run({"publish", sms, "-o", again, "--quiet", "--no-metafile"});
    ASSERT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(smi));
}

TEST_F(CliImportTest, ReportGoesToStandardOutputOneLineEach) {
    const std::string smi = dir_ / "hand.smi";
    WriteFileBytes(smi, "<smil>\n<body>\n<switch><img src=\"a.gif\" begin=\"2s\"/></switch>\n"
                        "</body>\n</smil>\n");
    const Result r = Run({"import", smi, dir_ / "hand.sms"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "line 3: <switch> imported as its first child\n"
                     "line 3: attribute begin=\"2s\" left out\n");
    EXPECT_EQ(r.err, "");
    const Result dump = Run({"dump", dir_ / "hand.sms"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("\"label\": \"a.gif\""), std::string::npos) << dump.out;
}

TEST_F(CliImportTest, FailuresAreOneLineAndLeaveNoFile) {
    const std::string bad = dir_ / "bad.smi";
    WriteFileBytes(bad, "<smil><body><seq></par></body></smil>");
    const std::string html = dir_ / "page.smi";
    WriteFileBytes(html, "<html/>");
    const std::string out = dir_ / "out.sms";
    const std::string kept = dir_ / "kept.sms";
    const std::string missing = dir_ / "missing.smi";
    const std::string noFolder = dir_ / "no-such-folder/x.sms";
    WriteFileBytes(kept, "old bytes");
    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::string untouched; // a file that must keep its bytes, or none
    };
    // DemoScript() runs while this table is filled, so the last case has a valid script and is
    // left to fail at the save, into a folder that does not exist.
    const Case cases[] = {
        {{"import", bad, out},
         bad + ": not well-formed XML: line 1: Opening and ending tag mismatch: seq line 1 and "
               "par\n",
         ""},
        {{"import", html, kept},
         html + ": not a SMIL script: the root element is <html>, not <smil>\n",
         kept},
        {{"import", missing, out},
         missing + ": cannot read the file: No such file or directory\n",
         ""},
        {{"import", bad, bad}, bad + ": is the input file; it is not overwritten\n", bad},
        {{"import", bad},
         "kelvane-cli import: expected IN.smi OUT.sms (see kelvane-cli --help)\n",
         ""},
        {{"import", DemoScript(), noFolder}, noFolder + ": cannot save the document: ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const std::string before = c.untouched.empty() ? "" : ReadFileBytes(c.untouched);
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        // Compared as a prefix because the last case leaves the reason after the colon open. Where
        // c.err ends in a newline, this and the next check together fix the whole text.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        if (!c.untouched.empty()) {
            EXPECT_EQ(ReadFileBytes(c.untouched), before);
        }
    }
}

} // namespace
} // namespace kelvane::cli
