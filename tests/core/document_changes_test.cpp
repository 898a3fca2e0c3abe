// The reversible changes of a document: each kind applied, undone and redone byte for byte,
// the tree's ids, moves and detached subtrees, the observers' notices, and long random
// sequences undone to the start.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/document_changes.h"
#include "model/labels.h"
#include "model/tree_ops.h"
#include "model_test_support.h"
#include "random_edits.h"

namespace kelvane {
namespace {

using testing::DocumentState;
using testing::RecordingMessages;
using testing::Shape;

// A document open with a small presentation: two regions with their nodes, clips that play
// in them, containers, an anchor.
struct Session {
    // Declared before doc, so it is destroyed after it: the document is given its address in the
    // constructor.
    RecordingMessages messages;
    CKelvaneDoc doc;
    // Refers into the doc above, which is why it is declared after it. A copied Session would
    // still refer to the first one's tree, so pass sessions by reference.
    PresentationTree& tree = doc.Tree();
    NodeId rootLayout, regionA, regionB, seq, clipA, clipB, text, anchor, image;
    // Regions, region nodes and clips are tied together by name alone: a region node's label is
    // "name : fit", or just the name without a fit, and a clip's label starts with "region - ". A
    // record added here needs a node with the matching label, and the reverse. The root layout is
    // already the header's first child, so region record 0 belongs to the node at row 1. The image
    // is appended last, so it has the newest id.
    Session() {
        doc.SetMessages(&messages);
        doc.OnNewDocument();
        NodeId header = GetHeaderNode(tree), body = GetBodyNode(tree);
        rootLayout = tree.FirstChild(header);
        regionA = tree.AppendChild(header, {NodeKind::Region, 0, "a : fill"});
        regionB = tree.AppendChild(header, {NodeKind::Region, 0, "b"});
        doc.Regions().AddRegion(CSmilRegion("a", "fill", 10, 20, 100, 80, 0x00FF0000, 2));
        doc.Regions().AddRegion(CSmilRegion("b", "", 200, 100, 300, 200, kNoColor, -1));
        seq = tree.AppendChild(body, {NodeKind::Sequence, 0, "Sequence"});
        clipA = tree.AppendChild(seq, {NodeKind::RealMedia, 0x00640009, "a - clips/one.rm"});
        clipB = tree.AppendChild(seq, {NodeKind::RealAudio, 0, "b - /m/two.ra"});
        text = tree.AppendChild(seq, {NodeKind::Text, 3000, "a - note.txt"});
        anchor = tree.AppendChild(body, {NodeKind::Anchor, 0, "http://example.org/"});
        image = tree.AppendChild(anchor, {NodeKind::Image, 7000, "a - /m/p.gif"});
        doc.SetPlayer({300, 500, 0x00123456});
        doc.SetBaseAddressesRaw("/m/", "rtsp://server/");
        doc.SetSummaryTexts({"Title", "Subject", "Ann", "k", "c", ""});
    }
    NodeId Body() const { return GetBodyNode(tree); }
    NodeId Header() const { return GetHeaderNode(tree); }
};

// Every kind of change, each made on a fresh session.
struct ChangeCase {
    const char* name;
    // Runs on the new session, since most changes need the ids of its nodes. It only builds the
    // change; applying it is left to the history.
    std::function<std::unique_ptr<DocumentChange>(Session&)> make;
    // What must hold once it is applied.
    std::function<void(Session&)> check;
};

// The changes the undo and redo test goes through. Rows are those a node has after the change:
// clipA, first of three children, moved to row 2 ends up last, after clipB and text. The checks
// look at the parts a reader would care about; everything else is covered by comparing the
// document's bytes.
std::vector<ChangeCase> Cases() {
    return {
        {"insert a node",
         [](Session& s) {
             // Each record is a level and a node, with level 0 meaning a direct child of the given
             // parent. Row 1 puts it between clipA and clipB.
             return std::make_unique<InsertNodes>(
                 s.seq, 1,
                 std::vector<NodeRecord>{{0, {NodeKind::Parallel, 0, "Parallel Elements"}}});
         },
         [](Session& s) { EXPECT_EQ(s.tree.Kind(s.tree.Child(s.seq, 1)), NodeKind::Parallel); }},
        {"insert subtrees",
         [](Session& s) {
             // The records list the subtrees in preorder, the level giving the depth. Here the
             // Sequence holds the Anchor, which holds the Image, and then the Text; the second
             // level 0 starts another subtree, so two new siblings come in at rows 0 and 1 of the
             // body.
             return std::make_unique<InsertNodes>(
                 s.Body(), 0,
                 std::vector<NodeRecord>{{0, {NodeKind::Sequence, 0, "Sequence"}},
                                         {1, {NodeKind::Anchor, 0, "Anchor"}},
                                         {2, {NodeKind::Image, 5, "a - x.gif"}},
                                         {1, {NodeKind::Text, 6, "y.txt"}},
                                         {0, {NodeKind::RealPix, 7, "z.rp"}}});
         },
         [](Session& s) {
             // Each pair is depth:kind in preorder. The inserted subtrees are "2:5 3:8 4:14 3:15"
             // and "2:10"; the session's own sequence follows them as the next "2:5".
             EXPECT_EQ(Shape(s.tree), "0:0 1:1 2:3 2:4 2:4 1:2 2:5 3:8 4:14 3:15 2:10 2:5 3:11 "
                                      "3:12 3:15 2:8 3:14");
         }},
        {"delete a subtree", [](Session& s) { return std::make_unique<RemoveSubtree>(s.seq); },
         [](Session& s) {
             // A removed node is no longer valid, nor are the nodes below it, although the change
             // still holds them for an undo. Only the anchor is left in the body.
             EXPECT_FALSE(s.tree.IsValid(s.seq));
             EXPECT_FALSE(s.tree.IsValid(s.clipA));
             EXPECT_EQ(s.tree.ChildCount(s.Body()), 1u);
         }},
        {"move down within the parent",
         [](Session& s) { return std::make_unique<MoveSubtree>(s.clipA, s.seq, 2); },
         [](Session& s) { EXPECT_EQ(s.tree.Child(s.seq, 2), s.clipA); }},
        {"move up within the parent",
         [](Session& s) { return std::make_unique<MoveSubtree>(s.text, s.seq, 0); },
         [](Session& s) { EXPECT_EQ(s.tree.Child(s.seq, 0), s.text); }},
        {"move a subtree into another",
         [](Session& s) { return std::make_unique<MoveSubtree>(s.seq, s.anchor, 0); },
         [](Session& s) {
             // Only the subtree's top node gets a new parent; the nodes below it keep theirs.
             EXPECT_EQ(s.tree.Parent(s.seq), s.anchor);
             EXPECT_EQ(s.tree.Parent(s.clipA), s.seq);
         }},
        {"set label and data",
         [](Session& s) {
             return std::make_unique<SetNode>(
                 s.clipA, PresentationNode{NodeKind::RealMedia, 0x00C80001, "b - other.rm"});
         },
         [](Session& s) { EXPECT_EQ(s.tree.Label(s.clipA), "b - other.rm"); }},
        {"add a region",
         [](Session& s) {
             return std::make_unique<AddRegion>(CSmilRegion("c", "meet", 1, 2, 3, 4, 0x00ABCDEF, 5),
                                                s.Header(), 1);
         },
         [](Session& s) {
             // The node goes to the row asked for, right after the root layout, while the record
             // is appended to the list at index 2. Records and nodes therefore need not be in the
             // same order, and must be matched by name. The label is made from the record's name
             // and fit.
             EXPECT_EQ(s.tree.Label(s.tree.Child(s.Header(), 1)), "c : meet");
             EXPECT_EQ(s.doc.Regions().At(2).name, "c");
         }},
        {"change a region without renaming",
         [](Session& s) {
             return std::make_unique<ChangeRegion>(
                 s.regionA, CSmilRegion("a", "", 0, 0, 50, 50, kNoColor, -1));
         },
         [](Session& s) {
             // The empty fit drops " : fill" from the region node's label. The name is the same,
             // so the clips keep their labels.
             EXPECT_EQ(s.tree.Label(s.regionA), "a");
             EXPECT_EQ(s.tree.Label(s.clipA), "a - clips/one.rm");
         }},
        {"rename a region with its clips",
         [](Session& s) {
             return std::make_unique<ChangeRegion>(
                 s.regionA, CSmilRegion("main", "fill", 10, 20, 100, 80, 0x00FF0000, 2));
         },
         [](Session& s) {
             // The new name reaches every clip label that names region a, at whatever depth, here
             // also the image inside the anchor. A clip in region b and an anchor label that has
             // no region prefix stay as they are.
             EXPECT_EQ(s.tree.Label(s.regionA), "main : fill");
             EXPECT_EQ(s.tree.Label(s.clipA), "main - clips/one.rm");
             EXPECT_EQ(s.tree.Label(s.image), "main - /m/p.gif");
             EXPECT_EQ(s.tree.Label(s.clipB), "b - /m/two.ra");
             EXPECT_EQ(s.tree.Label(s.anchor), "http://example.org/");
         }},
        {"delete a region", [](Session& s) { return std::make_unique<RemoveRegion>(s.regionA); },
         [](Session& s) {
             // Both halves of the region go, the record and its node, and the record of b moves
             // down from index 1 to 0.
             EXPECT_EQ(s.doc.Regions().GetRegionCount(), 1u);
             EXPECT_EQ(s.doc.Regions().At(0).name, "b");
             EXPECT_FALSE(s.tree.IsValid(s.regionA));
         }},
        {"grow the player",
         [](Session&) {
             // Regions are not scaled with the player: in a larger one, b keeps its size.
             return std::make_unique<ChangePlayer>(PlayerAttributes{600, 800, 0});
         },
         [](Session& s) { EXPECT_EQ(s.doc.Regions().At(1).width, 300u); }},
        {"shrink the player, clipping regions",
         [](Session&) {
             return std::make_unique<ChangePlayer>(PlayerAttributes{150, 250, kNoColor});
         },
         [](Session& s) {
             // Region b starts at 200 and 100 and measures 300 by 200, so it just fills the 500 by
             // 300 player. In a player of 250 by 150, 250 - 200 = 50 and 150 - 100 = 50 are left.
             // Region a ends at 110 and 100, and still fits.
             EXPECT_EQ(s.doc.Regions().At(1).width, 50u);
             EXPECT_EQ(s.doc.Regions().At(1).height, 50u);
         }},
        {"base addresses with rebase",
         [](Session&) { return std::make_unique<ChangeBaseAddresses>("/m/clips/", "rtsp://x/"); },
         [](Session& s) {
             // Under the old base "/m/", "clips/one.rm" means "/m/clips/one.rm", which is "one.rm"
             // under the new base "/m/clips/". The path of clipB is absolute and lies outside the
             // new base, so it is left alone.
             EXPECT_EQ(s.tree.Label(s.clipA), "a - one.rm");
             EXPECT_EQ(s.tree.Label(s.clipB), "b - /m/two.ra");
             EXPECT_EQ(s.doc.RemoteBase(), "rtsp://x/");
         }},
        {"summary texts",
         [](Session&) {
             return std::make_unique<ChangeSummary>(SummaryTexts{"New", "", "Bo", "", "x\ny", "t"});
         },
         [](Session& s) { EXPECT_EQ(s.doc.GetSummaryTitle(), "New"); }},
        {"two changes as one step",
         [](Session& s) {
             // The three parts go to the history in one Push, so a single Undo has to take all of
             // them back. Each part works on the tree the ones before it left.
             auto c = std::make_unique<CompositeChange>();
             c->Add(std::make_unique<RemoveSubtree>(s.anchor));
             c->Add(std::make_unique<MoveSubtree>(s.text, s.Body(), 0));
             c->Add(std::make_unique<SetNode>(s.clipB,
                                              PresentationNode{NodeKind::RealAudio, 1, "x.ra"}));
             return c;
         },
         [](Session& s) {
             EXPECT_FALSE(s.tree.IsValid(s.anchor));
             EXPECT_EQ(s.tree.Child(s.Body(), 0), s.text);
         }},
    };
}

// The first Push gives the two states to compare with. A second round of undo and redo shows that
// the change can still do both after it has been used once.
TEST(DocumentChanges, EveryKindUndoesAndRedoesByteForByte) {
    for (const ChangeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Session s;
        const std::string before = DocumentState(s.doc);
        // Declared after the session, so the history and the subtrees its changes hold are
        // destroyed while the document still exists.
        ChangeHistory history(s.doc);
        ASSERT_TRUE(history.Push(c.make(s)));
        const std::string after = DocumentState(s.doc);
        // Guards the comparisons below: a change that did nothing would pass them all.
        EXPECT_NE(after, before);
        c.check(s);
        for (int round = 0; round < 2; ++round) {
            history.Undo();
            EXPECT_EQ(DocumentState(s.doc), before);
            history.Redo();
            EXPECT_EQ(DocumentState(s.doc), after);
            // The check uses the ids taken before the change, so it also shows that redo works on
            // the same nodes.
            c.check(s);
        }
    }
}

// Compares the stored properties with their types, which the getters would not show: a missing
// text and an empty one can read the same.
std::string SummaryStream(CKelvaneDoc& doc) {
    PropStream s;
    EXPECT_TRUE(doc.Summary()->WriteTo(s));
    return s.TakeBytes();
}

// A summary made elsewhere: the keywords as a wide string, no subject, author or template.
// Undone, a summary change writes the stream as it was; a text it does not set keeps its
// stored property.
TEST(DocumentChanges, SummaryUndoGivesBackTheStoredProperties) {
    struct Case {
        const char* name;
        // Each text is optional: one without a value is to be left as stored, which is not the
        // same as setting it to an empty text.
        SummaryEdits edits;
        bool keywordsSet;
    };
    const Case cases[] = {
        {"every text", {"t", "s", "a", "k", "c", "p"}, true},
        {"only the title and author", {.title = "t", .author = "a"}, false},
        {"none", {}, false},
    };
    // The letters "kw" in UTF-16, low byte first, with a two-byte terminator. The length is given
    // because the bytes contain zeros; without it the string would end after the "k".
    const std::string wide("k\0w\0\0\0", 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKelvaneDoc doc;
        SummaryInfo& info = *doc.Summary();
        // Starts from no properties at all, so that the subject, author and template are truly
        // absent. The title is set before Section() is used, as the sections have just been
        // removed.
        info.RemoveAllSections();
        info.SetTitle("old");
        ASSERT_TRUE(info.Section()->SetProperty(kPidKeywords, wide, kVtLpwstr));
        info.SetComments("c");
        const std::string before = SummaryStream(doc);
        ChangeHistory history(doc);
        // Edits that set nothing are still accepted as a change, unlike a move to the place a node
        // already has.
        ASSERT_TRUE(history.Push(std::make_unique<ChangeSummary>(c.edits)));
        EXPECT_EQ(info.GetTitle(), c.edits.title.value_or("old"));
        EXPECT_EQ(info.GetAuthor(), c.edits.author.value_or(""));
        // Setting the keywords stores them as a narrow string; keywords that are not set keep
        // their wide type.
        EXPECT_EQ(info.Section()->FindProperty(kPidKeywords)->Type(),
                  c.keywordsSet ? kVtLpstr : kVtLpwstr);
        // A subject that was not given must not be created, not even as an empty property.
        EXPECT_EQ(info.Section()->FindProperty(kPidSubject) != nullptr,
                  c.edits.subject.has_value());
        const std::string after = SummaryStream(doc);
        for (int round = 0; round < 2; ++round) {
            history.Undo();
            EXPECT_EQ(SummaryStream(doc), before);
            // Undo has to take away the properties the change added; leaving them behind as empty
            // texts would alter the stream.
            for (uint32_t id : {kPidSubject, kPidAuthor, kPidTemplate})
                EXPECT_EQ(info.Section()->FindProperty(id), nullptr) << id;
            history.Redo();
            EXPECT_EQ(SummaryStream(doc), after);
        }
    }
}

TEST(DocumentChanges, RefusedChangesChangeNothing) {
    struct Refused {
        const char* name;
        // May also alter the session first, to bring about the state in which the change is
        // refused.
        std::function<std::unique_ptr<DocumentChange>(Session&)> make;
    };
    const std::vector<Refused> cases = {
        {"move into its own subtree",
         [](Session& s) { return std::make_unique<MoveSubtree>(s.seq, s.clipA, 0); }},
        {"move onto itself",
         [](Session& s) { return std::make_unique<MoveSubtree>(s.seq, s.seq, 0); }},
        {"move to where it is",
         [](Session& s) { return std::make_unique<MoveSubtree>(s.clipB, s.seq, 1); }},
        {"move beyond the last row",
         [](Session& s) { return std::make_unique<MoveSubtree>(s.clipA, s.seq, 3); }},
        {"move the root",
         [](Session& s) { return std::make_unique<MoveSubtree>(s.tree.Root(), s.Body(), 0); }},
        {"delete the root",
         [](Session& s) { return std::make_unique<RemoveSubtree>(s.tree.Root()); }},
        {"delete a deleted node",
         [](Session& s) {
             // Removed for good, past any history, so the change is built with an id that no
             // longer names a node.
             s.tree.Remove(s.clipA);
             return std::make_unique<RemoveSubtree>(s.clipA);
         }},
        {"change a region node without record",
         [](Session& s) {
             // Takes away the record of region a but leaves its node, so the name in the node's
             // label leads to no record.
             s.doc.Regions().RemoveRegionAt(0);
             return std::make_unique<ChangeRegion>(s.regionA, CSmilRegion());
         }},
        {"remove a node that is no region",
         [](Session& s) { return std::make_unique<RemoveRegion>(s.clipA); }},
        {"insert under a node not in the tree",
         [](Session&) {
             return std::make_unique<InsertNodes>(NodeId(9999), 0,
                                                  std::vector<NodeRecord>{{0, {}}});
         }},
        {"insert records that do not start at level 0",
         [](Session& s) {
             // The first record has to be a direct child of the given parent; at level 1 it would
             // have no node above it.
             return std::make_unique<InsertNodes>(s.seq, 0, std::vector<NodeRecord>{{1, {}}});
         }},
        {"a composite whose last part fails",
         [](Session& s) {
             // The first part can be applied, the second cannot, as it moves seq below its own
             // child. The removal of clipB must then be taken back before Push returns.
             auto c = std::make_unique<CompositeChange>();
             c->Add(std::make_unique<RemoveSubtree>(s.clipB));
             c->Add(std::make_unique<MoveSubtree>(s.seq, s.clipA, 0));
             return c;
         }},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        auto change = c.make(s);
        // Taken after make, because some cases alter the document there, and that must not count
        // as an effect of the refused change.
        const std::string before = DocumentState(s.doc);
        ChangeHistory history(s.doc);
        EXPECT_FALSE(history.Push(std::move(change)));
        EXPECT_EQ(DocumentState(s.doc), before);
        // A refused change must not enter the history either, or a later Undo would take back
        // something that never happened.
        EXPECT_FALSE(history.CanUndo());
    }
}

TEST(PresentationTreeIds, AreNeverReusedAndDeletedSubtreesComeBackWhole) {
    Session s;
    // The node the session made last, so its id is the highest given out so far.
    const NodeId last = s.image;
    ChangeHistory history(s.doc);
    ASSERT_TRUE(history.Push(std::make_unique<RemoveSubtree>(s.seq)));
    // The deleted nodes are held, not freed: the next node gets a new id.
    ASSERT_TRUE(history.Push(std::make_unique<InsertNodes>(
        s.Body(), 0, std::vector<NodeRecord>{{0, {NodeKind::Text, 1, "t.txt"}}})));
    const NodeId added = s.tree.FirstChild(s.Body());
    EXPECT_GT(added, last);
    // The first undo takes the inserted text out, the second puts seq back.
    history.Undo();
    history.Undo();
    // The same ids, the same subtree, in the same place.
    EXPECT_EQ(s.tree.FirstChild(s.Body()), s.seq);
    EXPECT_EQ(s.tree.Child(s.seq, 0), s.clipA);
    EXPECT_EQ(s.tree.Parent(s.text), s.seq);
    // A new change drops the undone insert; its node is freed, its id stays unused.
    ASSERT_TRUE(history.Push(std::make_unique<InsertNodes>(
        s.Body(), 0, std::vector<NodeRecord>{{0, {NodeKind::Text, 1, "u.txt"}}})));
    EXPECT_FALSE(s.tree.IsValid(added));
    EXPECT_FALSE(s.tree.IsDetached(added));
    // The id stays above that of the freed node, so an old id kept elsewhere cannot come to mean
    // the new node.
    EXPECT_GT(s.tree.FirstChild(s.Body()), added);
    // Removing for good frees the ids too, without giving them out again.
    const NodeId gone = s.clipB;
    s.tree.Remove(gone);
    const NodeId next = s.tree.AppendChild(s.Body(), {NodeKind::Text, 1, "v.txt"});
    EXPECT_NE(next, gone);
    EXPECT_GT(next, gone);
}

TEST(PresentationTreeIds, ClearedTreeLeavesHeldSubtreesAlone) {
    Session s;
    // Owned by the test and not by a history, so that the test decides when the applied change is
    // destroyed.
    auto change = std::make_unique<RemoveSubtree>(s.seq);
    ASSERT_TRUE(change->Apply(s.doc));
    // A new document gives ids anew; the held subtree's ids now name other nodes, which the
    // change must not free when it goes.
    s.doc.OnNewDocument();
    s.tree.AppendChild(GetBodyNode(s.tree), {NodeKind::Sequence, 0, "Sequence"});
    s.tree.AppendChild(GetBodyNode(s.tree), {NodeKind::Sequence, 0, "Sequence"});
    const std::string before = Shape(s.tree);
    change.reset();
    EXPECT_EQ(Shape(s.tree), before);
    // The new document's four nodes (root, header, root layout and body) and the two sequences.
    EXPECT_EQ(s.tree.NodeCount(), 6u);
}

// Records every notice in order, as text.
class NoticeLog : public DocumentObserver {
  public:
    explicit NoticeLog(const PresentationTree& tree) : tree_(tree) {}
    // The node has no place in the tree yet, so the notice names the parent and the row it will
    // have.
    void BeforeInsert(NodeId parent, uint32_t row) override {
        Add("insert " + std::to_string(parent) + "@" + std::to_string(row));
    }
    void AfterInsert(NodeId n) override { Add("inserted " + std::to_string(n)); }
    void BeforeRemove(NodeId n) override { Add("remove " + std::to_string(n)); }
    void AfterRemove() override { Add("removed"); }
    // The old parent and row are read from the tree, which works only because this notice comes
    // before the node is moved. The arguments give the new place.
    void BeforeMove(NodeId n, NodeId p, uint32_t row) override {
        Add("move " + std::to_string(n) + " from " + std::to_string(tree_.Parent(n)) + "@" +
            std::to_string(tree_.Row(n)) + " to " + std::to_string(p) + "@" + std::to_string(row));
    }
    void AfterMove(NodeId n) override { Add("moved " + std::to_string(n)); }
    void NodeChanged(NodeId n) override { Add("changed " + std::to_string(n)); }
    void BeforeReset() override { Add("reset"); }
    void RegionInserted(size_t i) override { Add("region+ " + std::to_string(i)); }
    void RegionRemoved(size_t i) override { Add("region- " + std::to_string(i)); }
    void RegionChanged(size_t i) override { Add("region~ " + std::to_string(i)); }
    void PlayerChanged() override { Add("player"); }
    void BasesChanged() override { Add("bases"); }
    void SummaryChanged() override { Add("summary"); }
    void DocumentReset() override { Add("document"); }
    // Hands over the notices and leaves the log empty, so that each step is compared with its own
    // notices only.
    std::vector<std::string> Take() { return std::exchange(log_, {}); }

  private:
    void Add(std::string s) { log_.push_back(std::move(s)); }
    const PresentationTree& tree_;
    std::vector<std::string> log_;
};

TEST(DocumentObservers, EveryObserverHearsEachChangeInDetail) {
    Session s;
    NoticeLog first(s.tree), second(s.tree);
    s.doc.AddObserver(&first);
    s.doc.AddObserver(&second);
    const std::string seq = std::to_string(s.seq), body = std::to_string(s.Body());
    const std::string anchor = std::to_string(s.anchor);
    const std::string regionA = std::to_string(s.regionA), clipA = std::to_string(s.clipA);
    const std::string image = std::to_string(s.image);

    // The changes are all built before the first is applied, and each one's expected notices
    // depend on the steps before it, so the order of the steps matters.
    struct Step {
        std::unique_ptr<DocumentChange> change;
        std::vector<std::string> notices;
    };
    std::vector<Step> steps;
    steps.push_back({std::make_unique<MoveSubtree>(s.seq, s.anchor, 1),
                     {"move " + seq + " from " + body + "@0 to " + anchor + "@1", "moved " + seq}});
    steps.push_back({std::make_unique<RemoveSubtree>(s.seq), {"remove " + seq, "removed"}});
    // The record is reported first, then the region's node, then the clips that use it. Only the
    // image is left of those: clipA and text went with seq in the step before.
    steps.push_back({std::make_unique<ChangeRegion>(
                         s.regionA, CSmilRegion("z", "", 10, 20, 100, 80, 0x00FF0000, 2)),
                     {"region~ 0", "changed " + regionA, "changed " + image}});
    steps.push_back(
        {std::make_unique<RemoveRegion>(s.regionA), {"remove " + regionA, "removed", "region- 0"}});
    // With a gone, b is the record at index 0. It reaches beyond the 100 by 100 player, so its
    // clipping is reported, ahead of the player's own change.
    steps.push_back(
        {std::make_unique<ChangePlayer>(PlayerAttributes{100, 100, 0}), {"region~ 0", "player"}});
    // No label changes here: the one clip still in the tree has an absolute path outside "/x/".
    steps.push_back({std::make_unique<ChangeBaseAddresses>("/x/", ""), {"bases"}});
    steps.push_back({std::make_unique<ChangeSummary>(SummaryTexts{}), {"summary"}});
    ChangeHistory history(s.doc);
    for (Step& step : steps) {
        ASSERT_TRUE(history.Push(std::move(step.change)));
        EXPECT_EQ(first.Take(), step.notices);
        EXPECT_EQ(second.Take(), step.notices);
    }
    // Undoing the move sends it back.
    while (history.Index() > 1)
        history.Undo();
    // Drops the notices of the later steps' undoing, so that only those of the move are compared.
    first.Take();
    history.Undo();
    EXPECT_EQ(first.Take(),
              (std::vector<std::string>{"move " + seq + " from " + anchor + "@1 to " + body + "@0",
                                        "moved " + seq}));
    s.doc.RemoveObserver(&first);
    s.doc.OnNewDocument();
    EXPECT_TRUE(first.Take().empty());
    // Only the last notice is looked at, since a new document may send others before it.
    EXPECT_EQ(second.Take().back(), "document");
}

// Long random sequences of every kind, undone to the start and redone to the end, compared
// with the bytes of every step on the way.
TEST(DocumentChanges, RandomSequencesUndoToTheStartAndRedoToTheEnd) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        testing::RandomEdits edits(seed);
        RecordingMessages messages;
        CKelvaneDoc doc;
        doc.SetMessages(&messages);
        edits.BuildPresentation(doc, 60);
        ChangeHistory history(doc);
        // states[i] holds the document's bytes after i changes, with the start at 0, so
        // history.Index() picks the state to expect at any point.
        std::vector<std::string> states{DocumentState(doc)};
        int kinds = 0;
        while (history.Count() < 1000) {
            auto change = edits.Next(doc);
            // A change that is missing or refused leaves the document as it was, so no state is
            // recorded for it and the loop tries another.
            if (!change || !history.Push(std::move(change)))
                continue;
            ++kinds;
            states.push_back(DocumentState(doc));
            // Now and then go back a few steps and on again on the way.
            if (edits.Chance(5)) {
                const size_t back = 1 + edits.Below(5);
                for (size_t i = 0; i < back && history.CanUndo(); ++i)
                    history.Undo();
                ASSERT_EQ(DocumentState(doc), states[history.Index()]);
                // Everything undone has to be redone before the next Push, which would otherwise
                // drop the undone changes and put states out of step with the history.
                while (history.CanRedo())
                    history.Redo();
                ASSERT_EQ(DocumentState(doc), states.back());
            }
        }
        while (history.CanUndo()) {
            history.Undo();
            ASSERT_EQ(DocumentState(doc), states[history.Index()]) << "at step " << history.Index();
        }
        while (history.CanRedo()) {
            history.Redo();
            ASSERT_EQ(DocumentState(doc), states[history.Index()]) << "at step " << history.Index();
        }
        // Region records and region nodes are still in step.
        size_t regionNodes = 0;
        doc.Tree().ForEachInSubtree(GetHeaderNode(doc.Tree()), [&](NodeId n, uint32_t) {
            if (doc.Tree().Kind(n) != NodeKind::Region)
                return;
            ++regionNodes;
            // Every region node must find a record by the name in its label, while the root layout
            // is passed over by its kind. The count below then catches a record that has no node.
            EXPECT_GE(doc.Regions().FindRegion(GetRegionNodeName(doc.Tree().Label(n))), 0);
        });
        EXPECT_EQ(regionNodes, doc.Regions().GetRegionCount());
    }
}

} // namespace
} // namespace kelvane
