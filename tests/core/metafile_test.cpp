/*
 * Checks the small text file that points a player at a published SMIL script, and the settings
 * that steer script output. Names and addresses are derived from the document path by pure string
 * functions, tested first with Windows and POSIX paths alike; the writing functions then combine
 * them with the frozen time and store the result with CR LF line ends. The remote form can take
 * its host and folder from a SettingsStore, for which MemoryStore stands in. The ScriptOptions
 * tests use the same store to check defaults, key names and the order of writes.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/settings_store_iface.h"
#include "model_test_support.h"
#include "script/metafile.h"
#include "script/script_options.h"

namespace kelvane {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

// An in-memory settings store that records the order of its writes.
class MemoryStore : public SettingsStore {
  public:
    // An absent key gives the default; a stored text that is not a number makes std::stoi throw.
    int GetProfileInt(const std::string& section, const std::string& key,
                      int defaultValue) const override {
        auto it = values.find({section, key});
        return it == values.end() ? defaultValue : std::stoi(it->second);
    }
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const override {
        auto it = values.find({section, key});
        return it == values.end() ? defaultValue : it->second;
    }
    // Integers are kept as text, so both kinds of value share one map and one log, and a value
    // written as an integer can be read as a string.
    void WriteProfileInt(const std::string& section, const std::string& key, int value) override {
        WriteProfileString(section, key, std::to_string(value));
    }
    void WriteProfileString(const std::string& section, const std::string& key,
                            const std::string& value) override {
        // A second write to the same key replaces the value here but adds another entry to the log
        // below.
        values[{section, key}] = value;
        writes.push_back(section + "/" + key + "=" + value);
    }
    // Public so that a test can fill in settings directly, without leaving entries in writes.
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::vector<std::string> writes;
};

// kTime is the text for the frozen second 1000000000 in UTC, with the day padded to two places. It
// holds only while the clock value and the zone set here stay as they are.
class MetafileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        clock::SetNowForTesting(1000000000);
    }
    void TearDown() override { clock::SetNowForTesting(std::nullopt); }
    static constexpr const char* kTime = "Sun Sep  9 01:46:40 2001";
};

// Local addresses end up with three slashes in both styles: a Windows path gets an extra one,
// while a POSIX path brings its own. The text has bare line feeds at this stage.
TEST_F(MetafileTest, Text) {
    struct Case {
        const char* docPath;
        const char* address;
        bool remote;
        const char* last;
    } cases[] = {
        {R"(C:\Shows\demo.sms)", R"(C:\Shows\demo.smi)", false, R"(file:///C:\Shows\demo.smi)"},
        {"/home/ann/shows/demo.sms", "/home/ann/shows/demo.smi", false,
         "file:///home/ann/shows/demo.smi"},
        {R"(C:\Shows\demo.sms)", "host/media/demo/demo.smi", true,
         "rtsp://host/media/demo/demo.smi"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatMetafile(kTime, c.docPath, c.address, c.remote),
                  std::string("# Generated SMIL metafile\n# Time: ") + kTime +
                      "\n# Source: " + c.docPath + "\n" + c.last + "\n");
    }
}

// The metafile and the script share the document's folder and its name up to the last point. Both
// "/" and "\" count as folder separators whatever the platform, and an empty path gives empty
// names.
TEST_F(MetafileTest, LocalNamesLieBesideTheDocument) {
    struct Case {
        const char* docPath;
        const char* file;
        const char* address;
    } cases[] = {
        {R"(C:\Shows\demo.sms)", R"(C:\Shows\demo.ram)", R"(C:\Shows\demo.smi)"},
        {"/home/ann/shows/demo.sms", "/home/ann/shows/demo.ram", "/home/ann/shows/demo.smi"},
        {"/home/ann/shows/demo.v2.sms", "/home/ann/shows/demo.v2.ram",
         "/home/ann/shows/demo.v2.smi"},
        // A point in a folder name is no extension.
        {R"(C:\old.set\demo)", R"(C:\old.set\demo.ram)", R"(C:\old.set\demo.smi)"},
        {"/home/a.b/demo", "/home/a.b/demo.ram", "/home/a.b/demo.smi"},
        {"demo.sms", "demo.ram", "demo.smi"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalMetafilePath(c.docPath), c.file) << c.docPath;
        EXPECT_EQ(LocalMetafileAddress(c.docPath), c.address) << c.docPath;
    }
}

// The folder gets a slash at each end, with "" and "/" both meaning the top. The address is host,
// folder, document name as a folder, then the script: "host" with "a/b" and demo.sms gives "host"
// + "/a/b/" + "demo/" + "demo.smi".
TEST_F(MetafileTest, RemoteNamesAndAddresses) {
    EXPECT_EQ(NormalizeRemoteDir(""), "/");
    EXPECT_EQ(NormalizeRemoteDir("/"), "/");
    EXPECT_EQ(NormalizeRemoteDir("a/b"), "/a/b/");
    EXPECT_EQ(NormalizeRemoteDir("/media/"), "/media/");
    EXPECT_EQ(NormalizeRemoteDir("media/"), "/media/");

    struct Case {
        const char* docPath;
        const char* dir;
        const char* name;
        const char* address;
    } cases[] = {
        {R"(C:\Shows\demo.sms)", "media", "demo.ram", "host/media/demo/demo.smi"},
        {R"(C:\Shows\demo.sms)", "/", "demo.ram", "host/demo/demo.smi"},
        {R"(C:\Shows\demo.sms)", "", "demo.ram", "host/demo/demo.smi"},
        {"/home/ann/shows/demo.sms", "a/b", "demo.ram", "host/a/b/demo/demo.smi"},
        {R"(C:\old.set\demo)", "media", "demo.ram", "host/media/demo/demo.smi"},
        {"/srv/x.y/show.final.sms", "/m/", "show.final.ram", "host/m/show.final/show.final.smi"},
        {"", "media", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteMetafileName(c.docPath), c.name) << c.docPath;
        // An empty document path gives an empty address, not a bare host and folder.
        EXPECT_EQ(RemoteMetafileAddress("host", c.dir, c.docPath), c.address) << c.docPath;
    }
}

TEST_F(MetafileTest, LocalMetafileFile) {
    TempDir dir;
    const std::string doc = dir / "demo.sms";
    std::string error, written;
    // With an empty second argument the metafile points at demo.smi beside the document, the
    // address that LocalMetafileAddress derives.
    ASSERT_TRUE(WriteLocalMetafile(doc, "", error, &written)) << error;
    EXPECT_EQ(written, dir / "demo.ram");
    EXPECT_EQ(ReadFileBytes(dir / "demo.ram"),
              std::string("# Generated SMIL metafile\r\n# Time: ") + kTime +
                  "\r\n# Source: " + doc + "\r\nfile://" + (dir / "demo.smi") + "\r\n");

    // An existing metafile is replaced; nothing else is left in the folder.
    ASSERT_TRUE(WriteLocalMetafile(doc, "", error)) << error;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"demo.ram"});
}

// The server and folder come from the FTP section. The document path is used only for names and
// the Source line, so a Windows path works here while the file itself goes into the temporary
// folder.
TEST_F(MetafileTest, RemoteMetafileFileFromSettings) {
    TempDir dir;
    MemoryStore store;
    store.values[{"FTP", "Server"}] = "stream.example.com";
    store.values[{"FTP", "Dir"}] = "media";
    std::string error, written;
    ASSERT_TRUE(
        WriteRemoteMetafile(store, R"(C:\Shows\demo.sms)", dir.path().string(), error, &written))
        << error;
    EXPECT_EQ(written, dir / "demo.ram");
    EXPECT_EQ(ReadFileBytes(dir / "demo.ram"),
              std::string("# Generated SMIL metafile\r\n# Time: ") + kTime +
                  "\r\n# Source: C:\\Shows\\demo.sms\r\n"
                  "rtsp://stream.example.com/media/demo/demo.smi\r\n");
}

// An unsaved document is no failure: the call returns true and writes no file. The strings start
// out as "stale" to show that old results are cleared, so an empty written path is how a caller
// tells this case apart.
TEST_F(MetafileTest, EmptyDocumentPathWritesNothing) {
    TempDir dir;
    std::string error = "stale", written = "stale";
    EXPECT_TRUE(WriteLocalMetafile("", "", error, &written));
    EXPECT_EQ(error, "");
    EXPECT_EQ(written, "");
    EXPECT_TRUE(WriteRemoteMetafile("", "host", "media", dir.path().string(), error, &written));
    EXPECT_EQ(written, "");
    EXPECT_TRUE(dir.Entries().empty());
}

// The folders do not exist and are not created. Each message names the metafile that could not be
// written, not the document.
TEST_F(MetafileTest, FailureNamesTheFile) {
    TempDir dir;
    const std::string doc = dir / "missing/demo.sms";
    std::string error;
    EXPECT_FALSE(WriteLocalMetafile(doc, "", error));
    EXPECT_NE(error.find("\"" + (dir / "missing/demo.ram") + "\""), std::string::npos) << error;

    EXPECT_FALSE(WriteRemoteMetafile(doc, "host", "", dir / "nowhere", error));
    EXPECT_NE(error.find(dir / "nowhere/demo.ram"), std::string::npos) << error;
}

// These are the values a user gets before anything was saved, so a changed default alters the
// script output of such users.
TEST(ScriptOptionsTest, DefaultsWhenTheStoreIsEmpty) {
    MemoryStore store;
    ScriptOptions o = ScriptOptions::Load(store);
    EXPECT_EQ(o.Indent, 3);
    EXPECT_EQ(o.TimeFormat, 1);
    EXPECT_EQ(o.Verbose, 1);
    EXPECT_EQ(o.UseName, 1);
    EXPECT_EQ(o.GenRAM, 1);
}

// The saved values all differ from the defaults (25 against 3, 0 against 1), so a key that Load
// missed or spelled differently would fall back to its default and fail the test.
TEST(ScriptOptionsTest, SaveWritesInOrderAndLoadReadsBack) {
    MemoryStore store;
    ScriptOptions o;
    o.Indent = 25;
    o.TimeFormat = 0;
    o.Verbose = 0;
    o.UseName = 0;
    o.GenRAM = 0;
    o.Save(store);
    EXPECT_EQ(store.writes, (std::vector<std::string>{"Script/Indent=25", "Script/TimeFormat=0",
                                                      "Script/Verbose=0", "Script/UseName=0",
                                                      "Script/GenRAM=0"}));
    ScriptOptions back = ScriptOptions::Load(store);
    EXPECT_EQ(back.Indent, 25);
    EXPECT_EQ(back.TimeFormat, 0);
    EXPECT_EQ(back.Verbose, 0);
    EXPECT_EQ(back.UseName, 0);
    EXPECT_EQ(back.GenRAM, 0);
}

} // namespace
} // namespace kelvane
