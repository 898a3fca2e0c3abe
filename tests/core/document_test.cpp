// The document: its data, the .sms file (compound file with the document stream and the
// summary information), loading of older versions, bad input and failed saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/compound_file.h"
#include "model/document.h"
#include "model/labels.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "model_test_support.h"

namespace kelvane {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;
using testing::RecordingMessages;
using testing::Shape;
using testing::TempDir;
using testing::WriteFileBytes;

// In hex this is 0x00010023, the literal that the save test below spells out. A new program
// version has to be entered in both places.
constexpr uint32_t kThisVersion = 65571;

// Counts the document's own notices.
class RecordingObserver : public DocumentObserver {
  public:
    void DocumentReset() override { ++resets; }
    void BasesChanged() override { ++basesChanged; }
    // Counted apart from DocumentReset so that a test can check that one OnNewDocument sends
    // exactly one of each notice.
    void AfterReset() override { ++treeResets; }
    int resets = 0, basesChanged = 0, treeResets = 0;
};

// A document with its tree, as the editor has them after start-up without a file.
struct Session {
    // The document is given pointers to the observer and the messages. Members are destroyed in
    // reverse order, so declaring these two before the document keeps them alive until it is gone.
    RecordingObserver observer;
    RecordingMessages messages;
    CKelvaneDoc doc;
    // A reference into the document, so it must be declared after it. It stays usable across loads
    // and resets, which the tests rely on when they read the tree through it afterwards.
    PresentationTree& tree = doc.Tree();
    // Both listeners are attached before the first reset, so start-up is counted as well. Tests
    // that count notices first clear the observer with `s.observer = {}`.
    Session() {
        doc.AddObserver(&observer);
        doc.SetMessages(&messages);
        doc.OnNewDocument();
    }
    // Looked up anew at each call, so it gives the body of the tree as it stands after a load or a
    // reset. A node id kept from before such a change should not be reused.
    NodeId Body() const { return GetBodyNode(tree); }
    NodeId Header() const { return GetHeaderNode(tree); }
};

// Checks the state of a document without a file: the initial tree, no path, no regions, a player
// of size 0 by 0 without a colour, and the modified flag off. The base addresses are left to the
// caller because they outlive a new document.
void ExpectNewPresentation(const Session& s) {
    EXPECT_EQ(Shape(s.tree), testing::kInitialShape);
    EXPECT_TRUE(!s.tree.Empty());
    EXPECT_EQ(s.doc.GetPathName(), "");
    EXPECT_EQ(s.doc.Regions().GetRegionCount(), 0u);
    EXPECT_EQ(s.doc.Player(), (PlayerAttributes{0, 0, kNoColor}));
    EXPECT_FALSE(s.doc.IsModified());
}

// Reads the stream through the storage class rather than the document, so the bytes compared are
// those on disk. If the stream is absent, a marker text comes back and the comparison fails
// legibly instead of following a null pointer.
std::string ContentsOf(const std::string& path) {
    CompoundFileStorage storage;
    std::string error;
    EXPECT_TRUE(storage.LoadFromFile(path, error)) << error;
    const std::string* contents = storage.FindStream(kDocumentStreamName);
    return contents ? *contents : std::string("<no Contents stream>");
}

// A compound file whose document stream is `contents`.
void WriteDocumentFile(const std::string& path, const std::string& contents) {
    CompoundFileStorage storage;
    // An ASSERT in a void helper leaves just the helper. The calling test carries on and then
    // reports a failed load as well.
    ASSERT_TRUE(storage.WriteStream("Contents", contents));
    std::string error;
    ASSERT_TRUE(storage.SaveToFile(path, error)) << error;
}

// Fills a session with one of everything the stream holds.
void BuildSample(Session& s) {
    PresentationTree& t = s.tree;
    t.AppendChild(s.Header(), {NodeKind::Region, 0, "r1 : fill"});
    t.AppendChild(s.Header(), {NodeKind::Region, 0, "v"});
    NodeId seq = t.AppendChild(s.Body(), {NodeKind::Sequence, 0, "Sequence"});
    NodeId clip = t.AppendChild(seq, {NodeKind::RealMedia, 0, "v - a.rm"});
    // Sets the begin alone; the end stays 0. The round trip test looks for exactly this pair, 900
    // and 0, in the saved record.
    SetClipBegin(t, clip, 900);
    t.AppendChild(seq, {NodeKind::Text, 3000, "note.txt"});
    NodeId anchor = t.AppendChild(s.Body(), {NodeKind::Anchor, 0, "http://example.org/"});
    t.AppendChild(anchor, {NodeKind::Image, 7000, "r1 - C:\\pics\\p.gif"});
    // The numbers are left, top, width and height, then colour and z-order. The stream stores top
    // before left, so 10, 20 here appears as 20, 10 in the region list test.
    s.doc.Regions().AddRegion(CSmilRegion("r1", "fill", 10, 20, 100, 80, 0x00FF0000, 2));
    s.doc.Regions().AddRegion(CSmilRegion("v", "", 0, 0, 320, 200, kNoColor, -1));
    s.doc.Regions().AddRegion(CSmilRegion("w", "meet", 5, 6, 7, 8, 0x00010203, 10));
    // The call takes width before height, while PlayerAttributes and the stream hold height first:
    // 320, 240 here is read back as {240, 320, ...}.
    s.doc.ApplyPlayerAttributes(320, 240, 0x00123456);
    s.doc.SetBaseAddresses("c:\\media\\", "rtsp://server/media/");
}

// --- version and the example file --------------------------------------------------------

TEST(Document, ProgramVersionNumber) {
    EXPECT_EQ(GetProgramVersion(), kThisVersion);
}

// Pins the stream layout for an empty presentation: version, identifier, node count, node records,
// player height, width and colour, the two base addresses, and a 16-bit region count.
TEST(Document, NewPresentationSavedGivesTheExampleBytes) {
    TempDir dir;
    Session s;
    const std::string path = dir / "new.sms";
    ASSERT_TRUE(s.doc.OnSaveDocument(path)) << ::testing::PrintToString(s.messages.saveFailures);

    Bytes expected;
    // The version and the "no colour" value are written as plain numbers, not through the
    // constants, so an accidental change of a constant shows up as a changed file format.
    expected.u32(0x00010023).str("Kelvane").u32(4).initialRecords();
    expected.u32(0).u32(0).u32(0x80000000u).str("").str("").u16(0);
    EXPECT_EQ(ContentsOf(path), expected.str());

    CompoundFileStorage storage;
    std::string error;
    ASSERT_TRUE(storage.LoadFromFile(path, error));
    EXPECT_NE(storage.FindStream("\005SummaryInformation"), nullptr);
    EXPECT_EQ(s.doc.GetPathName(), path);
    EXPECT_EQ(s.doc.GetTitle(), "new.sms");
    EXPECT_FALSE(s.doc.IsModified());
    EXPECT_EQ(s.doc.FileVersion(), kThisVersion);
}

TEST(Document, RoundTripKeepsEverything) {
    TempDir dir;
    const std::string path = dir / "show.sms";
    Session s;
    BuildSample(s);
    // A label has the form region, " - ", location. This one has an empty region, so the stream
    // holds the location "x" and an empty region, and loading has no reason to put the separator
    // back.
    s.tree.AppendChild(s.Body(), {NodeKind::Text, 3000, " - x"});
    s.doc.Summary()->SetAuthor("Ann");
    s.doc.Summary()->SetTitle("A show");
    ASSERT_TRUE(s.doc.OnSaveDocument(path));

    Session back;
    // Gives the second document different addresses first, so the later comparison proves that the
    // ones from the file replaced them.
    back.doc.SetBaseAddressesRaw("other\\", "other/");
    ASSERT_TRUE(back.doc.OnOpenDocument(path));
    EXPECT_TRUE(back.messages.loadFailures.empty());
    EXPECT_TRUE(back.messages.warnings.empty());
    EXPECT_EQ(Shape(back.tree), Shape(s.tree));
    // Both trees are walked in the same order, so comparing the lists also checks the position of
    // each label and its data, not just that they exist.
    std::vector<std::pair<std::string, uint32_t>> want, got;
    s.tree.ForEachInSubtree(s.tree.Root(), [&](NodeId n, uint32_t) {
        want.emplace_back(s.tree.Label(n), s.tree.Data(n));
    });
    back.tree.ForEachInSubtree(back.tree.Root(), [&](NodeId n, uint32_t) {
        got.emplace_back(back.tree.Label(n), back.tree.Data(n));
        EXPECT_TRUE(back.tree.IsExpanded(n));
    });
    // The label that began with the separator comes back as its location alone.
    auto it = std::find_if(want.begin(), want.end(), [](auto& p) { return p.first == " - x"; });
    // Must stop the test here if the label was not found, because the next line writes through the
    // iterator.
    ASSERT_NE(it, want.end());
    it->first = "x";
    EXPECT_EQ(got, want);

    EXPECT_EQ(back.doc.Regions().All(), s.doc.Regions().All());
    EXPECT_EQ(back.doc.Player(), (PlayerAttributes{240, 320, 0x00123456}));
    EXPECT_EQ(back.doc.LocalBase(), "c:\\media\\");
    EXPECT_EQ(back.doc.RemoteBase(), "rtsp://server/media/");
    EXPECT_EQ(back.doc.GetSummaryAuthor(), "Ann");
    EXPECT_EQ(back.doc.GetSummaryTitle(), "A show");
    EXPECT_EQ(back.doc.GetPathName(), path);
    EXPECT_EQ(back.doc.GetTitle(), "show.sms");
    EXPECT_FALSE(back.doc.IsModified());
    EXPECT_TRUE(!back.tree.Empty());

    // The clip "v - a.rm" with begin 900 and end 0 as its record holds it.
    Bytes record;
    // The fields are level, kind, location, region, duration, begin and end. The clip sits at
    // level 3 under Script, Body and Sequence, and its duration field holds -1 because it is timed
    // by begin and end.
    record.record(3, 11, "a.rm", "v", -1, 900, 0);
    EXPECT_NE(ContentsOf(path).find(record.str()), std::string::npos);
}

// The first region carries its class name; later ones refer back to it. A writer that repeated the
// header, or numbered the class differently, would change the bytes of the file.
TEST(Document, RegionListWritesTheClassHeaderOnce) {
    TempDir dir;
    const std::string path = dir / "regions.sms";
    Session s;
    BuildSample(s);
    ASSERT_TRUE(s.doc.OnSaveDocument(path));
    Bytes tail;
    tail.str("c:\\media\\").str("rtsp://server/media/").u16(3);
    // 0xFFFF announces a new class, followed by schema 1, the name length 11 and the name. For
    // later entries 0x8001 is the flag 0x8000 combined with 1, the index given to that class.
    tail.u16(0xFFFF).u16(1).u16(11).raw("CSmilRegion");
    tail.str("r1").str("fill").u32(20).u32(10).u32(100).u32(80).u32(0x00FF0000).i32(2);
    tail.u16(0x8001);
    tail.str("v").str("").u32(0).u32(0).u32(320).u32(200).u32(kNoColor).i32(-1);
    tail.u16(0x8001);
    tail.str("w").str("meet").u32(6).u32(5).u32(7).u32(8).u32(0x00010203).i32(10);
    std::string contents = ContentsOf(path);
    // Guards the subtraction below: the sizes are unsigned, so a stream shorter than the expected
    // tail would wrap around to a huge start position. The regions come last in the stream, which
    // is why its end is compared.
    ASSERT_GE(contents.size(), tail.size());
    EXPECT_EQ(contents.substr(contents.size() - tail.size()), tail.str());
}

// Each save raises the revision and copies the author to the last author before the summary is
// written. Two saves therefore give "2", in memory as well as in the file.
TEST(Document, SaveCountsRevisionsAndKeepsTheLastAuthor) {
    TempDir dir;
    const std::string path = dir / "rev.sms";
    Session s;
    s.doc.Summary()->SetAuthor("Ann");
    ASSERT_TRUE(s.doc.OnSaveDocument(path));
    ASSERT_TRUE(s.doc.OnSaveDocument(path));
    EXPECT_EQ(s.doc.Summary()->GetRevision(), "2");
    EXPECT_EQ(s.doc.Summary()->GetLastAuthor(), "Ann");
    Session back;
    ASSERT_TRUE(back.doc.OnOpenDocument(path));
    EXPECT_EQ(back.doc.Summary()->GetRevision(), "2");
    EXPECT_EQ(back.doc.Summary()->GetLastAuthor(), "Ann");
}

// --- older files -------------------------------------------------------------------------

TEST(Document, Version65555HasNoBaseAddressesAndKeepsThoseHeld) {
    TempDir dir;
    const std::string path = dir / "v65555.sms";
    Bytes b;
    // Six nodes are announced: the four initial records and the two added next. The count has to
    // match, since the player fields follow the last record without any marker.
    b.u32(65555).str("Kelvane").u32(6).initialRecords();
    b.record(2, 5, "Sequence").record(3, 7, "rt - news.rt", "", -1, 0, 0); // old RealText
    // The region count follows the colour directly. A loader that expected the two address strings
    // here would take the count and the class header for text.
    b.u32(240).u32(320).u32(0x000000FF);
    b.u16(1).u16(0xFFFF).u16(1).u16(11).raw("CSmilRegion");
    b.str("rt").str("").u32(0).u32(0).u32(320).u32(240).u32(kNoColor).i32(-1);
    WriteDocumentFile(path, b.str());

    Session s;
    s.doc.SetBaseAddressesRaw("c:\\keep\\", "rtsp://keep/");
    ASSERT_TRUE(s.doc.OnOpenDocument(path)) << ::testing::PrintToString(s.messages.loadFailures);
    EXPECT_EQ(s.doc.FileVersion(), 65555u);
    EXPECT_EQ(s.doc.LocalBase(), "c:\\keep\\");
    EXPECT_EQ(s.doc.RemoteBase(), "rtsp://keep/");
    EXPECT_EQ(s.doc.Player(), (PlayerAttributes{240, 320, 0x000000FF}));
    ASSERT_EQ(s.doc.Regions().GetRegionCount(), 1u);
    EXPECT_EQ(s.doc.Regions().At(0).name, "rt");
    // Each pair is level:kind. The old kind 7 is loaded as 9, while the kinds 0 to 3 and 5 keep
    // their numbers.
    EXPECT_EQ(Shape(s.tree), "0:0 1:1 2:3 1:2 2:5 3:9");
}

// Covers the shift in the numbering: 7 becomes 9, 9 becomes 11 and 12 becomes 15, while kinds up
// to 6 stay the same. Unlike 65555, this version already stores the base addresses.
TEST(Document, Version65567ConvertsTheOldKinds) {
    TempDir dir;
    const std::string path = dir / "v65567.sms";
    Bytes b;
    b.u32(65567).str("Kelvane").u32(9);
    b.record(0, 0, "Script").record(1, 1, "Header").record(2, 3, "Root Layout");
    b.record(2, 4, "v").record(1, 2, "Body").record(2, 6, "Parallel Elements");
    b.record(3, 7, "a.rt", "v", -1, 1000, 2000); // RealText in the old numbering
    b.record(3, 12, "note.txt", "v", 4000);      // Text in the old numbering
    b.record(3, 9, "b.rm", "v", -1, 0, 0);       // old RealMedia
    b.u32(0).u32(0).u32(kNoColor).str("c:\\m\\").str("rtsp://s/").u16(0);
    WriteDocumentFile(path, b.str());

    Session s;
    ASSERT_TRUE(s.doc.OnOpenDocument(path)) << ::testing::PrintToString(s.messages.loadFailures);
    EXPECT_EQ(Shape(s.tree), "0:0 1:1 2:3 2:4 1:2 2:6 3:9 3:15 3:11");
    EXPECT_EQ(s.doc.LocalBase(), "c:\\m\\");
    EXPECT_EQ(s.doc.RemoteBase(), "rtsp://s/");
    NodeId par = s.tree.FirstChild(s.Body());
    NodeId rt = s.tree.FirstChild(par);
    // The record keeps location and region apart; loading joins "v" and "a.rt" into one label with
    // the separator.
    EXPECT_EQ(s.tree.Label(rt), "v - a.rt");
    EXPECT_EQ(GetClipBegin(s.tree, rt), 1000u);
    EXPECT_EQ(GetClipEnd(s.tree, rt), 2000u);
    // The text's fifth record field, 4000, is its duration. The clip before it has -1 there and
    // uses begin and end instead.
    EXPECT_EQ(GetDuration(s.tree, s.tree.NextSibling(rt)), 4000u);
}

// Version 0x00020000 lies above the program's 0x00010023. Kind 9 must stay 9 here; under the rule
// for old files it would become 11.
TEST(Document, NewerVersionsAreReadWithoutConversion) {
    TempDir dir;
    const std::string path = dir / "newer.sms";
    Bytes b;
    b.u32(0x00020000).str("Kelvane").u32(5).initialRecords().record(2, 9, "a.rt");
    b.u32(0).u32(0).u32(kNoColor).str("").str("").u16(0);
    WriteDocumentFile(path, b.str());
    Session s;
    ASSERT_TRUE(s.doc.OnOpenDocument(path));
    EXPECT_EQ(Shape(s.tree), "0:0 1:1 2:3 1:2 2:9");
    EXPECT_EQ(s.doc.FileVersion(), 0x00020000u);
}

TEST(Document, UnknownKindsLoadAndSaveUnchanged) {
    // A foreign file may hold kinds this program has no use for; they load, keep their value
    // and come back out of a save byte for byte.
    TempDir dir;
    const std::string path = dir / "foreign.sms";
    Bytes b;
    b.u32(kThisVersion).str("Kelvane").u32(7).initialRecords();
    // A known clip stands between the two odd kinds, and the player fields follow the last one. If
    // an odd record were read with the wrong length, the data after it would be misread too.
    b.record(2, 99, "odd").record(3, 11, "v.rm", "", -1, 0, 0).record(2, -5, "neg");
    b.u32(0).u32(0).u32(kNoColor).str("").str("").u16(0);
    WriteDocumentFile(path, b.str());
    Session s;
    ASSERT_TRUE(s.doc.OnOpenDocument(path)) << ::testing::PrintToString(s.messages.loadFailures);
    EXPECT_EQ(Shape(s.tree), "0:0 1:1 2:3 1:2 2:99 3:11 2:-5");
    const std::string again = dir / "again.sms";
    ASSERT_TRUE(s.doc.OnSaveDocument(again));
    // The file is compared with the hand-built bytes, not with a second load, so a value that was
    // changed on reading and changed back on display could not slip through.
    EXPECT_EQ(ContentsOf(again), b.str());
}

// The conversion adds 3 to high kinds, and 0x7FFFFFFF + 3 does not fit a signed 32-bit number. The
// expected 0x80000002 is the wrapped result, so the sum has to be done in unsigned arithmetic.
TEST(Document, OldKindConversionDoesNotOverflow) {
    TempDir dir;
    const std::string path = dir / "old.sms";
    Bytes b;
    b.u32(65567).str("Kelvane").u32(5).initialRecords().record(2, 0x7FFFFFFF, "x");
    b.u32(0).u32(0).u32(kNoColor).str("").str("").u16(0);
    WriteDocumentFile(path, b.str());
    Session s;
    ASSERT_TRUE(s.doc.OnOpenDocument(path));
    NodeId x = s.tree.FirstChild(s.Body());
    EXPECT_EQ(static_cast<int32_t>(s.tree.Kind(x)), static_cast<int32_t>(0x80000002u));
}

TEST(Document, ForeignStorageIdentifierWarnsAndLoads) {
    TempDir dir;
    const std::string path = dir / "foreign.sms";
    Bytes b;
    // The identifier differs in its last letter alone and keeps its length. The player size
    // checked at the end shows that reading went on normally after the warning.
    b.u32(kThisVersion).str("Kelvanf").u32(4).initialRecords();
    b.u32(100).u32(200).u32(kNoColor).str("").str("").u16(0);
    WriteDocumentFile(path, b.str());
    Session s;
    ASSERT_TRUE(s.doc.OnOpenDocument(path));
    ASSERT_EQ(s.messages.warnings.size(), 1u);
    EXPECT_EQ(s.messages.warnings[0],
              "Warning:\n\nPlease, note that the storage identifiers don't \n"
              "conform with the ones expected by this application.");
    EXPECT_EQ(s.doc.Player(), (PlayerAttributes{100, 200, kNoColor}));
    EXPECT_TRUE(s.messages.loadFailures.empty());
}

// --- document data -----------------------------------------------------------------------

TEST(Document, NewDocumentKeepsTheBaseAddressesOnly) {
    TempDir dir;
    Session s;
    BuildSample(s);
    s.doc.Summary()->SetTitle("Old");
    ASSERT_TRUE(s.doc.OnSaveDocument(dir / "a.sms"));
    // Drops the notices from start-up and from building the sample, leaving those of the one
    // OnNewDocument call to be counted.
    s.observer = {};
    ASSERT_TRUE(s.doc.OnNewDocument());
    EXPECT_EQ(s.observer.resets, 1);
    EXPECT_EQ(s.observer.treeResets, 1);
    ExpectNewPresentation(s);
    EXPECT_EQ(s.doc.LocalBase(), "c:\\media\\");
    EXPECT_EQ(s.doc.RemoteBase(), "rtsp://server/media/");
    EXPECT_EQ(s.doc.GetSummaryTitle(), "");
    EXPECT_EQ(s.doc.Summary()->GetAppName(), "Kelvane");
}

TEST(Document, BaseAddressChangeRebasesTheClips) {
    Session s;
    s.doc.SetBaseAddressesRaw("c:\\a\\", "");
    // Together with the base this names c:\a\b\x.rm. Once the base becomes c:\a\b\, the same file
    // is just x.rm, and the region prefix "v - " must survive the rewrite.
    NodeId clip = s.tree.AppendChild(s.Body(), {NodeKind::RealMedia, 0, "v - b\\x.rm"});
    s.observer = {};
    s.doc.SetBaseAddresses("c:\\a\\b\\", "rtsp://s/");
    EXPECT_EQ(s.observer.basesChanged, 1);
    EXPECT_EQ(s.tree.Label(clip), "v - x.rm");
    EXPECT_EQ(s.doc.RemoteBase(), "rtsp://s/");
    EXPECT_TRUE(s.doc.IsModified());

    // Unchanged addresses still notify the view and mark the document modified.
    s.doc.SetModifiedFlag(false);
    s.doc.SetBaseAddresses("c:\\a\\b\\", "rtsp://s/");
    EXPECT_EQ(s.observer.basesChanged, 2);
    EXPECT_EQ(s.tree.Label(clip), "v - x.rm");
    EXPECT_TRUE(s.doc.IsModified());
}

// Width and height are handled separately: a region is cut at the new edge in a direction in which
// the player became smaller than its stored size. The region starts at left 100, top 50 and
// measures 200 by 150.
TEST(Document, PlayerClipsRegionsOnlyWhenItShrinks) {
    Session s;
    s.doc.Regions().AddRegion(CSmilRegion("r", "", 100, 50, 200, 150, kNoColor, -1));
    // Nothing stored yet: no clipping, whatever the size.
    s.doc.ApplyPlayerAttributes(150, 100, kNoColor);
    // The region reaches to 300 across and 200 down, well beyond a player of 150 by 100, yet keeps
    // its size because the stored player size was still 0 by 0.
    EXPECT_EQ(s.doc.Regions().At(0).width, 200u);
    EXPECT_EQ(s.doc.Regions().At(0).height, 150u);
    EXPECT_TRUE(s.doc.IsModified());
    EXPECT_EQ(s.doc.Player(), (PlayerAttributes{100, 150, kNoColor}));

    s.doc.ApplyPlayerAttributes(320, 240, 0x00FFFFFF); // grows: untouched
    EXPECT_EQ(s.doc.Regions().At(0).width, 200u);
    // 250 is less than the stored 320, so the width becomes 250 - 100 = 150. The height is not
    // touched.
    s.doc.ApplyPlayerAttributes(250, 240, 0x00FFFFFF); // width only
    EXPECT_EQ(s.doc.Regions().At(0).width, 150u);
    EXPECT_EQ(s.doc.Regions().At(0).height, 150u);
    // 120 is less than the stored 240, so the height becomes 120 - 50 = 70.
    s.doc.ApplyPlayerAttributes(250, 120, 0x00FFFFFF); // height only
    EXPECT_EQ(s.doc.Regions().At(0).width, 150u);
    EXPECT_EQ(s.doc.Regions().At(0).height, 70u);
    // The new edge at 80 lies left of the region's start at 100. The width stops at 0 instead of
    // wrapping to a huge unsigned number, and the region is not moved.
    s.doc.ApplyPlayerAttributes(80, 120, 0); // left beyond the new edge
    EXPECT_EQ(s.doc.Regions().At(0).width, 0u);
    EXPECT_EQ(s.doc.Regions().At(0).left, 100u);
    EXPECT_EQ(s.doc.Player(), (PlayerAttributes{120, 80, 0}));
}

TEST(Document, TitleIsTheFileName) {
    // Slash and backslash both end a folder name, whatever the platform, and the last of either
    // kind decides. The mixed paths check both orders.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ann/show.sms", "show.sms"}, {"C:\\docs\\show.sms", "show.sms"},
        {"show.sms", "show.sms"},           {"/a\\b/c d.sms", "c d.sms"},
        {"docs/x\\y.sms", "y.sms"},
    };
    CKelvaneDoc doc;
    for (auto [path, title] : cases) {
        doc.SetPathName(path);
        EXPECT_EQ(doc.GetPathName(), path);
        EXPECT_EQ(doc.GetTitle(), title);
    }
}

// --- bad input ---------------------------------------------------------------------------

// The sample's document stream.
std::string SampleContents() {
    TempDir dir;
    Session s;
    BuildSample(s);
    EXPECT_TRUE(s.doc.OnSaveDocument(dir / "sample.sms"));
    return ContentsOf(dir / "sample.sms");
}

// A session that has a document with regions open and modified, which a failed load must
// leave exactly as it was.
struct LoadedSession : Session {
    // Uses EXPECT because the ASSERT macros of GoogleTest cannot be used in a constructor.
    explicit LoadedSession(const std::string& goodPath) {
        EXPECT_TRUE(doc.OnOpenDocument(goodPath));
        // These addresses differ from those in the files being loaded. A load that failed late,
        // after already storing its addresses, would be noticed.
        doc.SetBaseAddressesRaw("c:\\keep\\", "rtsp://keep/");
        doc.SetModifiedFlag(true);
        messages.warnings.clear();
        // Must come last, so that the snapshot includes the kept addresses and the modified flag.
        before = testing::DocumentState(doc);
    }
    std::string before;
};

// Expects exactly one failure message, so each session can be used for a single failed load. The
// document must then match its snapshot as a whole, which means a load may not change it before
// the entire file has been accepted.
void ExpectCleanFailure(LoadedSession& s, const std::string& path) {
    ASSERT_EQ(s.messages.loadFailures.size(), 1u);
    // rfind with position 0 can match at the very start only, so the result 0 means that the
    // message begins with the path.
    EXPECT_EQ(s.messages.loadFailures[0].rfind(path + ": ", 0), 0u) << s.messages.loadFailures[0];
    EXPECT_GT(s.messages.loadFailures[0].size(), path.size() + 2); // a reason is given
    EXPECT_EQ(testing::DocumentState(s.doc), s.before);
    EXPECT_EQ(s.doc.LocalBase(), "c:\\keep\\");
    EXPECT_EQ(s.doc.RemoteBase(), "rtsp://keep/");
}

TEST(DocumentBadInput, EveryPrefixOfTheStreamFails) {
    TempDir dir;
    const std::string good = dir / "good.sms";
    const std::string contents = SampleContents();
    WriteDocumentFile(good, contents);
    const std::string bad = dir / "bad.sms";
    // Runs from the empty stream to one that lacks just its last byte. Each cut must fail because
    // the stream ends with the last region's z-order, so even one lost byte leaves a field
    // incomplete.
    for (size_t n = 0; n < contents.size(); ++n) {
        SCOPED_TRACE(n);
        WriteDocumentFile(bad, contents.substr(0, n));
        LoadedSession s(good);
        EXPECT_FALSE(s.doc.OnOpenDocument(bad));
        ExpectCleanFailure(s, bad);
    }
}

TEST(DocumentBadInput, FlippedBytesNeverCrash) {
    TempDir dir;
    const std::string good = dir / "good.sms";
    const std::string contents = SampleContents();
    WriteDocumentFile(good, contents);
    const std::string bad = dir / "bad.sms";
    for (size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i);
        std::string damaged = contents;
        damaged[i] = static_cast<char>(damaged[i] ^ 0xFF);
        WriteDocumentFile(bad, damaged);
        LoadedSession s(good);
        // Either outcome is allowed. A flipped byte in a colour or a label still gives a readable
        // stream, whereas one in a count or a length usually does not.
        if (s.doc.OnOpenDocument(bad)) {
            // Read as something else: still one tree with one root.
            ASSERT_FALSE(s.tree.Empty());
            EXPECT_EQ(s.tree.Parent(s.tree.Root()), kNoNode);
            EXPECT_TRUE(s.messages.loadFailures.empty());
        } else {
            ExpectCleanFailure(s, bad);
        }
    }
}

TEST(DocumentBadInput, CountsAndLengthsBeyondTheStream) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    auto head = [](Bytes& b) { b.u32(kThisVersion).str("Kelvane"); };
    // Ends before the region count, so each case can write its own, be it valid or oversized.
    auto tail = [](Bytes& b) { b.u32(0).u32(0).u32(kNoColor).str("").str(""); };
    std::vector<Case> cases;
    {
        Bytes b;
        // The string length in its widest form: 0xFF says that 16 bits follow, 0xFFFF that 32 bits
        // follow. The length claimed is close to 4 GiB, but seven bytes remain.
        b.u32(kThisVersion).u8(0xFF).u16(0xFFFF).u32(0xFFFFFFF0u).raw("Kelvane");
        cases.push_back({"storage identifier length", b});
    }
    {
        Bytes b;
        head(b);
        // Announces 4294967295 nodes where four records follow, so the count cannot be relied on
        // for reserving memory.
        b.u32(0xFFFFFFFFu).initialRecords();
        tail(b);
        b.u16(0);
        cases.push_back({"node count", b});
    }
    {
        Bytes b;
        head(b);
        b.u32(0);
        tail(b);
        b.u16(0);
        cases.push_back({"no nodes", b});
    }
    {
        Bytes b;
        head(b);
        // Level and kind are valid, then the location claims 0x7FFFFFFF bytes, the largest signed
        // 32-bit value. Adding it to a read position could overflow a signed sum.
        b.u32(1).i32(0).i32(0).u8(0xFF).u16(0xFFFF).u32(0x7FFFFFFF).raw("Script");
        cases.push_back({"location length", b});
    }
    {
        Bytes b;
        head(b);
        b.u32(4).initialRecords();
        tail(b);
        // The 16-bit count 0xFFFF means that a 32-bit count follows. The stream ends right after
        // it.
        b.u16(0xFFFF).u32(0xFFFFFFFFu);
        cases.push_back({"region count", b});
    }
    {
        Bytes b;
        head(b);
        b.u32(4).initialRecords();
        tail(b);
        // The entry is well formed and its fields fit a region. The class name is the one thing
        // wrong, so the failure must come from checking that name.
        b.u16(1).u16(0xFFFF).u16(1).u16(7).raw("CObList");
        b.str("r").str("").u32(0).u32(0).u32(1).u32(1).u32(kNoColor).i32(-1);
        cases.push_back({"a region entry of another class", b});
    }
    {
        Bytes b;
        head(b);
        b.u32(4)
            .record(0, 0, "Script")
            .record(1, 1, "Header")
            .record(0, 0, "Script")
            .record(1, 2, "Body");
        tail(b);
        b.u16(0);
        cases.push_back({"a second root", b});
    }
    {
        Bytes b;
        head(b);
        // The count matches the records and the rest is valid; the first record is at level 1,
        // where the root at level 0 is required.
        b.u32(2).record(1, 1, "Header").record(1, 2, "Body");
        tail(b);
        b.u16(0);
        cases.push_back({"no root first", b});
    }
    {
        Bytes b;
        head(b);
        b.u32(2).record(0, 0, "Script").record(-4, 2, "Body");
        tail(b);
        b.u16(0);
        cases.push_back({"a negative level", b});
    }
    TempDir dir;
    const std::string good = dir / "good.sms";
    WriteDocumentFile(good, SampleContents());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = dir / "bad.sms";
        WriteDocumentFile(bad, c.bytes.str());
        LoadedSession s(good);
        EXPECT_FALSE(s.doc.OnOpenDocument(bad));
        ExpectCleanFailure(s, bad);
    }
}

// Unlike the streams above, these fail at the file or the container, before any document data is
// read. The document must come through unchanged all the same.
TEST(DocumentBadInput, FilesThatAreNoDocument) {
    TempDir dir;
    const std::string good = dir / "good.sms";
    WriteDocumentFile(good, SampleContents());
    const std::string goodFile = ReadFileBytes(good);

    struct Case {
        const char* what;
        std::string path;
    };
    std::vector<Case> cases;
    WriteFileBytes(dir / "text.sms", "<smil>\n</smil>\n");
    cases.push_back({"a text file", dir / "text.sms"});
    WriteFileBytes(dir / "empty.sms", "");
    cases.push_back({"an empty file", dir / "empty.sms"});
    WriteFileBytes(dir / "half.sms", goodFile.substr(0, goodFile.size() / 2));
    cases.push_back({"half a compound file", dir / "half.sms"});
    // The header of a compound file takes 512 bytes, so this piece has a valid signature but none
    // of the sectors that the header points to.
    WriteFileBytes(dir / "header.sms", goodFile.substr(0, 512));
    cases.push_back({"only the compound file header", dir / "header.sms"});
    {
        CompoundFileStorage other;
        other.WriteStream("Book", "cells");
        std::string error;
        ASSERT_TRUE(other.SaveToFile(dir / "other.sms", error));
        cases.push_back({"a compound file without the document stream", dir / "other.sms"});
    }
    cases.push_back({"a missing file", dir / "missing.sms"});
    // A folder can be opened for reading on some systems and fails at the first read, so it is a
    // case of its own beside the missing file.
    std::filesystem::create_directory(dir / "folder.sms");
    cases.push_back({"a folder", dir / "folder.sms"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedSession s(good);
        EXPECT_FALSE(s.doc.OnOpenDocument(c.path));
        ExpectCleanFailure(s, c.path);
    }
}

TEST(DocumentBadInput, DamagedCompoundFileNeverCrashes) {
    TempDir dir;
    const std::string good = dir / "good.sms";
    WriteDocumentFile(good, SampleContents());
    const std::string file = ReadFileBytes(good);
    const std::string bad = dir / "bad.sms";
    // Every byte of the header and every 7th byte beyond it, flipped.
    for (size_t i = 0; i < file.size(); i += (i < 512 ? 1 : 7)) {
        SCOPED_TRACE(i);
        std::string damaged = file;
        damaged[i] = static_cast<char>(damaged[i] ^ 0xFF);
        WriteFileBytes(bad, damaged);
        LoadedSession s(good);
        // Damage in unused space or in a harmless field can leave the file readable, so success is
        // accepted as long as there is a tree.
        if (!s.doc.OnOpenDocument(bad))
            ExpectCleanFailure(s, bad);
        else
            EXPECT_FALSE(s.tree.Empty());
    }
}

// --- saving ------------------------------------------------------------------------------

// A document saved once to `path`, then changed.
struct ChangedSession : Session {
    // The first save sets the path and revision 1. The added node and the modified flag then give
    // a failed second save something to lose.
    explicit ChangedSession(const std::string& path) {
        EXPECT_TRUE(doc.OnSaveDocument(path));
        tree.AppendChild(Body(), {NodeKind::Image, 5000, "later.gif"});
        doc.SetModifiedFlag(true);
    }
};

void ExpectFailedSave(ChangedSession& s, const std::string& path, const std::string& oldPath) {
    EXPECT_FALSE(s.doc.OnSaveDocument(path));
    ASSERT_EQ(s.messages.saveFailures.size(), 1u);
    EXPECT_EQ(s.messages.saveFailures[0].rfind(path + ": ", 0), 0u) << s.messages.saveFailures[0];
    EXPECT_TRUE(s.doc.IsModified());
    EXPECT_EQ(s.doc.GetPathName(), oldPath);
    // The summary keeps the updates made before writing.
    EXPECT_EQ(s.doc.Summary()->GetRevision(), "2");
}

TEST(DocumentSave, FailureLeavesTheOldFileAsItWas) {
    TempDir dir;
    const std::string path = dir / "show.sms";
    ChangedSession s(path);
    const std::string before = ReadFileBytes(path);

    // A write that breaks off half-way: the file size limit is below the new file's size.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Lowers just the soft limit. The hard limit stays, so a process without privileges can raise
    // the soft one again.
    small.rlim_cur = 1024;
    // Going over the limit sends SIGXFSZ, which ends the process by default. When it is ignored,
    // the write returns an error that the save can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later. An ASSERT here could leave the test with the limit
    // still in force, and the limit applies to the whole process, including the tests that follow.
    bool saved = s.doc.OnSaveDocument(path);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    ASSERT_EQ(s.messages.saveFailures.size(), 1u);
    EXPECT_EQ(s.messages.saveFailures[0].rfind(path + ": ", 0), 0u);
    EXPECT_TRUE(s.doc.IsModified());
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"show.sms"}); // no temporary left
}

TEST(DocumentSave, ReadOnlyFolder) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    const std::string path = dir / "show.sms";
    ChangedSession s(path);
    const std::string before = ReadFileBytes(path);
    // The folder can still be listed and entered, but no entry can be created, renamed or removed.
    // The old file itself is not made read-only, so the failure shows that saving needs a new file
    // beside it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    ExpectFailedSave(s, path, path);
    // Restored before the checks, because without write permission the file in this folder could
    // not be deleted afterwards.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"show.sms"});
}

TEST(DocumentSave, TargetsThatCannotBeWritten) {
    TempDir dir;
    const std::string first = dir / "first.sms";
    std::filesystem::create_directory(dir / "taken.sms");
    // Puts something into the folder, so that a save that cleared the folder to make room for its
    // file would be noticed.
    WriteFileBytes(dir / "taken.sms/inside", "keep");
    const std::string cases[] = {
        dir / "taken.sms",          // a folder of that name
        dir / "missing/show.sms",   // the folder does not exist
        dir / "first.sms/show.sms", // a file where the folder should be
        "",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        // A new session for each case, because the failure check expects one message and revision
        // "2". Its constructor also writes first.sms again.
        ChangedSession s(first);
        ExpectFailedSave(s, path, first);
    }
    EXPECT_EQ(ReadFileBytes(dir / "taken.sms/inside"), "keep");
    auto entries = dir.Entries();
    // Directory entries come in no fixed order. The exact list also proves that "missing" was not
    // created on the way and that no temporary file stayed behind.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"first.sms", "taken.sms"}));
}

// OnNewDocument is not called here, so the document has no tree to write. The save must report
// this and leave the flag and the folder alone.
TEST(DocumentSave, WithoutATreeNothingIsWritten) {
    TempDir dir;
    RecordingMessages messages;
    CKelvaneDoc doc;
    doc.SetMessages(&messages);
    doc.SetModifiedFlag(true);
    EXPECT_FALSE(doc.OnSaveDocument(dir / "x.sms"));
    EXPECT_EQ(messages.saveFailures.size(), 1u);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(DocumentSave, ReplacingKeepsThePermissions) {
    TempDir dir;
    const std::string path = dir / "show.sms";
    ChangedSession s(path);
    // Mode 0640 differs from the 0644 that a new file gets under the common umask of 022, so a
    // replacement with default permissions would fail the check.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    const std::string before = ReadFileBytes(path);
    ASSERT_TRUE(s.doc.OnSaveDocument(path));
    // The added node and the raised revision change the file. Without this check, a save that
    // wrote nothing would pass the permission test.
    EXPECT_NE(ReadFileBytes(path), before);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"show.sms"});
    EXPECT_FALSE(s.doc.IsModified());

    // Saving through a symbolic link replaces the file it names and keeps the link.
    std::filesystem::create_symlink(path, dir / "link.sms");
    ASSERT_TRUE(s.doc.OnSaveDocument(dir / "link.sms"));
    // is_symlink looks at the link itself and does not follow it. A save that put a regular file
    // in its place would fail here.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.sms"));
    EXPECT_EQ(ContentsOf(path), ContentsOf(dir / "link.sms"));
}

// --- compound files ----------------------------------------------------------------------

TEST(CompoundFile, StreamsRoundTrip) {
    CompoundFileStorage out;
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The product alone repeats every 256 bytes. The second term changes the pattern every 4096
    // bytes, so blocks that come back in the wrong order are noticed.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 + (i >> 12));
    ASSERT_TRUE(out.WriteStream("Contents", big));
    // Compound files normally keep streams below 4096 bytes in a separate small-block area, so
    // this one and the big one take different paths.
    ASSERT_TRUE(out.WriteStream("\005SummaryInformation", "small stream"));
    ASSERT_TRUE(out.WriteStream("Empty", ""));
    EXPECT_FALSE(out.WriteStream("", "x"));
    // A stream name has room for 32 UTF-16 units including the terminator, so 31 characters are
    // the limit and 32 must be refused.
    EXPECT_FALSE(out.WriteStream(std::string(32, 'n'), "x"));
    std::string bytes, error;
    ASSERT_TRUE(out.SaveToBytes(bytes, error)) << error;

    CompoundFileStorage in;
    ASSERT_TRUE(in.LoadFromBytes(bytes, error)) << error;
    std::vector<std::string> names = in.StreamNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"\005SummaryInformation", "Contents", "Empty"}));
    EXPECT_EQ(in.ReadStream("Contents"), big);
    EXPECT_EQ(in.ReadStream("\005SummaryInformation"), "small stream");
    EXPECT_EQ(in.ReadStream("Empty"), "");
    // A stream that does not exist gives no value, while the empty stream above gives an empty
    // string. Callers can tell the two apart.
    EXPECT_EQ(in.ReadStream("Other"), std::nullopt);
}

TEST(CompoundFile, RefusesOtherBytes) {
    CompoundFileStorage good;
    good.WriteStream("Contents", "abc");
    std::string bytes, error;
    ASSERT_TRUE(good.SaveToBytes(bytes, error));
    // Nothing at all, the start of a ZIP file, the bare eight-byte signature, and a header that is
    // one byte short of its 512.
    const std::string cases[] = {"", "PK\x03\x04 not a compound file", bytes.substr(0, 8),
                                 bytes.substr(0, 511)};
    for (const std::string& c : cases) {
        CompoundFileStorage in;
        // Filled beforehand, to check that a failed load leaves the storage empty and does not
        // keep the old streams.
        in.WriteStream("Old", "x");
        error.clear();
        EXPECT_FALSE(in.LoadFromBytes(c, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(in.StreamNames().empty());
    }
}

// --- large presentations -----------------------------------------------------------------

TEST(DocumentLarge, AMillionSiblings) {
    TempDir dir;
    const std::string path = dir / "wide.sms";
    constexpr uint32_t kClips = 1000000;
    {
        Session s;
        NodeId body = s.Body();
        // The extra 4 are the nodes every new presentation starts with; the node count after
        // loading is checked against the same sum.
        s.tree.Reserve(kClips + 4);
        for (uint32_t i = 0; i < kClips; ++i)
            s.tree.AppendChild(body, {NodeKind::RealAudio, i & 0xFFFF, "a.ra"});
        // A label unlike the others marks the end, so losing or misplacing the last record would
        // show.
        s.tree.SetLabel(s.tree.LastChild(body), "r - last.ra");
        ASSERT_TRUE(s.doc.OnSaveDocument(path));
    }
    Session back;
    ASSERT_TRUE(back.doc.OnOpenDocument(path));
    EXPECT_EQ(back.tree.NodeCount(), kClips + 4);
    NodeId body = back.Body();
    EXPECT_EQ(back.tree.ChildCount(body), kClips);
    EXPECT_EQ(back.tree.Label(back.tree.LastChild(body)), "r - last.ra");
    // Index 70000 lies beyond 16 bits. The data stored there is 70000 - 65536 = 4464, so an index
    // cut to 16 bits would find the same data, and the child count above covers that side.
    EXPECT_EQ(back.tree.Data(back.tree.Child(body, 70000)), 70000u & 0xFFFF);
}

// Code that called itself once per level could run out of stack here, so building, saving, loading
// and clearing all have to manage this depth.
TEST(DocumentLarge, TenThousandLevels) {
    TempDir dir;
    const std::string path = dir / "deep.sms";
    constexpr int kLevels = 10000;
    {
        Session s;
        NodeId n = s.Body();
        for (int i = 0; i < kLevels; ++i)
            n = s.tree.AppendChild(n, {NodeKind::Sequence, 0, "Sequence"});
        s.tree.AppendChild(n, {NodeKind::Image, 1, "bottom.gif"});
        ASSERT_TRUE(s.doc.OnSaveDocument(path));
    }
    Session back;
    ASSERT_TRUE(back.doc.OnOpenDocument(path));
    // The four initial nodes, 10000 sequences and the image make 10005.
    EXPECT_EQ(back.tree.NodeCount(), 4u + kLevels + 1);
    NodeId n = back.Body();
    int depth = 0;
    while (back.tree.HasChildren(n)) {
        n = back.tree.FirstChild(n);
        ++depth;
    }
    // The walk starts at the body: 10000 steps through the sequences and one more to the image.
    // The body is itself at depth 1, which is why the depth below is one higher, 10002.
    EXPECT_EQ(depth, kLevels + 1);
    EXPECT_EQ(back.tree.Label(n), "bottom.gif");
    EXPECT_EQ(back.tree.Depth(n), static_cast<uint32_t>(kLevels + 2));
    // The tree goes away without recursion too.
    back.doc.OnNewDocument();
    EXPECT_EQ(back.tree.NodeCount(), 4u);
}

// Damaged compound files make libgsf log WARNING and CRITICAL lines; the load reports what
// is wrong through its own message, and nothing of the library's reaches the terminal (the
// editor shows the message in a box).
TEST(Document, DamagedFilesLeaveNothingOnStandardError) {
    for (const char* name : {"unreadable-child-entry.sms", "bad-directory-entries.sms",
                             "readable-with-a-bad-entry.sms"}) {
        SCOPED_TRACE(name);
        Session s;
        ::testing::internal::CaptureStderr();
        // The result is ignored on purpose, since the output must stay empty whether the load
        // succeeds or fails.
        s.doc.OnOpenDocument(std::string(KELVANE_FIXTURES_DIR) + "/cli/" + name);
        // Fetching the text also ends the capture. This has to happen in each round, because
        // GoogleTest allows one capture of a stream at a time.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

} // namespace
} // namespace kelvane
