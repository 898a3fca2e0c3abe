// kelvane-cli check and timeline: their text and JSON forms, exit codes and failures, on
// documents built from JSON descriptions.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/cli_run.h"
#include "cli/commands.h"
#include "cli/json_io.h"
#include "cli/problems_commands.h"

namespace kelvane::cli {
namespace {

namespace fs = std::filesystem;

using Result = testing::CliResult;

// Script, Header, Root Layout, Body, then a Sequence (4) holding a video with clip-begin 2 s
// and clip-end 1 s in a region the document lacks (5), an empty Parallel group (6), an image
// of 1.5 s (7) and an anchor in error holding a text clip of 2 s (8, 9); a last video
// without clip-end (10) makes the end unknown. The second region's name is not an id.
constexpr const char* kProblemShow = R"({
  "player": {"width": 320, "height": 240},
  "base": {"local": "/media/"},
  "regions": [
    {"name": "main", "left": 0, "top": 0, "width": 320, "height": 240},
    {"name": "2nd", "left": 300, "top": 0, "width": 40, "height": 10}
  ],
  "tree": [
    {"level": 0, "kind": 0, "label": "Script"},
    {"level": 1, "kind": 1, "label": "Header"},
    {"level": 2, "kind": 3, "label": "Root Layout"},
    {"level": 1, "kind": 2, "label": "Body"},
    {"level": 2, "kind": 5, "label": "Sequence"},
    {"level": 3, "kind": 11, "label": "side - intro.rm", "data": 655380},
    {"level": 3, "kind": 6, "label": "Parallel Elements"},
    {"level": 3, "kind": 14, "label": "main - logo.gif", "data": 1500},
    {"level": 3, "kind": 8, "label": "Anchor"},
    {"level": 4, "kind": 15, "label": "main - words.txt", "data": 2000},
    {"level": 2, "kind": 11, "label": "main - http://host/end.rm"}
  ]
})";

class ProblemsCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kelvane-problems-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs the string's own
        // buffer. The assertion leaves SetUp before dir_ is set, so dir_ never names a directory
        // that was not created; TearDown still runs after such a failure.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed clean-up does not fail a test
        // that passed.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The description goes through in.json in each call, so a second Build overwrites the first
    // one's text; documents that must exist side by side need different names. The stream is a
    // temporary, closed at the end of its statement, so the build command reads a complete file.
    std::string Build(const std::string& json, const std::string& name = "show.sms") {
        { std::ofstream(Path("in.json")) << json; }
        std::ostringstream out, err;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns the path. After a failed build the test goes on with that path, and err tells
        // why the build failed.
        EXPECT_EQ(RunCommand({"build", Path("in.json"), Path(name)}, out, err), 0) << err.str();
        return Path(name);
    }
    // check with the words after the command, and media files found by exists.
    static Result Check(const std::vector<std::string>& args, const FileExists& exists) {
        std::ostringstream out, err;
        Result r;
        // The command's name stands apart from args here, so callers pass just the words after it,
        // unlike in Run. The answers of exists decide which media count as missing, whatever the
        // real disk holds.
        r.code = CheckWith({"check", args, out, err, nullptr}, exists);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    static Result Run(const std::vector<std::string>& args) { return testing::RunCli(args); }

    fs::path dir_;
};

const FileExists kOnlyLogo = [](const std::string& p) { return p == "/media/logo.gif"; };

TEST_F(ProblemsCliTest, CheckListsEveryProblemAndExitsWithThreeOnErrors) {
    const std::string sms = Build(kProblemShow);
    const Result r = Check({sms}, kOnlyLogo);
    EXPECT_EQ(r.code, kExitProblems);
    EXPECT_EQ(r.err, "");
    // Nodes come first in tree order, then the regions. The data word 655380 is 10 * 65536 + 20,
    // in tenths of a second: clip end 1.0 s, clip begin 2.0 s. The second region ends at 300 + 40
    // = 340, past the width of 320. The http clip at the end gets no missing-media line, since its
    // location is not a local file.
    EXPECT_EQ(r.out,
              "Body › Sequence › side - intro.rm: error: unknown-region: The clip plays in region "
              "'side', which the document does not have.\n"
              "Body › Sequence › side - intro.rm: warning: clip-times: The clip end (1.0s) is not "
              "after the clip begin (2.0s).\n"
              "Body › Sequence › side - intro.rm: warning: missing-media: The media file "
              "'/media/intro.rm' does not exist.\n"
              "Body › Sequence › Parallel Elements: warning: empty-container: The Parallel "
              "Elements container is empty; the script writes nothing for it.\n"
              "Body › Sequence › Anchor: error: anchor-without-reference: The anchor has no "
              "hyperlink reference; the script leaves out its tags.\n"
              "Body › Sequence › Anchor › main - words.txt: warning: missing-media: The media "
              "file '/media/words.txt' does not exist.\n"
              "2nd: error: invalid-region-id: The region name '2nd' is not a valid region id: it "
              "must be an XML name (no blanks, not beginning with a digit, hyphen or point).\n"
              "2nd: warning: region-outside-player: The region reaches beyond the player "
              "window: left + width is 340, the player is 320 wide.\n"
              "2nd: info: unused-region: No clip in the Body plays in this region.\n");

    // The option stands before the file here and after it in the timeline test; both orders must
    // work.
    const Result j = Check({"--json", sms}, kOnlyLogo);
    EXPECT_EQ(j.code, kExitProblems);
    const Json problems = Json::parse(j.out);
    // Fatal, because problems[0] is read next. The nine are three errors, five warnings and one
    // info.
    ASSERT_EQ(problems.size(), 9u);
    EXPECT_EQ(problems[0], Json::parse(R"({"node": 5, "region": null, "severity": "error",
        "code": "unknown-region",
        "message": "The clip plays in region 'side', which the document does not have."})"));
    // One short string per problem, led by the node's index or, when node is null, by the region's
    // name, so that order, codes and severities are compared in one go.
    std::vector<std::string> where;
    for (const Json& p : problems)
        where.push_back((p["node"].is_null() ? p["region"].get<std::string>()
                                             : std::to_string(p["node"].get<int>())) +
                        ":" + p["code"].get<std::string>() + ":" +
                        p["severity"].get<std::string>());
    EXPECT_EQ(where,
              (std::vector<std::string>{
                  "5:unknown-region:error", "5:clip-times:warning", "5:missing-media:warning",
                  "6:empty-container:warning", "8:anchor-without-reference:error",
                  "9:missing-media:warning", "2nd:invalid-region-id:error",
                  "2nd:region-outside-player:warning", "2nd:unused-region:info"}));
    // Comparing the two null tests with != acts as an exclusive or: a problem names a node or a
    // region, not both and not neither.
    for (const Json& p : problems)
        EXPECT_TRUE(p["node"].is_null() != p["region"].is_null());
}

TEST_F(ProblemsCliTest, CheckWithoutErrorsExitsWithZero) {
    const std::string sms = Build(R"({"regions": [{"name": "main", "width": 1, "height": 1}],
        "tree": [{"level": 0, "kind": 0, "label": "Script"}, {"level": 1, "kind": 1, "label": "Header"},
                 {"level": 2, "kind": 3, "label": "Root Layout"}, {"level": 1, "kind": 2, "label": "Body"},
                 {"level": 2, "kind": 5, "label": "Sequence"}]})");
    Result r = Check({sms}, kOnlyLogo);
    // One warning and one info are listed, yet the exit code stays 0: it takes an error to change
    // it.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Body › Sequence: warning: empty-container: The Sequence container is "
                     "empty; the script writes nothing for it.\n"
                     "main: info: unused-region: No clip in the Body plays in this region.\n");
    const std::string clean = Build("{}", "clean.sms");
    r = Check({"--json", clean}, kOnlyLogo);
    EXPECT_EQ(r.code, 0);
    // With no problems the JSON form still prints an empty array, so a program reading the output
    // has something to parse.
    EXPECT_EQ(r.out, "[]\n");
}

TEST_F(ProblemsCliTest, TimelineTableAndJson) {
    const std::string sms = Build(kProblemShow);
    Result r = Run({"timeline", sms});
    EXPECT_EQ(r.code, 0) << r.err;
    // Node 5 lasts 0 because its clip end is not after its begin, so node 7 also begins at 0.0.
    // The anchor follows at 1.5 and ends with its 2 s text at 3.5. Node 6, the empty group, has no
    // row. Node 10 has no clip end, which leaves the Body's end and the length open. Names are
    // indented by two spaces for each level below the Body.
    EXPECT_EQ(r.out, "     begin       end  node\n"
                     "       0.0         ?  #3 Body\n"
                     "       0.0       3.5    #4 Sequence\n"
                     "       0.0       0.0      #5 side - intro.rm\n"
                     "       0.0       1.5      #7 main - logo.gif\n"
                     "       1.5       3.5      #8 Anchor\n"
                     "       1.5       3.5        #9 main - words.txt\n"
                     "       3.5         ?    #10 main - http://host/end.rm\n"
                     "Length unknown\n");
    r = Run({"timeline", sms, "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Times are whole milliseconds here, 3500 for the table's 3.5, and an unknown end is null
    // rather than a question mark. The array has no entry for the table's length line.
    EXPECT_EQ(Json::parse(r.out), Json::parse(R"([
        {"node": 3, "begin": 0, "end": null}, {"node": 4, "begin": 0, "end": 3500},
        {"node": 5, "begin": 0, "end": 0}, {"node": 7, "begin": 0, "end": 1500},
        {"node": 8, "begin": 1500, "end": 3500}, {"node": 9, "begin": 1500, "end": 3500},
        {"node": 10, "begin": 3500, "end": null}])"));
}

TEST_F(ProblemsCliTest, FailuresAreOneLineAndExitOne) {
    const std::string sms = Build(kProblemShow);
    { std::ofstream(Path("junk.sms")) << "not a compound file"; }
    // The words of each command line with the exact text expected on the error stream. Where the
    // text is left empty, the loop checks just its form: one line, not empty.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"check"}, "kelvane-cli check: expected IN.sms (see kelvane-cli --help)\n"},
        {{"timeline", sms, sms},
         "kelvane-cli timeline: expected one IN.sms (see kelvane-cli --help)\n"},
        {{"check", "--xml", sms},
         "kelvane-cli check: unknown option '--xml' (see kelvane-cli --help)\n"},
        {{"check", Path("missing.sms")}, ""},
        {{"timeline", Path("junk.sms")}, ""},
    };
    for (const auto& [args, message] : cases) {
        const Result r = Run(args);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_EQ(r.out, "");
        if (!message.empty()) {
            EXPECT_EQ(r.err, message);
        }
        // This must come before the next check: for an empty string find gives npos and size() - 1
        // wraps round to the same value, so the comparison would pass.
        ASSERT_FALSE(r.err.empty());
        // The first line break is also the last character, which means exactly one complete line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    EXPECT_NE(Run({"--help"}).out.find("kelvane-cli check IN.sms [--json]"), std::string::npos);
}

// The binary itself: the exit code reaches the shell, and a relative location is looked
// for against the local base address on the real file system.
TEST_F(ProblemsCliTest, ProcessExitCodes) {
    const std::string sms = Build(kProblemShow);
    // The local base is the test's own directory, where Build has just written in.json, so the
    // first image exists and gone.gif does not. A duration of 100 and the use of main keep other
    // problems out of the output.
    const std::string clean = Build(R"({"base": {"local": ")" + dir_.string() + R"("},
        "regions": [{"name": "main", "width": 1, "height": 1}],
        "tree": [{"level": 0, "kind": 0, "label": "Script"}, {"level": 1, "kind": 1, "label": "Header"},
                 {"level": 2, "kind": 3, "label": "Root Layout"}, {"level": 1, "kind": 2, "label": "Body"},
                 {"level": 2, "kind": 14, "label": "main - in.json", "data": 100},
                 {"level": 2, "kind": 14, "label": "main - gone.gif", "data": 100}]})",
                                    "clean.sms");
    // std::system gives a wait status, not the exit code, so it has to be unpacked; -1 stands for
    // a process that did not exit normally. Each call overwrites out.txt with both output streams,
    // so the text must be read before the next call.
    auto status = [&](const std::string& args) {
        const std::string command =
            std::string(KELVANE_CLI_PATH) + " " + args + " > " + Path("out.txt") + " 2>&1";
        const int s = std::system(command.c_str());
        return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    };
    // Written as a plain 3 rather than kExitProblems, since this number is what a shell script
    // would test for.
    EXPECT_EQ(status("check " + sms), 3);
    EXPECT_EQ(status("check " + clean), 0);
    std::ifstream in(Path("out.txt"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Body › main - gone.gif: warning: missing-media: The media file '" +
                        Path("gone.gif") + "' does not exist.");
    // A second read must fail: the warning for gone.gif is the whole output, and in.json was
    // found.
    EXPECT_FALSE(std::getline(in, line));
    // The document has errors, but timeline reports times, not problems, and so exits with 0.
    EXPECT_EQ(status("timeline " + sms + " --json"), 0);
    EXPECT_EQ(status("check " + Path("missing.sms")), 1);
}

} // namespace
} // namespace kelvane::cli
