#include "publish/remote_publish.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "base/clock.h"
#include "base/settings_store_iface.h"
#include "model/document.h"
#include "model/tree_ops.h"
#include "model_test_support.h"
#include "publish/local_publish.h"
#include "script/smil_writer.h"

namespace kelvane {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

class StringStore : public SettingsStore {
  public:
    int GetProfileInt(const std::string& section, const std::string& key,
                      int defaultValue) const override {
        auto it = values.find(section + "/" + key);
        return it == values.end() ? defaultValue : std::stoi(it->second);
    }
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const override {
        auto it = values.find(section + "/" + key);
        return it == values.end() ? defaultValue : it->second;
    }
    void WriteProfileInt(const std::string& section, const std::string& key, int v) override {
        WriteProfileString(section, key, std::to_string(v));
    }
    void WriteProfileString(const std::string& section, const std::string& key,
                            const std::string& value) override {
        values[section + "/" + key] = value;
    }
    std::map<std::string, std::string> values;
};

// What the fake dialogs saw of the temporary file while the account dialog was open.
struct SeenFile {
    std::string remoteName;
    std::string path;
    bool existed = false;
    unsigned mode = 0;
    std::string bytes;
};

// Scripted dialogs: they record the order they ran in and what the account dialog was given.
class FakeUi : public RemotePublishUi {
  public:
    explicit FakeUi(CKelvaneDoc& doc) : doc_(doc) {}

    bool EditPlayerAttributes() override {
        calls.push_back("player");
        if (playerOk)
            doc_.ApplyPlayerAttributes(400, 300, 0);
        return playerOk;
    }
    void RunFtpDialog(const std::string& remoteName, const std::string& localFile) override {
        calls.push_back("ftp");
        seen.remoteName = remoteName;
        seen.path = localFile;
        struct stat st {};
        seen.existed = ::stat(localFile.c_str(), &st) == 0;
        seen.mode = st.st_mode & 0777;
        seen.bytes = ReadFileBytes(localFile);
        if (duringDialog)
            duringDialog();
    }

    bool playerOk = true;
    std::function<void()> duringDialog;
    std::vector<std::string> calls;
    SeenFile seen;

  private:
    CKelvaneDoc& doc_;
};

class RemotePublishTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock::SetNowForTesting(1000000000);
        BuildInitialTree(tree);
        const NodeId seq = tree.AppendChild(GetBodyNode(tree), {NodeKind::Sequence, 0, "Sequence"});
        tree.AppendChild(seq, {NodeKind::Image, 1500, "main - a.gif"});
        doc.Regions().AddRegion(CSmilRegion("main", "", 0, 0, 10, 10, kNoColor, -1));
        doc.SetPathName("/home/ann/shows/demo.sms");
        doc.ApplyPlayerAttributes(320, 240, 0);
        doc.SetBaseAddressesRaw("/home/ann/media/", "media.example.com/shows/");
        options.tempFolder = temp.path().string();
        options.metafileFolder = meta.path().string();
        options.verbose = true;
    }
    void TearDown() override { clock::SetNowForTesting(std::nullopt); }

    // The script file the writer makes for the document as it stands.
    std::string ExpectedScript() const {
        const ScriptInputs in = ScriptInputs::FromDocument(doc, options.indent, options.verbose);
        return ToTextMode(GenerateScript(tree, in, "demo.smi", true).text);
    }

    PresentationTree tree;
    CKelvaneDoc doc;
    StringStore store;
    TempDir temp, meta;
    RemotePublishOptions options;
};

TEST(RemotePublishNames, RemoteScriptNameAndStreamingHost) {
    const std::pair<const char*, const char*> names[] = {
        {"demo.sms", "demo"}, {"demo", "demo"}, {"a.b.sms", "a.b"}, {"", "script"}};
    for (const auto& [title, name] : names)
        EXPECT_EQ(RemoteScriptName(title), name) << title;

    const std::pair<const char*, const char*> hosts[] = {
        {"media.example.com", "media.example.com"},
        {"media.example.com:2121", "media.example.com"},
        {"ftp://media.example.com/", "media.example.com"},
        {"ftps://media.example.com:990", "media.example.com"},
        {"[::1]:21", "[::1]"},
        {"", ""}, // no host: as typed
        {"host:notaport", "host:notaport"},
        // A field stored with credentials names only its host in the metafile.
        {"ftp://ann:s3cret@media.example.com:21", "media.example.com"},
        {"ann:s3cret@media.example.com", "media.example.com"},
        {"ftps://a@b:s3cret@media.example.com", "media.example.com"},
        {"x@ftp://s3cret@host", "host"},
    };
    for (const auto& [field, host] : hosts)
        EXPECT_EQ(StreamingHostOf(field), host) << field;
}

TEST_F(RemotePublishTest, ScriptInPrivateTempFileThenDialogThenRemovalThenMetafile) {
    store.values["FTP/Server"] = "old.example.com";
    store.values["FTP/Dir"] = "old";
    FakeUi ui(doc);
    // The account typed in the dialog is what the metafile names.
    ui.duringDialog = [&] {
        store.values["FTP/Server"] = "ftps://stream.example.com:990";
        store.values["FTP/Dir"] = "media";
    };

    const RemotePublishResult r = PublishRemotely(ui, doc, tree, store, options);

    ASSERT_EQ(r.outcome, RemotePublishOutcome::Done) << r.error;
    EXPECT_EQ(ui.calls, std::vector<std::string>{"ftp"}); // the player was sized already
    EXPECT_EQ(ui.seen.remoteName, "demo");
    EXPECT_TRUE(ui.seen.existed);
    EXPECT_EQ(ui.seen.mode, 0600u);
    EXPECT_EQ(std::filesystem::path(ui.seen.path).parent_path(), temp.path());
    EXPECT_EQ(std::filesystem::path(ui.seen.path).filename().string().rfind("~SS", 0), 0u);
    // Remote addresses, CR LF, and the name on the server in the closing comment.
    EXPECT_EQ(ui.seen.bytes, ExpectedScript());
    EXPECT_NE(ui.seen.bytes.find("media.example.com/shows/"), std::string::npos);
    EXPECT_NE(ui.seen.bytes.find("demo.smi"), std::string::npos);
    EXPECT_EQ(ui.seen.bytes.find("file:"), std::string::npos);

    EXPECT_TRUE(temp.Entries().empty());
    EXPECT_EQ(r.metafilePath, meta / "demo.ram");
    const std::string ram = ReadFileBytes(meta / "demo.ram");
    EXPECT_NE(ram.find("\r\nrtsp://stream.example.com/media/demo/demo.smi\r\n"), std::string::npos)
        << ram;
}

TEST_F(RemotePublishTest, UnsizedPlayerAsksFirst) {
    doc.SetPlayer(PlayerAttributes{}); // never sized
    FakeUi ui(doc);
    ui.playerOk = false;
    RemotePublishResult r = PublishRemotely(ui, doc, tree, store, options);
    EXPECT_EQ(r.outcome, RemotePublishOutcome::PlayerCancelled);
    EXPECT_EQ(ui.calls, std::vector<std::string>{"player"});
    EXPECT_TRUE(temp.Entries().empty());
    EXPECT_TRUE(meta.Entries().empty());

    // OK there: the script is made with the new size.
    ui.playerOk = true;
    ui.calls.clear();
    r = PublishRemotely(ui, doc, tree, store, options);
    EXPECT_EQ(r.outcome, RemotePublishOutcome::Done);
    EXPECT_EQ((std::vector<std::string>{"player", "ftp"}), ui.calls);
    EXPECT_NE(ui.seen.bytes.find("width=\"400\" height=\"300\""), std::string::npos)
        << ui.seen.bytes;

    // Only a zero width or height asks.
    for (const auto& [w, h, asks] :
         {std::tuple{0u, 200u, true}, std::tuple{200u, 0u, true}, std::tuple{1u, 1u, false}}) {
        PlayerAttributes p;
        p.width = w;
        p.height = h;
        doc.SetPlayer(p);
        ui.calls.clear();
        PublishRemotely(ui, doc, tree, store, options);
        EXPECT_EQ(ui.calls.front() == "player", asks) << w << "x" << h;
    }
}

TEST_F(RemotePublishTest, MetafileFollowsGenRamAndTheStoredAccount) {
    // A cancelled dialog writes nothing to the store: the metafile names the stored account.
    store.values["FTP/Server"] = "host";
    store.values["FTP/Dir"] = "a/b";
    FakeUi ui(doc);
    RemotePublishResult r = PublishRemotely(ui, doc, tree, store, options);
    ASSERT_EQ(r.outcome, RemotePublishOutcome::Done);
    EXPECT_NE(ReadFileBytes(meta / "demo.ram").find("rtsp://host/a/b/demo/demo.smi"),
              std::string::npos);

    std::filesystem::remove(meta / "demo.ram");
    options.genRam = false;
    r = PublishRemotely(ui, doc, tree, store, options);
    EXPECT_EQ(r.outcome, RemotePublishOutcome::Done);
    EXPECT_TRUE(r.metafilePath.empty());
    EXPECT_TRUE(meta.Entries().empty());
    EXPECT_TRUE(temp.Entries().empty());
}

TEST_F(RemotePublishTest, TitleWithoutPointAndEmptyTitle) {
    FakeUi ui(doc);
    doc.SetTitle("");
    PublishRemotely(ui, doc, tree, store, options);
    EXPECT_EQ(ui.seen.remoteName, "script");
    doc.SetTitle("show");
    PublishRemotely(ui, doc, tree, store, options);
    EXPECT_EQ(ui.seen.remoteName, "show");
}

TEST_F(RemotePublishTest, FileFailuresEndTheStepsAndLeaveNoTemporaryFile) {
    FakeUi ui(doc);

    // No temporary folder: no dialog, nothing written.
    RemotePublishOptions noTemp = options;
    noTemp.tempFolder = temp / "missing";
    RemotePublishResult r = PublishRemotely(ui, doc, tree, store, noTemp);
    EXPECT_EQ(r.outcome, RemotePublishOutcome::Failed);
    EXPECT_NE(r.error.find(temp / "missing"), std::string::npos) << r.error;
    EXPECT_TRUE(ui.calls.empty());
    EXPECT_TRUE(meta.Entries().empty());

    // A metafile that cannot be made: reported, and the temporary file is gone all the same.
    RemotePublishOptions noMeta = options;
    noMeta.metafileFolder = meta / "missing";
    r = PublishRemotely(ui, doc, tree, store, noMeta);
    EXPECT_EQ(r.outcome, RemotePublishOutcome::Failed);
    EXPECT_NE(r.error.find("demo.ram"), std::string::npos) << r.error;
    EXPECT_EQ(ui.calls, std::vector<std::string>{"ftp"});
    EXPECT_TRUE(temp.Entries().empty());

    // A file removed by someone else during the dialog counts as removed.
    ui.duringDialog = [&] { std::filesystem::remove(ui.seen.path); };
    r = PublishRemotely(ui, doc, tree, store, options);
    EXPECT_EQ(r.outcome, RemotePublishOutcome::Done) << r.error;

    // A dialog that fails out of the steps still takes the temporary file with it.
    ui.duringDialog = [] { throw std::runtime_error("dialog failed"); };
    EXPECT_THROW(PublishRemotely(ui, doc, tree, store, options), std::runtime_error);
    EXPECT_TRUE(temp.Entries().empty());
}

TEST_F(RemotePublishTest, TemporaryFolderDefaultsToTmpdir) {
    const char* old = std::getenv("TMPDIR");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    EXPECT_EQ(TemporaryFolder(), temp.path().string());
    FakeUi ui(doc);
    options.tempFolder.clear();
    PublishRemotely(ui, doc, tree, store, options);
    EXPECT_EQ(std::filesystem::path(ui.seen.path).parent_path(), temp.path());
    ::unsetenv("TMPDIR");
    EXPECT_EQ(TemporaryFolder(), "/tmp");
    if (saved)
        ::setenv("TMPDIR", saved->c_str(), 1);

    // Two files made at once never share a name.
    std::string a, b, error;
    const int fa = CreateScriptTempFile(temp.path().string(), a, error);
    const int fb = CreateScriptTempFile(temp.path().string() + "/", b, error);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::filesystem::path(b).parent_path(), temp.path());
    ::close(fa);
    ::close(fb);
}

} // namespace
} // namespace kelvane
