/*
 * Checks how a presentation tree becomes a SMIL script on disk and, if asked for, a metafile
 * beside the document. The fixture builds a small tree with matching ScriptInputs, and the tests
 * publish it into a temporary folder and compare the resulting bytes with kScriptFile. Script text
 * is generated with bare line feeds and gets CR LF when it is written. The failure tests pin the
 * order of work: a clash between script and metafile is refused first, then the script is written,
 * and the metafile follows only if that succeeded.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/clock.h"
#include "model/document.h"
#include "model/tree_ops.h"
#include "model_test_support.h"
#include "publish/local_publish.h"
#include "xml_check.h"

namespace kelvane {
namespace {

using testing::IsWellFormedXml;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// The tree, the inputs and kScriptFile belong together: a change to one of them needs the matching
// change in the others, since several tests compare the written file byte for byte.
class LocalPublishTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The frozen clock is state outside the fixture object, so TearDown has to give it back
        // with nullopt, or later tests in the same process would go on seeing this time.
        clock::SetNowForTesting(1000000000);
        BuildInitialTree(tree);
        NodeId seq = tree.AppendChild(GetBodyNode(tree), {NodeKind::Sequence, 0, "Sequence"});
        // The label splits into the region "main" and the source "a.gif", and the 1500
        // milliseconds come out as dur="1.5s" in kScriptFile.
        tree.AppendChild(seq, {NodeKind::Image, 1500, "main - a.gif"});
        in.verbose = false;
        in.indent = 1;
        // The name must match the region part of the image's label. The empty fit, kNoColor and -1
        // mean "not set" and leave no attribute on the region element.
        in.regions = {CSmilRegion("main", "", 0, 0, 10, 10, kNoColor, -1)};
    }
    void TearDown() override { clock::SetNowForTesting(std::nullopt); }

    PresentationTree tree;
    ScriptInputs in;
    // The script of the presentation above, as the file holds it.
    const std::string kScriptFile =
        "<smil>\r\n\r\n <head>\r\n  <meta name=\"generator\" content=\"Kelvane\"/>\r\n\r\n"
        "  <layout>\r\n   <root-layout background-color=\"#000000\" width=\"0\" height=\"0\"/>\r\n"
        "   <region id=\"main\" left=\"0\" top=\"0\" width=\"10\" height=\"10\"/>\r\n"
        "  </layout>\r\n </head>\r\n\r\n <body>\r\n  <seq>\r\n"
        "   <img src=\"a.gif\" region=\"main\" dur=\"1.5s\"/>\r\n  </seq>\r\n </body>\r\n\r\n"
        "</smil>\r\n";
};

// Only the last extension is cut off, so "a.b.sms" keeps "a.b"; an unsaved document, with no name
// to go by, gets "script".
TEST_F(LocalPublishTest, ProposedScriptName) {
    EXPECT_EQ(ProposedScriptName("demo.sms"), "demo");
    EXPECT_EQ(ProposedScriptName("demo"), "demo");
    EXPECT_EQ(ProposedScriptName("a.b.sms"), "a.b");
    EXPECT_EQ(ProposedScriptName(""), "script");
}

// Publishing needs both a path and at least one node below the Body. The emptyBody tree has its
// four fixed nodes but nothing in the Body, which is not enough.
TEST_F(LocalPublishTest, CanPublishOnceSavedWithABody) {
    PresentationTree emptyBody;
    BuildInitialTree(emptyBody);
    const PresentationTree none;
    const struct {
        const char* path;
        const PresentationTree* tree;
        bool publishable;
    } cases[] = {
        {"/shows/demo.sms", &tree, true},
        {"", &tree, false},                     // never saved
        {"/shows/demo.sms", &emptyBody, false}, // nothing in the Body
        {"/shows/demo.sms", &none, false},      // no tree at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanPublish(c.path, *c.tree), c.publishable) << c.path;
}

// With an empty Anchor added, problems are counted and the text is still completed as well-formed
// XML, so a caller has to look at the counts to learn of them. The text has no carriage returns
// yet; those come with writing.
TEST_F(LocalPublishTest, GenerateScriptReturnsTextAndCounts) {
    tree.AppendChild(GetBodyNode(tree), {NodeKind::Anchor, 0, "Anchor"});
    GeneratedScript g = GenerateScript(tree, in, "x.smi", false);
    EXPECT_EQ(g.errors, 1);
    EXPECT_EQ(g.warnings, 1);
    EXPECT_EQ(g.text.find('\r'), std::string::npos);
    EXPECT_TRUE(IsWellFormedXml(g.text));
}

TEST_F(LocalPublishTest, ScriptAndMetafile) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "shows");
    std::filesystem::create_directories(dir.path() / "out");
    in.documentPath = dir / "shows/demo.sms";
    const std::string script = dir / "out/other.smi";
    // The old content is longer than the new script, so bytes left over from it would show up in
    // the comparison with kScriptFile.
    WriteFileBytes(script,
                   "an older script that is longer than the new one ......................."
                   "........................................................................"
                   "........................................................................"
                   "........................................................................"
                   "........................................................................");

    LocalPublishResult r = PublishLocally(tree, in, script, true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadFileBytes(script), kScriptFile);
    EXPECT_EQ(r.metafilePath, dir / "shows/demo.ram");
    // The metafile keeps its place beside the document and points at the script written.
    const std::string meta = ReadFileBytes(dir / "shows/demo.ram");
    EXPECT_NE(meta.find("\r\nfile://" + script + "\r\n"), std::string::npos) << meta;
    // A single entry shows that replacing the script leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "out"), {}), 1);
}

// Publishing both files to one place would let the metafile overwrite the script just written. The
// comparison therefore has to be of the files meant, not of the spelling of their paths.
TEST_F(LocalPublishTest, ScriptOntoTheMetafileIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    in.documentPath = dir / "demo.sms";
    WriteFileBytes(dir / "demo.ram", "the old metafile");
    std::filesystem::create_directories(dir.path() / "sub");
    std::filesystem::create_symlink(dir / "demo.ram", dir / "link.ram");
    // Each names the metafile's own file: as it is, through "..", through a link.
    for (const std::string& script :
         {dir / "demo.ram", dir / "sub/../demo.ram", dir / "link.ram"}) {
        SCOPED_TRACE(script);
        LocalPublishResult r = PublishLocally(tree, in, script, true);
        EXPECT_FALSE(r.ok);
        // The message quotes the path as the caller gave it, not the resolved one, so the user
        // recognises it.
        EXPECT_NE(r.error.find(script), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("metafile"), std::string::npos) << r.error;
        EXPECT_EQ(ReadFileBytes(dir / "demo.ram"), "the old metafile");
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.ram"));
    }
    // Before the metafile exists: a link that points where it will be written.
    std::filesystem::remove(dir / "demo.ram");
    // The link's target does not exist at this moment, so a check that resolves existing files
    // only would miss the clash.
    std::filesystem::create_symlink(dir / "demo.ram", dir / "ahead.ram");
    LocalPublishResult ahead = PublishLocally(tree, in, dir / "ahead.ram", true);
    EXPECT_FALSE(ahead.ok);
    EXPECT_FALSE(std::filesystem::exists(dir / "demo.ram"));

    // Without a metafile the name is the user's to choose.
    LocalPublishResult r = PublishLocally(tree, in, dir / "demo.ram", false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadFileBytes(dir / "demo.ram"), kScriptFile);
}

// An empty metafilePath tells the caller that no metafile was made, although the publish
// succeeded.
TEST_F(LocalPublishTest, WithoutGenRamOnlyTheScript) {
    TempDir dir;
    in.documentPath = dir / "demo.sms";
    LocalPublishResult r = PublishLocally(tree, in, dir / "demo.smi", false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.metafilePath, "");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"demo.smi"});
}

// The missing folder is not created on the way, and the failed script keeps the metafile from
// being written, as it would point at nothing.
TEST_F(LocalPublishTest, ScriptFailureWritesNoMetafile) {
    TempDir dir;
    in.documentPath = dir / "demo.sms";
    const std::string script = dir / "missing/demo.smi";
    LocalPublishResult r = PublishLocally(tree, in, script, true);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("\"" + script + "\""), std::string::npos) << r.error;
    EXPECT_TRUE(dir.Entries().empty());
}

// The folder must survive in place, and the failed attempt must not leave a temporary file next to
// it.
TEST_F(LocalPublishTest, ScriptOverAFolderFailsAndKeepsIt) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "taken.smi");
    std::string error;
    EXPECT_FALSE(WriteScriptFile(dir / "taken.smi", "<smil>\n</smil>\n", error));
    EXPECT_NE(error.find(dir / "taken.smi"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken.smi"));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"taken.smi"});
}

// The document's folder does not exist, so the metafile cannot be written there. The script,
// already complete by then, is not taken back, so a result that is not ok can still leave a new
// script on disk.
TEST_F(LocalPublishTest, MetafileFailureKeepsTheScript) {
    TempDir dir;
    in.documentPath = dir / "gone/demo.sms";
    const std::string script = dir / "demo.smi";
    LocalPublishResult r = PublishLocally(tree, in, script, true);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(dir / "gone/demo.ram"), std::string::npos) << r.error;
    EXPECT_EQ(ReadFileBytes(script), kScriptFile);
}

// A replacement made as a fresh file would get default permissions; 0640 on the old file must
// carry over to the new content.
TEST_F(LocalPublishTest, ReplacedScriptKeepsItsPermissions) {
    TempDir dir;
    const std::string script = dir / "demo.smi";
    WriteFileBytes(script, "old");
    ASSERT_EQ(::chmod(script.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(WriteScriptFile(script, "<smil>\n</smil>\n", error)) << error;
    EXPECT_EQ(ReadFileBytes(script), "<smil>\r\n</smil>\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(script.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The values differ from field to field, so two fields swapped while copying would be noticed.
TEST_F(LocalPublishTest, InputsFromTheDocument) {
    CKelvaneDoc doc;
    doc.OnNewDocument();
    doc.SetPathName("/home/ann/shows/demo.sms");
    doc.SetBaseAddressesRaw("/home/ann/media/", "host/media/");
    doc.SetPlayer({240, 320, 0x00112233u});
    doc.Regions().AddRegion(CSmilRegion("main", "meet", 1, 2, 3, 4, kNoColor, 7));
    // This must be an ASSERT, because the next lines dereference the pointer.
    ASSERT_NE(doc.Summary(), nullptr);
    doc.Summary()->SetTitle("T");
    doc.Summary()->SetSubject("S");
    doc.Summary()->SetAuthor("A");
    doc.Summary()->SetComments("C");

    ScriptInputs got = ScriptInputs::FromDocument(doc, 25, false);
    EXPECT_EQ(got.indent, 25);
    EXPECT_FALSE(got.verbose);
    EXPECT_EQ(got.documentPath, "/home/ann/shows/demo.sms");
    // The title is the file name with its extension, taken from the path.
    EXPECT_EQ(got.documentTitle, "demo.sms");
    EXPECT_EQ(got.localBase, "/home/ann/media/");
    EXPECT_EQ(got.remoteBase, "host/media/");
    EXPECT_EQ(got.player, (PlayerAttributes{240, 320, 0x00112233u}));
    EXPECT_EQ(got.regions, doc.Regions().All());
    EXPECT_EQ(got.title, "T");
    EXPECT_EQ(got.subject, "S");
    EXPECT_EQ(got.author, "A");
    EXPECT_EQ(got.comments, "C");
    EXPECT_EQ(got.appTitle, "Kelvane");
}

} // namespace
} // namespace kelvane
