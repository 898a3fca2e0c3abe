// Every kind of undo command of the edit layer, pushed through the document's editor on a
// small presentation: what a save would write (the document stream, the other streams and
// the region list) compared byte for byte after undo with the bytes before and after redo
// with the bytes after, the step's text, and the modified flag following the clean state.
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "edit/add_region_command.h"
#include "edit/change_base_addresses_command.h"
#include "edit/change_player_command.h"
#include "edit/change_region_command.h"
#include "edit/change_run_command.h"
#include "edit/change_summary_command.h"
#include "edit/compound_command.h"
#include "edit/document_editor.h"
#include "edit/insert_nodes_command.h"
#include "edit/move_subtree_command.h"
#include "edit/remove_region_command.h"
#include "edit/remove_subtree_command.h"
#include "edit/set_node_command.h"
#include "model/archive.h"
#include "model/compound_file.h"
#include "model/document.h"
#include "model/tree_ops.h"

using namespace kelvane;

namespace {

// A document open with two regions and their nodes, clips playing in them, a Sequence and
// an anchor; saved, so its undo stack is empty and clean.
struct Session {
    // doc comes first because members are initialised in declaration order and both editor and
    // tree refer to it.
    CKelvaneDoc doc;
    DocumentEditor editor{doc};
    PresentationTree& tree = doc.Tree();
    NodeId header, body, regionA, regionB, seq, clipA, clipB, anchor, image;
    Session() {
        // This comes first because header and body are looked up in the tree it leaves.
        doc.OnNewDocument();
        header = GetHeaderNode(tree);
        body = GetBodyNode(tree);
        regionA = tree.AppendChild(header, {NodeKind::Region, 0, "a : fill"});
        regionB = tree.AppendChild(header, {NodeKind::Region, 0, "b"});
        // Records follow the order of their nodes, so index 0 is a and index 1 is b; the checks
        // below rely on these indexes. The four numbers are left, top, width and height.
        doc.Regions().AddRegion(CSmilRegion("a", "fill", 10, 20, 100, 80, 0x00FF0000, 2));
        doc.Regions().AddRegion(CSmilRegion("b", "", 200, 100, 300, 200, kNoColor, -1));
        seq = tree.AppendChild(body, {NodeKind::Sequence, 0, "Sequence"});
        clipA = tree.AppendChild(seq, {NodeKind::RealMedia, 0x00640009, "a - clips/one.rm"});
        clipB = tree.AppendChild(seq, {NodeKind::RealAudio, 0, "b - /m/two.ra"});
        anchor = tree.AppendChild(body, {NodeKind::Anchor, 0, "http://example.org/"});
        image = tree.AppendChild(anchor, {NodeKind::Image, 7000, "a - /m/p.gif"});
        // Height comes before width. Region b ends at 200 + 300 = 500 across and 100 + 200 = 300
        // down, so it just fits this player.
        doc.SetPlayer({300, 500, 0x00123456});
        doc.SetBaseAddressesRaw("/m/", "rtsp://server/");
        doc.SetSummaryTexts({"Title", "Subject", "Ann", "k", "c", ""});
        // Has to stay last: the setup wrote to the document directly, and the test expects exactly
        // one step on the stack and an unmodified document after undo.
        editor.Reset();
    }
};

// What a save writes, each part on its own.
std::string Saved(CKelvaneDoc& doc) {
    ArchiveWriter w;
    CompoundFileStorage storage;
    doc.Serialize(w, storage);
    std::string s = w.Bytes();
    for (const std::string& name : storage.StreamNames()) {
        // Zero bytes set the stream's name apart from the content before and after it.
        s += '\0';
        s += name;
        s += '\0';
        s += *storage.FindStream(name);
    }
    ArchiveWriter r;
    doc.Regions().Store(r);
    s += '\0';
    s += r.Bytes();
    return s;
}

// One row of the table: push makes the change, text is what the undo stack must show, and check
// runs after the push and again after redo. It reads through the node ids Session took beforehand,
// so those ids must keep naming the same nodes across undo and redo.
struct CommandCase {
    const char* name;
    // Pushes the step through the editor; false when it was refused.
    std::function<bool(Session&)> push;
    QString text;
    // What must hold once it is done.
    std::function<void(Session&)> check;
};

template <typename C, typename... Args> bool Make(Session& s, Args&&... args) {
    return s.editor.Make<C>(std::forward<Args>(args)...) != nullptr;
}

std::vector<CommandCase> Cases() {
    return {
        {"insert a subtree",
         [](Session& s) {
             // The number in front of each record is its depth below the inserted root, so the
             // Text node (1) becomes a child of the Parallel node (0). Row 1 puts them between
             // clipA and clipB.
             return Make<InsertNodesCommand>(
                 s, s.seq, 1,
                 std::vector<NodeRecord>{{0, {NodeKind::Parallel, 0, "Parallel Elements"}},
                                         {1, {NodeKind::Text, 3000, "b - note.txt"}}});
         },
         QStringLiteral("Insert"),
         [](Session& s) {
             // Looked up by position, as Session has no id for a node made by the step.
             const NodeId par = s.tree.Child(s.seq, 1);
             QCOMPARE(s.tree.Kind(par), NodeKind::Parallel);
             QCOMPARE(s.tree.Label(s.tree.FirstChild(par)), std::string_view("b - note.txt"));
         }},
        {"delete a subtree", [](Session& s) { return Make<RemoveSubtreeCommand>(s, s.seq); },
         QStringLiteral("Delete"),
         [](Session& s) {
             QVERIFY(!s.tree.IsValid(s.seq));
             QCOMPARE(s.tree.ChildCount(s.body), 1u);
         }},
        {"move a subtree",
         [](Session& s) { return Make<MoveSubtreeCommand>(s, s.seq, s.anchor, 1); },
         QStringLiteral("Move"),
         [](Session& s) {
             // Row 1 is behind image, which holds row 0 under the anchor.
             QCOMPARE(s.tree.Parent(s.seq), s.anchor);
             QCOMPARE(s.tree.Row(s.seq), 1u);
             QCOMPARE(s.tree.Parent(s.clipA), s.seq);
         }},
        {"set a node's label and data",
         [](Session& s) {
             return Make<SetNodeCommand>(
                 s, s.clipA, PresentationNode{NodeKind::RealMedia, 0x00C80001, "b - other.rm"});
         },
         QStringLiteral("Edit"),
         [](Session& s) {
             QCOMPARE(s.tree.Label(s.clipA), std::string_view("b - other.rm"));
             QCOMPARE(s.tree.Data(s.clipA), 0x00C80001u);
         }},
        {"add a region",
         [](Session& s) {
             return Make<AddRegionCommand>(s, CSmilRegion("c", "meet", 1, 2, 3, 4, 0x00ABCDEF, 5),
                                           s.header, 1);
         },
         QStringLiteral("Insert Region"),
         [](Session& s) {
             // The node sits at row 1 of the header while its record is appended at index 2: the
             // two positions are independent.
             QCOMPARE(s.tree.Label(s.tree.Child(s.header, 1)), std::string_view("c : meet"));
             QCOMPARE(s.doc.Regions().At(2).name, std::string("c"));
         }},
        {"rename a region, relabelling its clips",
         [](Session& s) {
             return Make<ChangeRegionCommand>(
                 s, s.regionA, CSmilRegion("main", "meet", 10, 20, 100, 80, 0x00FF0000, 2));
         },
         QStringLiteral("Edit Region"),
         [](Session& s) {
             QCOMPARE(s.tree.Label(s.regionA), std::string_view("main : meet"));
             QCOMPARE(s.tree.Label(s.clipA), std::string_view("main - clips/one.rm"));
             QCOMPARE(s.tree.Label(s.image), std::string_view("main - /m/p.gif"));
             // clipB plays in region b, so a rename of a must leave it alone.
             QCOMPARE(s.tree.Label(s.clipB), std::string_view("b - /m/two.ra"));
         }},
        {"delete a region", [](Session& s) { return Make<RemoveRegionCommand>(s, s.regionA); },
         QStringLiteral("Delete Region"),
         [](Session& s) {
             QVERIFY(!s.tree.IsValid(s.regionA));
             QCOMPARE(s.doc.Regions().GetRegionCount(), size_t(1));
             QCOMPARE(s.doc.Regions().At(0).name, std::string("b"));
         }},
        {"shrink the player, clipping a region",
         [](Session& s) {
             return Make<ChangePlayerCommand>(s, PlayerAttributes{150, 250, kNoColor});
         },
         QStringLiteral("Player Settings"),
         [](Session& s) {
             QCOMPARE(s.doc.Player().width, 250u);
             // Region b starts at 200 across and 100 down, so a player 250 wide and 150 high
             // leaves 250 - 200 = 50 and 150 - 100 = 50.
             QCOMPARE(s.doc.Regions().At(1).width, 50u);
             QCOMPARE(s.doc.Regions().At(1).height, 50u);
         }},
        {"base addresses with rebase",
         [](Session& s) { return Make<ChangeBaseAddressesCommand>(s, "/m/clips/", "rtsp://x/"); },
         QStringLiteral("Base Addresses"),
         [](Session& s) {
             QCOMPARE(s.doc.LocalBase(), std::string("/m/clips/"));
             QCOMPARE(s.doc.RemoteBase(), std::string("rtsp://x/"));
             // The clip's full path /m/clips/one.rm stays the same: clips/one.rm under /m/ becomes
             // one.rm under /m/clips/. The other clip lies outside the new base and keeps its full
             // path.
             QCOMPARE(s.tree.Label(s.clipA), std::string_view("a - one.rm"));
             QCOMPARE(s.tree.Label(s.clipB), std::string_view("b - /m/two.ra"));
         }},
        {"summary texts",
         [](Session& s) {
             return Make<ChangeSummaryCommand>(s, SummaryTexts{"New", "", "Bo", "", "x\r\ny", "t"});
         },
         QStringLiteral("Properties"),
         [](Session& s) {
             QCOMPARE(s.doc.GetSummaryTitle(), std::string("New"));
             QCOMPARE(s.doc.GetSummaryAuthor(), std::string("Bo"));
         }},
        {"several changes as one step",
         [](Session& s) {
             // Both changes go into one CompoundCommand before it is pushed, so the stack gets a
             // single entry with the compound's own text. If either part is refused, the step is
             // dropped without being pushed.
             auto step = std::make_unique<CompoundCommand>(s.doc, QStringLiteral("Cut"));
             if (!step->AddApplied(std::make_unique<RemoveSubtree>(s.anchor)) ||
                 !step->AddApplied(std::make_unique<MoveSubtree>(s.clipB, s.body, 0)))
                 return false;
             return s.editor.Push(std::move(step)) != nullptr;
         },
         QStringLiteral("Cut"),
         [](Session& s) {
             QVERIFY(!s.tree.IsValid(s.anchor));
             QCOMPARE(s.tree.FirstChild(s.body), s.clipB);
         }},
        {"a run of region changes as one step",
         [](Session& s) {
             // One copy is shifted and pushed three times, with left going from 200 to 201, 202
             // and 203. The pushes share the text and the final argument and must end up as one
             // entry on the stack, so that one undo takes left back to 200.
             CSmilRegion moved = s.doc.Regions().At(1);
             for (int i = 0; i < 3; ++i) {
                 ++moved.left;
                 if (!s.editor.PushRun(std::make_unique<ChangeRegion>(s.regionB, moved),
                                       QStringLiteral("Move Region"), 7))
                     return false;
             }
             return true;
         },
         QStringLiteral("Move Region"),
         [](Session& s) { QCOMPARE(s.doc.Regions().At(1).left, 203u); }},
    };
}

} // namespace

class TestUndoCommands : public QObject {
    Q_OBJECT
  private slots:
    void everyKindUndoesAndRedoesByteForByte();
};

void TestUndoCommands::everyKindUndoesAndRedoesByteForByte() {
    for (const CommandCase& c : Cases()) {
        // A fresh session for each case gives the same ids and an empty stack, so what one case
        // leaves behind cannot affect the next.
        Session s;
        QUndoStack& stack = s.editor.Stack();
        const std::string before = Saved(s.doc);
        QVERIFY2(c.push(s), c.name);
        const std::string after = Saved(s.doc);
        // Without a difference in the saved bytes, the undo comparisons below would pass without
        // proving anything.
        QVERIFY2(after != before, c.name);
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.undoText(), c.text);
        QVERIFY(s.doc.IsModified());
        c.check(s);
        // The second round shows that an undo and redo leave the step able to run again with the
        // same result.
        for (int round = 0; round < 2; ++round) {
            stack.undo();
            QVERIFY2(Saved(s.doc) == before, c.name);
            QVERIFY2(!s.doc.IsModified(), c.name);
            stack.redo();
            QVERIFY2(Saved(s.doc) == after, c.name);
            QVERIFY2(s.doc.IsModified(), c.name);
            c.check(s);
        }
        // Saved after the step: undoing it is a change, redoing it is the saved state again.
        s.editor.MarkSaved();
        stack.undo();
        QVERIFY2(s.doc.IsModified(), c.name);
        stack.redo();
        QVERIFY2(!s.doc.IsModified(), c.name);
        // A QCOMPARE that fails inside check returns from that lambda alone and the loop carries
        // on, so the failure is picked up here and the case is named.
        if (QTest::currentTestFailed())
            QFAIL(c.name);
    }
}

QTEST_MAIN(TestUndoCommands)
#include "tst_undo_commands.moc"
