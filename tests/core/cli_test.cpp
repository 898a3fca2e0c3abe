// kelvane-cli: the JSON form of a document, the three commands in-process, and the binary
// run as a real process with its own HOME so that the user's settings stay out.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QString>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/cli_run.h"
#include "base/clock.h"
#include "cli/commands.h"
#include "cli/json_io.h"
#include "model/archive.h"
#include "model/compound_file.h"
#include "model/document.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "model_test_support.h"
#include "publish/local_publish.h"
#include "script/metafile.h"
#include "script/smil_writer.h"
#include "settings/settings_store.h"

namespace kelvane::cli {
namespace {

namespace fs = std::filesystem;

// SetUp gives this second to the in-process clock and RunProcess passes it as SOURCE_DATE_EPOCH,
// so texts written by either route can be compared with clock::LocalDateTimeText(kEpoch).
constexpr int64_t kEpoch = 1700000000; // a fixed clock for every date-and-time text

using kelvane::testing::ReadFileBytes;
using kelvane::testing::WriteFileBytes;
// Splits at LF and keeps a CR, which is why the metafile checks expect a last line ending in "\r".
// A final LF adds no empty line, so back() is the last real line. Empty text gives an empty
// vector, on which back() must not be called.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Exactly one line, ending in LF.
void ExpectOneLine(const std::string& err) {
    // Checked first because back() on an empty string is undefined and size() - 1 would wrap
    // around. The ASSERT leaves this helper only; the calling test goes on.
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), '\n') << err;
    // The first LF must also be the last character: in "a\nb\n" the first is at 1 while size() - 1
    // is 3, so two lines fail.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

using Result = testing::CliResult;

// Gives each test its own temporary folder, settings store and fixed clock. Run works in this
// process with settings_, while RunProcess starts the binary, which reads its settings below
// Path("config") instead. A value written to settings_ therefore reaches Run but not RunProcess.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kelvane-cli-XXXXXX").string();
        // mkdtemp replaces the X letters in place, so it needs a writable buffer, and tmpl holds
        // the real folder name only after the call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // Path joins onto dir_, so the store can be made only once dir_ is set.
        settings_ = std::make_unique<QtSettingsStore>(QString::fromStdString(Path("settings.ini")));
        // The override belongs to the process and not to this object, so TearDown has to clear it
        // or the next test would run with this time.
        clock::SetNowForTesting(kEpoch);
    }
    void TearDown() override {
        clock::SetNowForTesting(std::nullopt);
        // The store's file lies in dir_, so the store is released before the folder is deleted
        // beneath it.
        settings_.reset();
        std::error_code ec;
        // The error_code overload does not throw, and ec is not looked at, so a folder that cannot
        // be removed does not fail the test.
        fs::remove_all(dir_, ec);
    }

    // The join does not normalise: Path("work/../demo.ram") keeps its ".." part, which the
    // metafile test needs in order to name one file in two ways.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The store is lent and stays owned by the fixture, so a test can set values with
    // WriteProfileInt before the call and have them used as defaults.
    Result Run(const std::vector<std::string>& args) {
        return testing::RunCli(args, settings_.get());
    }

    // Runs the kelvane-cli binary in `cwd` with HOME and XDG_CONFIG_HOME inside the test's
    // folder and a fixed SOURCE_DATE_EPOCH.
    Result RunProcess(const std::vector<std::string>& args, const fs::path& cwd) {
        testing::CliProcess p;
        p.env = {"HOME=" + Path("home"), "XDG_CONFIG_HOME=" + Path("config"),
                 "SOURCE_DATE_EPOCH=" + std::to_string(kEpoch)};
        // TZ matters here: the child writes local date texts that are compared with texts
        // formatted in this process, so both must use the same time zone.
        testing::PassEnvironment(p.env, {"TZ", "LC_ALL", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS"});
        // The folder is set for the child alone. Tests of the remote metafile depend on it, since
        // that file goes to the current folder.
        p.cwd = cwd.string();
        // Output and errors go to separate files so that each can be checked alone. Both lie in
        // the test's folder, not in cwd, unless the test passes dir_ itself.
        p.outFile = Path("proc.out");
        p.errFile = Path("proc.err");
        return testing::RunCliProcess(args, p);
    }

    // The demo presentation built into the test folder; returns its path.
    std::string BuildDemo(const std::string& name = "demo.sms") {
        // The name may contain a folder, as in "docs/demo.sms"; the test creates that folder
        // before the call.
        const std::string sms = Path(name);
        Result r = Run({"build", std::string(KELVANE_SOURCE_DIR) + "/examples/demo.json", sms});
        // EXPECT is used because a gtest ASSERT can only return from a void function, and this one
        // returns the path.
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return sms;
    }

    // Json::parse throws on text that is not JSON, empty text included, so a failed dump stops the
    // test here. Standard error is not checked, which leaves warnings to the caller.
    Json DumpJson(const std::string& sms) {
        Result r = Run({"dump", sms});
        EXPECT_EQ(r.code, 0) << r.err;
        return Json::parse(r.out);
    }

    // The script the writer gives for the document at sms, opened through the core API, as
    // the script file holds it.
    static std::string WriterScript(const std::string& sms, int indent, bool verbose,
                                    const std::string& target, bool remote) {
        CKelvaneDoc doc;
        PresentationTree& tree = doc.Tree();
        EXPECT_TRUE(doc.OnOpenDocument(sms));
        // The path is set before ScriptInputs::FromDocument reads the document, so the inputs are
        // taken from a document that already knows its place.
        doc.SetPathName(sms);
        SmilWriter w(tree, ScriptInputs::FromDocument(doc, indent, verbose));
        std::string out;
        w.WriteSmilScript(out, target, remote);
        // The writer's text gets the same text-mode conversion as the metafile expectations, so
        // that the result can be compared byte for byte with a published file.
        return ToTextMode(out);
    }

    fs::path dir_;
    // Made in SetUp and reset in TearDown; Run hands out the bare pointer, which is good only
    // between the two.
    std::unique_ptr<QtSettingsStore> settings_;
};

// Every key the expectation holds has an equal value in actual (arrays element by element,
// of the same length).
void ExpectContains(const Json& expected, const Json& actual, const std::string& path = "") {
    // Walks the expectation, so extra keys in actual pass unnoticed. The path grows on the way
    // down, for example "regions" to "regions[1]" to "regions[1].color", and names the place in a
    // failure.
    if (expected.is_object()) {
        ASSERT_TRUE(actual.is_object()) << path;
        for (const auto& item : expected.items()) {
            const std::string key = path.empty() ? item.key() : path + "." + item.key();
            // Has to come before the lookup, since operator[] on a const Json needs the key to
            // exist. A failure ends this level only; the caller's loop goes on to the next
            // sibling.
            ASSERT_TRUE(actual.contains(item.key())) << key;
            ExpectContains(item.value(), actual[item.key()], key);
        }
    } else if (expected.is_array()) {
        ASSERT_TRUE(actual.is_array()) << path;
        // Equal lengths are required before the loop, because it indexes both arrays with the same
        // i.
        ASSERT_EQ(expected.size(), actual.size()) << path;
        for (size_t i = 0; i < expected.size(); ++i)
            ExpectContains(expected[i], actual[i], path + "[" + std::to_string(i) + "]");
    } else {
        // Strings, booleans, numbers and null end up here. The JSON library compares integers by
        // value, so a signed 0 equals an unsigned 0.
        EXPECT_EQ(expected, actual) << path;
    }
}

// --- build and dump ---------------------------------------------------------------------

TEST_F(CliTest, DemoBuildsAndDumpsBackTheSameValues) {
    const Json demo =
        Json::parse(ReadFileBytes(std::string(KELVANE_SOURCE_DIR) + "/examples/demo.json"));
    // The example shows a clip of every kind.
    std::set<int> kinds;
    // A set is enough, as only the presence of a kind counts and not how many clips have it.
    for (const auto& n : demo["tree"])
        kinds.insert(n["kind"].get<int>());
    // Kinds 9 to 15 are the clip kinds, seven in all, and each must occur at least once in the
    // example.
    for (int k = 9; k <= 15; ++k)
        EXPECT_TRUE(kinds.count(k)) << "no clip of kind " << k;

    const Json dump = DumpJson(BuildDemo());
    // Containment runs one way, demo within dump, because the dump also holds what the save and
    // the defaults added. Those extra values are checked one by one below.
    ExpectContains(demo, dump);
    // What the save added: the file version, the identifier and the summary accounting.
    EXPECT_EQ(dump["version"], GetProgramVersion());
    EXPECT_EQ(dump["identifier"], "Kelvane");
    // The revision is text, not a number, and the first save makes it "1".
    EXPECT_EQ(dump["summary"]["revision"], "1");
    // The demo's author is expected again as the last author, since the build that saved the file
    // took its author from the demo.
    EXPECT_EQ(dump["summary"]["lastAuthor"], demo["summary"]["author"]);
    EXPECT_EQ(dump["summary"]["appName"], "Kelvane");
    EXPECT_EQ(dump["summary"]["lastSaved"], clock::LocalDateTimeText(kEpoch));
    // Keys the demo leaves out take a new object's values.
    EXPECT_EQ(dump["regions"][1]["color"], kNoColor);
    EXPECT_EQ(dump["regions"][2]["fit"], "");
    EXPECT_EQ(dump["tree"][0]["data"], 0);
}

// A dump is itself valid input for build, so the two commands must agree on every key name and
// value range. A key written by one and not known to the other would be refused here.
TEST_F(CliTest, DumpOfADocumentBuildsAgainUnchanged) {
    const Json first = DumpJson(BuildDemo());
    WriteFileBytes(Path("dump.json"), first.dump());
    Result r = Run({"build", Path("dump.json"), Path("again.sms")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Json second = DumpJson(Path("again.sms"));
    // The summary is left out of this comparison because saving changes it: the revision goes from
    // "1" in the first file to "2" in the second.
    for (const char* key : {"player", "base", "regions", "tree"})
        EXPECT_EQ(first[key], second[key]) << key;
    EXPECT_EQ(second["summary"]["revision"], "2");
}

TEST_F(CliTest, MissingKeysGiveANewDocument) {
    WriteFileBytes(Path("empty.json"), "{}");
    ASSERT_EQ(Run({"build", Path("empty.json"), Path("new.sms")}).code, 0);
    const Json dump = DumpJson(Path("new.sms"));
    // The colour 2147483648 is 0x80000000, the value that stands for no colour, so a new player
    // has neither size nor colour.
    EXPECT_EQ(dump["player"], Json({{"width", 0}, {"height", 0}, {"color", 2147483648u}}));
    EXPECT_EQ(dump["base"], Json({{"local", ""}, {"remote", ""}}));
    EXPECT_EQ(dump["regions"], Json::array());
    // Records are listed parent first, with the level giving the depth: Root Layout at level 2
    // belongs to Header, and Body at level 1 climbs back to be a child of Script.
    const Json initial = Json::parse(R"([
        {"level":0,"kind":0,"label":"Script","data":0},
        {"level":1,"kind":1,"label":"Header","data":0},
        {"level":2,"kind":3,"label":"Root Layout","data":0},
        {"level":1,"kind":2,"label":"Body","data":0}])");
    EXPECT_EQ(dump["tree"], initial);
    EXPECT_EQ(dump["summary"]["title"], "");
    EXPECT_EQ(dump["summary"]["created"], clock::LocalDateTimeText(kEpoch));
    // The bytes equal those of a new document saved by the core.
    CKelvaneDoc doc;
    // Built in the same process under the same fixed clock, so no time in it can differ from the
    // file the build command wrote.
    doc.OnNewDocument();
    ASSERT_TRUE(doc.OnSaveDocument(Path("core.sms")));
    CompoundFileStorage a, b;
    std::string error;
    ASSERT_TRUE(a.LoadFromFile(Path("new.sms"), error)) << error;
    ASSERT_TRUE(b.LoadFromFile(Path("core.sms"), error)) << error;
    // Only the document stream is compared, so a difference in the container or in another stream
    // does not fail this test.
    EXPECT_EQ(*a.FindStream(kDocumentStreamName), *b.FindStream(kDocumentStreamName));
}

// Each refusal must name the full path to the bad value, such as regions[1].width for the second
// region. The index counts from zero and the first bad value decides the message.
TEST_F(CliTest, BuildRefusesBadValuesNamingTheKey) {
    struct Case {
        const char* json;
        const char* key;
    };
    // Several numbers sit one step past a limit: 4294967296 is one more than 32 unsigned bits
    // hold, and 2147483648 and -2147483649 lie just outside the signed 32-bit range.
    const Case cases[] = {
        {R"({"regions":[{"name":"a"},{"width":-5}]})", "regions[1].width"},
        {R"({"player":{"color":4294967296}})", "player.color"},
        {R"({"player":{"height":"240"}})", "player.height"},
        {R"({"player":{"width":1.5}})", "player.width"},
        {R"({"player":5})", "player"},
        {R"({"regions":[{"zIndex":2147483648}]})", "regions[0].zIndex"},
        {R"({"regions":[{"zIndex":-2147483649}]})", "regions[0].zIndex"},
        {R"({"regions":[{"name":3}]})", "regions[0].name"},
        {R"({"regions":[{"colour":3}]})", "regions[0].colour"},
        {R"({"regions":{}})", "regions"},
        {R"({"base":{"local":null}})", "base.local"},
        {R"({"tree":[{"level":0,"kind":0},{"level":1,"kind":5,"label":7}]})", "tree[1].label"},
        {R"({"tree":[{"kind":4294967296}]})", "tree[0].kind"},
        {R"({"tree":[{"level":0.0}]})", "tree[0].level"},
        {R"({"tree":[{"level":0},{"level":1,"kind":14,"data":-1}]})", "tree[1].data"},
        {R"({"tree":["Script"]})", "tree[0]"},
        // Values the document file cannot hold as given.
        {R"({"tree":[{"level":0},{"level":1,"kind":5,"data":3}]})", "tree[1].data"},
        {R"({"tree":[{"level":0},{"level":1,"kind":14,"data":4294967295}]})", "tree[1].data"},
        {R"({"tree":[{"level":0},{"level":1,"kind":15,"label":" - x"}]})", "tree[1].label"},
        {R"({"summary":{"author":["a"]}})", "summary.author"},
        {R"({"summary":{"revision":3}})", "summary.revision"},
        {R"({"summary":{"title":"a\u0000b"}})", "summary.title"},
        {R"({"sumary":{}})", "sumary"},
        {R"({"two\nlines":1})", "two lines"}, // the message stays on one line
        // Numbers beyond any number type, named by their key without the library's tag.
        {R"({"regions":[{},{"width":1e400}]})", "regions[1].width"},
        {R"({"tree":[{"level":0},{"level":1,"data":-1e999}]})", "tree[1].data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The same two file names serve every case; the input is overwritten each time.
        WriteFileBytes(Path("bad.json"), c.json);
        Result r = Run({"build", Path("bad.json"), Path("bad.sms")});
        EXPECT_EQ(r.code, 1);
        ExpectOneLine(r.err);
        // rfind with position 0 finds a match only at the start, so this is a prefix test: the
        // line must begin with the file, then the key, then a colon.
        EXPECT_EQ(r.err.rfind(Path("bad.json") + ": " + c.key + ": ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("json.exception"), std::string::npos) << r.err;
        // The output must not appear even for a moment's worth of valid input, such as the good
        // first region in the first case. One wrongly accepted case would also fail the later
        // ones, as the name is shared.
        EXPECT_FALSE(fs::exists(Path("bad.sms")));
    }
}

TEST_F(CliTest, BuildPlacesTheTreeAsTheFileReaderDoes) {
    struct Case {
        const char* tree;
        const char* prefix;             // the key the refusal names; nullptr: accepted
        std::vector<int> levels, kinds; // as dumped, when accepted
    };
    // The refused trees are an empty one, one that starts below level 0, one with a second record
    // at level 0, and one with a negative level. In the first accepted tree, levels 0, 7, 9, 1
    // become 0, 1, 2, 1: 7 is a child of the root, 9 a child of that, and 1 returns to the root.
    const Case cases[] = {
        {R"([])", "tree: ", {}, {}},
        {R"([{"level":1}])", "tree[0]: ", {}, {}},
        {R"([{"level":0},{"level":1},{"level":0}])", "tree[2]: ", {}, {}},
        {R"([{"level":0},{"level":-1}])", "tree[1]: ", {}, {}},
        // A record deeper than the one before it becomes that one's child, whatever level it
        // names; a shallower one climbs back.
        {R"([{"level":0},{"level":7,"kind":1},{"level":9,"kind":3},{"level":1,"kind":2}])",
         nullptr,
         {0, 1, 2, 1},
         {0, 1, 3, 2}},
        // Kinds this program has no use for are kept, as a file keeps them.
        {R"([{"level":0},{"level":1,"kind":16,"label":"x"},{"level":2,"kind":-7}])",
         nullptr,
         {0, 1, 2},
         {0, 16, -7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        WriteFileBytes(Path("t.json"), std::string(R"({"tree":)") + c.tree + "}");
        Result r = Run({"build", Path("t.json"), Path("t.sms")});
        // A null prefix marks an accepted tree, for which the levels and kinds are compared; the
        // other cases skip this block and check the refusal.
        if (!c.prefix) {
            ASSERT_EQ(r.code, 0) << r.err;
            const Json dump = DumpJson(Path("t.sms"));
            std::vector<int> levels, kinds;
            for (const auto& n : dump["tree"]) {
                levels.push_back(n["level"].get<int>());
                kinds.push_back(n["kind"].get<int>());
            }
            EXPECT_EQ(levels, c.levels);
            EXPECT_EQ(kinds, c.kinds);
            // Publishing such a tree still writes a script.
            r = Run({"publish", Path("t.sms"), "--no-metafile"});
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_NE(r.out.find("</smil>"), std::string::npos);
            // Removed so that the absence check for a refused case stays valid wherever that case
            // stands in the table.
            fs::remove(Path("t.sms"));
            continue;
        }
        EXPECT_EQ(r.code, 1);
        ExpectOneLine(r.err);
        // The expected prefix ends in a colon and a space, so "tree: " for the whole tree cannot
        // be satisfied by a message about "tree[0]: ".
        EXPECT_EQ(r.err.rfind(Path("t.json") + ": " + c.prefix, 0), 0u) << r.err;
        EXPECT_FALSE(fs::exists(Path("t.sms")));
    }
}

// Covers two stages of failure over the same good file: JSON that parses but holds a tree that is
// refused, and JSON cut short so that parsing itself fails.
TEST_F(CliTest, FailedBuildLeavesAnExistingFileAlone) {
    const std::string sms = BuildDemo();
    const std::string before = ReadFileBytes(sms);
    WriteFileBytes(Path("bad.json"), R"({"tree":[{"level":1}]})");
    EXPECT_EQ(Run({"build", Path("bad.json"), sms}).code, 1);
    EXPECT_EQ(ReadFileBytes(sms), before);
    WriteFileBytes(Path("broken.json"), "{\"player\":");
    Result r = Run({"build", Path("broken.json"), sms});
    EXPECT_EQ(r.code, 1);
    ExpectOneLine(r.err);
    EXPECT_EQ(ReadFileBytes(sms), before);
}

TEST(CliValidUtf8, EachInvalidByteBecomesOneReplacement) {
    // These three bytes are U+FFFD, the replacement character, in UTF-8.
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    // The literal after \xFF is split because a hex escape would swallow the following b as
    // another digit. The last pair gives its length, 3, because a string built from a plain
    // literal would stop at the zero byte.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + R + "b"},
        {"\xE2\x82x", R + R + "x"},          // a sequence cut short: two bytes, two marks
        {"\xF0\x9F\x98", R + R + R},         // cut short at the end
        {"\xC0\xAF", R + R},                 // overlong
        {"\xED\xA0\x80", R + R + R},         // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
        {"\x80\x80z", R + R + "z"},          // stray continuation bytes
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidUtf8(c.in), c.out);
}

TEST_F(CliTest, DumpShowsInvalidUtf8AsReplacementAndKeepsTheBytes) {
    // The label has one invalid byte, the name ends in a three-byte sequence missing its last
    // byte, and the title holds a two-byte overlong form. The dump must therefore show one, two
    // and two marks.
    const std::string label = "v - clip\xFF.rm";
    const std::string name = "re\xE2\x82";
    const std::string title = "T\xC0\xAFtle";
    {
        // The file is made through the core because a JSON text must be valid UTF-8, so the build
        // command could not be given these bytes. The block ends this document before the file is
        // read again.
        CKelvaneDoc doc;
        PresentationTree& tree = doc.Tree();
        doc.OnNewDocument();
        NodeId clip =
            tree.AppendChild(GetBodyNode(tree), PresentationNode{NodeKind::Image, 900, label});
        ASSERT_NE(clip, kNoNode);
        doc.Regions().AddRegion(CSmilRegion(name, "", 0, 0, 10, 10, kNoColor, -1));
        doc.Summary()->SetTitle(title);
        ASSERT_TRUE(doc.OnSaveDocument(Path("bytes.sms")));
    }
    const std::string before = ReadFileBytes(Path("bytes.sms"));
    Result r = Run({"dump", Path("bytes.sms")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Json dump = Json::parse(r.out); // well-formed UTF-8 throughout
    const std::string R = "\xEF\xBF\xBD";
    // A new document has four records, 0 to 3, so the clip appended to the body is the fifth, at
    // index 4.
    EXPECT_EQ(dump["tree"][4]["label"], "v - clip" + R + ".rm");
    EXPECT_EQ(dump["regions"][0]["name"], "re" + R + R);
    EXPECT_EQ(dump["summary"]["title"], "T" + R + R + "tle");

    EXPECT_EQ(ReadFileBytes(Path("bytes.sms")), before);
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();
    ASSERT_TRUE(doc.OnOpenDocument(Path("bytes.sms")));
    // Read through the core, the label still has its raw byte: the marks are made for the dump's
    // output and are neither stored nor part of opening a document.
    EXPECT_EQ(tree.Label(tree.LastChild(GetBodyNode(tree))), label);
    EXPECT_EQ(doc.Regions().At(0).name, name);
    EXPECT_EQ(doc.Summary()->GetTitle(), title);
}

TEST_F(CliTest, DumpWarnsOfAForeignIdentifierOnOneLineAndGoesOn) {
    const std::string sms = BuildDemo();
    CompoundFileStorage storage;
    std::string error;
    ASSERT_TRUE(storage.LoadFromFile(sms, error)) << error;
    std::string stream = *storage.FindStream(kDocumentStreamName);
    // Bytes 4 to 11 are a length byte of 7 and the seven letters of the identifier. Checking them
    // first keeps the patch below from hitting something else if the layout changes.
    ASSERT_EQ(stream.substr(4, 8), std::string("\x07Kelvane"));
    // The new text also has seven letters, so the length byte stays right and nothing after it
    // moves.
    stream.replace(5, 7, "Foreign");
    storage.WriteStream(kDocumentStreamName, stream);
    ASSERT_TRUE(storage.SaveToFile(sms, error)) << error;

    Result r = Run({"dump", sms});
    // A foreign identifier is a warning: the exit code stays 0, and the warning goes to standard
    // error so that standard output still parses as JSON.
    EXPECT_EQ(r.code, 0);
    ExpectOneLine(r.err);
    EXPECT_NE(r.err.find("storage identifiers"), std::string::npos) << r.err;
    const Json dump = Json::parse(r.out);
    EXPECT_EQ(dump["identifier"], "Foreign");
    // The demo has 18 records, so the count shows that reading went on past the identifier to the
    // end of the tree.
    EXPECT_EQ(dump["tree"].size(), 18u);
}

TEST_F(CliTest, UnreadableDocumentFailsOnOneLine) {
    WriteFileBytes(Path("junk.sms"), "not a compound file");
    // One file exists but has the wrong content, the other does not exist; both must fail in the
    // same form, with the file's name first.
    for (const std::string& file : {Path("junk.sms"), Path("missing.sms")}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"dump", file},
              std::vector<std::string>{"publish", file, "-o", Path("out.smi"), "--metafile"}}) {
            Result r = Run(args);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.out, "");
            ExpectOneLine(r.err);
            EXPECT_EQ(r.err.rfind(file + ": ", 0), 0u) << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(Path("out.smi")));
    // The metafile would lie beside the document as junk.ram, so its absence shows that publish
    // reads the document before it writes anything.
    EXPECT_FALSE(fs::exists(Path("junk.ram")));
}

// The version is the program's own, on standard output; --help names the option.
TEST_F(CliTest, VersionIsOneLineOnStandardOutput) {
    Result r = Run({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string("kelvane-cli ") + KELVANE_VERSION_STRING + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_NE(Run({"--help"}).out.find("kelvane-cli --version\n"), std::string::npos);
    r = Run({"--version", "x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kelvane-cli --version: expected nothing after it (see kelvane-cli --help)\n");
}

// --- publish ----------------------------------------------------------------------------

TEST_F(CliTest, PublishToAFileEqualsPublishToStandardOutputAndTheWriter) {
    const std::string sms = BuildDemo();
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote);
        // The target is given outright because its default depends on -o in a local publish, and
        // the two runs below must differ in nothing but where the script goes.
        std::vector<std::string> args = {"publish", sms, "--target", "show.smi", "--no-metafile"};
        if (remote)
            args.push_back("--remote");
        Result toStdout = Run(args);
        ASSERT_EQ(toStdout.code, 0) << toStdout.err;
        EXPECT_EQ(toStdout.err, "");
        // Extends the same argument list, so that the second run is the first one plus -o.
        args.insert(args.end(), {"-o", Path("out.smi")});
        Result toFile = Run(args);
        ASSERT_EQ(toFile.code, 0) << toFile.err;
        EXPECT_EQ(toFile.out, "");
        const std::string file = ReadFileBytes(Path("out.smi"));
        EXPECT_EQ(file, toStdout.out);
        // With an empty settings store the options fall back to indent 3 and verbose, which the
        // writer is given here.
        EXPECT_EQ(file, WriterScript(sms, 3, true, "show.smi", remote));
        EXPECT_NE(file.find(remote ? "rtsp://media.example.com/media/" : "file:///home/ann/media/"),
                  std::string::npos);
    }
}

TEST_F(CliTest, PublishTargetDefaults) {
    const std::string sms = BuildDemo();
    const std::string out = Path("scripts.d/other.smi");
    fs::create_directory(Path("scripts.d"));
    struct Case {
        std::vector<std::string> extra;
        std::string target;
        bool remote;
    };
    // In a local publish the target is the -o path, or else the document's full path ending in
    // .smi. In a remote one it is the bare name demo.smi whatever -o says, and --target overrides
    // the default.
    const Case cases[] = {
        {{}, Path("demo.smi"), false},    {{"-o", out}, out, false},
        {{"--remote"}, "demo.smi", true}, {{"--remote", "-o", out}, "demo.smi", true},
        {{"--target", "T"}, "T", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"publish", sms, "--no-metafile"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        // Empty standard output means that -o took the script, so it is read from that file
        // instead.
        const std::string script = r.out.empty() ? ReadFileBytes(out) : r.out;
        EXPECT_EQ(script, WriterScript(sms, 3, true, c.target, c.remote));
        // Keeps a script from one case from being read in the next. For cases without -o there is
        // no file, and remove then just returns false.
        fs::remove(out);
    }
}

TEST_F(CliTest, PublishOptionsDefaultToTheSettingsStore) {
    const std::string sms = BuildDemo();
    // Indent 5 and verbose off both differ from the defaults of 3 and on, so a run that ignored
    // the store would show.
    settings_->WriteProfileInt("Script", "Indent", 5);
    settings_->WriteProfileInt("Script", "Verbose", 0);
    settings_->WriteProfileInt("Script", "GenRAM", 0);
    const std::string target = Path("demo.smi");
    struct Case {
        std::vector<std::string> extra;
        int indent;
        bool verbose;
        bool metafile;
    };
    // The first row takes all three values from the store and the others override some of them.
    // Indent 0 is among them to show that a zero counts as a given value, not as a missing option.
    const Case cases[] = {
        {{}, 5, false, false},
        {{"--indent", "0"}, 0, false, false},
        {{"--indent=12", "--verbose"}, 12, true, false},
        {{"--quiet", "--metafile"}, 5, false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"publish", sms};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, WriterScript(sms, c.indent, c.verbose, target, false));
        EXPECT_EQ(fs::exists(Path("demo.ram")), c.metafile);
        fs::remove(Path("demo.ram"));
    }
}

TEST_F(CliTest, PublishRefusesBadOptionsOnOneLine) {
    const std::string sms = BuildDemo();
    // The list covers missing and surplus words, bad and missing values, contradicting pairs, a
    // value on a flag that takes none, the input named as output, an unknown command and no words
    // at all.
    const std::vector<std::vector<std::string>> cases = {
        {"publish"},
        {"publish", sms, sms},
        {"publish", sms, "--indent", "-1"},
        {"publish", sms, "--indent", "3x"},
        {"publish", sms, "--indent"},
        {"publish", sms, "--verbose", "--quiet"},
        {"publish", sms, "--metafile", "--no-metafile"},
        {"publish", sms, "--remote=yes"},
        {"publish", sms, "--colour"},
        {"publish", sms, "-o", sms},
        {"build", sms},
        {"dump"},
        {"frobnicate"},
        {},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Result r = Run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        ExpectOneLine(r.err);
    }
    EXPECT_TRUE(fs::exists(sms));
    // One of the cases sent the script onto the document itself, so the document is read back in
    // full and not just checked for being there.
    EXPECT_EQ(DumpJson(sms)["tree"].size(), 18u);
}

TEST_F(CliTest, EveryCommandRefusesAnUnknownOptionNamingIt) {
    const std::string sms = BuildDemo();
    const std::string json = std::string(KELVANE_SOURCE_DIR) + "/examples/demo.json";
    struct Case {
        std::vector<std::string> args;
        std::string named; // what the one line must quote
    };
    // The message must quote the option without its value: "--pretty=2" is reported as '--pretty'.
    const Case cases[] = {
        {{"build", "--x", json, Path("x.sms")}, "'--x'"},
        {{"build", json, Path("x.sms"), "-q"}, "'-q'"},
        {{"dump", sms, "--x"}, "'--x'"},
        {{"dump", "--pretty=2", sms}, "'--pretty'"},
        {{"publish", sms, "--x"}, "'--x'"},
        {{"publish", sms, "-q"}, "'-q'"},
        // A prefix of an option is not the option.
        {{"publish", sms, "--verb"}, "'--verb'"},
        {{"publish", sms, "--ftp", "x"}, "'--ftp'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Result r = Run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        ExpectOneLine(r.err);
        EXPECT_NE(r.err.find("unknown option " + c.named), std::string::npos) << r.err;
    }
    // Both build cases name a readable input and a free output path, so the unknown option alone
    // has to stop them.
    EXPECT_FALSE(fs::exists(Path("x.sms")));
}

// Every command the usage text lists, also one added later, refuses an option it does not
// know before it touches a file.
TEST_F(CliTest, EveryListedCommandRefusesAnUnknownOption) {
    const std::string sms = BuildDemo();
    std::vector<std::string> commands;
    std::istringstream usage(UsageText());
    for (std::string line; std::getline(usage, line);) {
        const std::string lead = "  kelvane-cli ";
        // Takes the word between the 14 characters of lead and the next space, so a line starting
        // "  kelvane-cli dump " gives "dump". Without a further space the count is huge and substr
        // stops at the end of the line.
        if (line.rfind(lead, 0) == 0)
            commands.push_back(line.substr(lead.size(), line.find(' ', lead.size()) - lead.size()));
    }
    // If the usage layout changed and no line matched, the loop below would pass without testing
    // anything; three is the number for build, dump and publish.
    ASSERT_GE(commands.size(), 3u);
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        Result r = Run({command, sms, Path("out.x"), "--no-such-option"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        ExpectOneLine(r.err);
        EXPECT_NE(r.err.find("unknown option '--no-such-option'"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Path("out.x")));
    }
}

TEST_F(CliTest, OptionValuesAndPositionalWordsInAnyOrder) {
    const std::string sms = BuildDemo();
    const std::string want = WriterScript(sms, 2, false, "T", false);
    // The rows mix the ways to give a value: as the next word, after an equals sign, and joined
    // directly to -o. They also place the document first, last and after "--", and use --output
    // for -o.
    const std::vector<std::vector<std::string>> cases = {
        {"publish", "--indent", "2", "--quiet", "--target=T", "-o", Path("o.smi"), sms},
        {"publish", "-o" + Path("o.smi"), "--quiet", sms, "--target", "T", "--indent=2"},
        {"publish", "--quiet", "--indent=2", "--target", "T", "--output", Path("o.smi"), "--", sms},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ReadFileBytes(Path("o.smi")), want);
        // Removed so that each row has to write the file itself and cannot pass on the one before.
        fs::remove(Path("o.smi"));
    }
    // After "--" a word that looks like an option is a file name.
    Result r = Run({"dump", "--", "--x.sms"});
    EXPECT_EQ(r.code, 1);
    // The complaint begins with the file's name, which shows that the word was taken as a path
    // that cannot be read and not as an unknown option.
    EXPECT_EQ(r.err.rfind("--x.sms: ", 0), 0u) << r.err;
}

// The document, the script and the current folder are kept apart, so the place of the metafile
// shows which of them it follows.
TEST_F(CliTest, LocalMetafileLiesBesideTheDocument) {
    fs::create_directory(Path("docs"));
    fs::create_directory(Path("out"));
    const std::string sms = BuildDemo("docs/demo.sms");
    Result r = Run({"publish", sms, "-o", Path("out/show.smi"), "--metafile"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(Path("out/show.smi")));
    EXPECT_FALSE(fs::exists(Path("out/show.ram")));
    const std::string ram = ReadFileBytes(Path("docs/demo.ram"));
    // It points at the script written, wherever that went.
    EXPECT_EQ(ram, ToTextMode(FormatMetafile(clock::LocalDateTimeText(kEpoch), sms,
                                             Path("out/show.smi"), false)));
    // The path is absolute, so the address has three slashes after "file:". The CR comes from the
    // text-mode conversion, and Lines leaves it on.
    EXPECT_EQ(Lines(ram).back(), "file://" + Path("out/show.smi") + "\r");

    // A script on standard output has no file: the address is the document's name with .smi.
    r = Run({"publish", sms, "--metafile"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The second run writes to the same metafile, so the changed address also shows that the older
    // one was replaced.
    EXPECT_EQ(Lines(ReadFileBytes(Path("docs/demo.ram"))).back(),
              "file://" + Path("docs/demo.smi") + "\r");
}

TEST_F(CliTest, ScriptOntoTheMetafileIsRefusedBeforeAnythingIsWritten) {
    fs::create_directory(Path("work"));
    const std::string sms = BuildDemo();
    // Known contents make any write to either place visible, including one that only empties the
    // file.
    WriteFileBytes(Path("demo.ram"), "old local");
    WriteFileBytes(Path("work/demo.ram"), "old remote");
    struct Case {
        std::vector<std::string> args;
        std::string script; // the path the script would go to
    };
    // The second case spells the same file another way, so comparing the two path texts would not
    // be enough. The message still quotes the path as it was typed.
    const Case cases[] = {
        {{"publish", sms, "-o", Path("demo.ram"), "--metafile"}, Path("demo.ram")},
        {{"publish", sms, "-o", Path("work/../demo.ram"), "--metafile"}, Path("work/../demo.ram")},
        // The remote metafile goes to the current folder.
        {{"publish", sms, "--remote", "-o", "demo.ram", "--metafile"}, "demo.ram"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Run as a process because the relative name in the last case depends on the current
        // folder, which can be set for a child without disturbing this process.
        Result r = RunProcess(c.args, Path("work"));
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  c.script + ": is where the metafile goes; the script is not written there\n");
        EXPECT_EQ(ReadFileBytes(Path("demo.ram")), "old local");
        EXPECT_EQ(ReadFileBytes(Path("work/demo.ram")), "old remote");
    }
    // Without --metafile the name is free.
    Result r = Run({"publish", sms, "-o", Path("demo.ram"), "--no-metafile"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(ReadFileBytes(Path("demo.ram")).find("</smil>"), std::string::npos);
}

TEST_F(CliTest, FailedPublishLeavesNoOutputFile) {
    const std::string sms = BuildDemo();
    // The script's folder does not exist: nothing is written, not even the metafile.
    Result r = Run({"publish", sms, "-o", Path("nowhere/out.smi"), "--metafile"});
    EXPECT_EQ(r.code, 1);
    ExpectOneLine(r.err);
    EXPECT_NE(r.err.find(Path("nowhere/out.smi")), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    // The metafile's folder is fine here, so its absence shows that a failed script stops the
    // publish before the metafile is tried.
    EXPECT_FALSE(fs::exists(Path("demo.ram")));

    // The script is written, then the metafile cannot be: a folder holds its name.
    fs::create_directory(Path("docs"));
    const std::string doc = Path("docs/demo.sms");
    fs::copy_file(sms, doc);
    // A folder cannot be written as a file, so this makes the metafile step fail while the script,
    // which goes elsewhere, can succeed.
    fs::create_directory(Path("docs/demo.ram"));
    r = Run({"publish", doc, "-o", Path("script.smi"), "--metafile"});
    EXPECT_EQ(r.code, 1);
    ExpectOneLine(r.err);
    EXPECT_NE(r.err.find(Path("docs/demo.ram")), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(Path("docs/demo.ram")));
    // Exactly two entries may remain, the document and the folder; a leftover temporary file would
    // be a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("docs")), fs::directory_iterator()), 2);
}

// --- the binary ---------------------------------------------------------------------------

TEST_F(CliTest, ProcessBuildDumpPublishWithRemoteMetafile) {
    // RunProcess sets XDG_CONFIG_HOME to this config folder, so the binary finds the file as the
    // user's settings.
    fs::create_directories(Path("config/Torvenna"));
    WriteFileBytes(Path("config/Torvenna/Kelvane.ini"),
                   "[FTP]\nServer=stream.example.com\nDir=shows\n[Script]\nIndent=2\n");
    fs::create_directory(Path("work"));
    const std::string sms = Path("demo.sms");

    Result r = RunProcess({"build", std::string(KELVANE_SOURCE_DIR) + "/examples/demo.json", sms},
                          Path("work"));
    ASSERT_EQ(r.code, 0) << r.err;
    // Joined so that one check covers both: a successful build prints nothing at all.
    EXPECT_EQ(r.out + r.err, "");

    r = RunProcess({"dump", sms}, Path("work"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out)["summary"]["created"], clock::LocalDateTimeText(kEpoch));

    r = RunProcess({"publish", sms, "--remote", "--metafile"}, Path("work"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Indent 2 comes from the settings file, while verbose is not set there and keeps its default
    // of on.
    EXPECT_EQ(r.out, WriterScript(sms, 2, true, "demo.smi", true));
    // The remote metafile goes to the current folder, with server and dir from the store.
    const std::string ram = ReadFileBytes(Path("work/demo.ram"));
    // The address is put together from the server, the folder, the document's name as a further
    // folder, and the script: stream.example.com, shows, demo, demo.smi.
    EXPECT_EQ(ram, ToTextMode(FormatMetafile(clock::LocalDateTimeText(kEpoch), sms,
                                             "stream.example.com/shows/demo/demo.smi", true)));
    // A local metafile would lie here, beside the document; the remote one must not.
    EXPECT_FALSE(fs::exists(Path("demo.ram")));
    // Reading the settings wrote nothing into the store.
    EXPECT_EQ(ReadFileBytes(Path("config/Torvenna/Kelvane.ini")),
              "[FTP]\nServer=stream.example.com\nDir=shows\n[Script]\nIndent=2\n");
}

// Damaged compound files make libgsf log CRITICAL and WARNING lines; none reach standard
// error, which holds only the tool's own line, on failure and on success alike.
TEST_F(CliTest, ProcessShowsNoLibraryDiagnostics) {
    const std::string fixtures = std::string(KELVANE_FIXTURES_DIR) + "/cli/";
    struct Case {
        const char* file;
        int code;
    };
    const Case cases[] = {
        {"unreadable-child-entry.sms", 1},        // a WARNING, then the failure
        {"bad-directory-entries.sms", 1},         // CRITICALs, then the failure
        {"readable-with-a-bad-entry.sms", 0},     // CRITICALs, and the document reads
        {"foreign-identifier-short-tree.sms", 1}, // a warning of our own, then the failure
    };
    for (const Case& c : cases) {
        const std::string file = fixtures + c.file;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"dump", file},
              std::vector<std::string>{"publish", file, "--no-metafile"}}) {
            SCOPED_TRACE(::testing::PrintToString(args));
            // The child's whole standard error is captured, so a line that libgsf printed on its
            // own would show up here.
            Result r = RunProcess(args, dir_);
            EXPECT_EQ(r.code, c.code);
            // The readable file must give output and a silent standard error, though the library
            // logs CRITICAL lines while reading it.
            if (c.code == 0) {
                EXPECT_EQ(r.err, "");
                EXPECT_FALSE(r.out.empty());
                continue;
            }
            EXPECT_EQ(r.out, "");
            // In the foreign-identifier case the tool has a warning as well as a failure to
            // report; one line means that the failure alone is printed.
            ExpectOneLine(r.err);
            EXPECT_EQ(r.err.rfind(file + ": cannot read the document: ", 0), 0u) << r.err;
        }
    }
}

TEST_F(CliTest, ProcessFailureIsOneLineAndExitOne) {
    WriteFileBytes(Path("bad.json"), R"({"regions":[{},{"width":-5}]})");
    Result r = RunProcess({"build", Path("bad.json"), Path("bad.sms")}, dir_);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // The whole message is compared, including the allowed range, whose upper end 4294967295 is
    // the largest 32-bit unsigned value.
    EXPECT_EQ(r.err,
              Path("bad.json") + ": regions[1].width: -5 is out of range (0 to 4294967295)\n");
    EXPECT_FALSE(fs::exists(Path("bad.sms")));

    r = RunProcess({"publish", Path("missing.sms"), "-o", Path("x.smi")}, dir_);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    ExpectOneLine(r.err);
    // With -o given, a document that cannot be read must not leave an empty script behind.
    EXPECT_FALSE(fs::exists(Path("x.smi")));
}

} // namespace
} // namespace kelvane::cli
