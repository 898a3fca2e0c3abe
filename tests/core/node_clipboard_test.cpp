// Cut, Copy and Paste of nodes: the records and regions copied, their bytes on the clipboard
// and back, the paste rules (places, region names, missing regions, refusals), each paste
// undone exactly, and the SMIL text beside the records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/document.h"
#include "model/document_changes.h"
#include "model/labels.h"
#include "model/node_clipboard.h"
#include "model/tree_ops.h"
#include "model_test_support.h"
#include "script/smil_fragment.h"
#include "script/smil_writer.h"

namespace kelvane {
namespace {

using testing::DocumentState;
using testing::Shape;

// A document with regions main and side, and a Body of seq(main clip, side clip, par()) and
// an anchor holding an image.
struct Doc {
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();
    NodeId script, header, rootLayout, body, main, side, seq, clipMain, clipSide, par, anchor,
        image;
    Doc() {
        doc.OnNewDocument();
        script = tree.Root();
        header = GetHeaderNode(tree);
        rootLayout = tree.FirstChild(header);
        body = GetBodyNode(tree);
        main = AddRegion("main", 10);
        side = AddRegion("side", 20);
        seq = tree.AppendChild(body, {NodeKind::Sequence, 0, "Sequence"});
        clipMain = tree.AppendChild(seq, {NodeKind::RealMedia, 0x00320005, "main - v.rm"});
        clipSide = tree.AppendChild(seq, {NodeKind::Text, 3000, "side - t.txt"});
        par = tree.AppendChild(seq, {NodeKind::Parallel, 0, "Parallel Elements"});
        anchor = tree.AppendChild(body, {NodeKind::Anchor, 0, "http://example.org/"});
        image = tree.AppendChild(anchor, {NodeKind::Image, 7000, "main - p.gif"});
    }
    NodeId AddRegion(const std::string& name, uint32_t left) {
        doc.Regions().AddRegion(CSmilRegion(name, "", left, 0, 100, 80, kNoColor, -1));
        return tree.AppendChild(header, {NodeKind::Region, 0, name});
    }
    // Pastes and keeps the change; false with the refusal on failure.
    bool Paste(NodeId target, const CopiedNodes& copied, ChangeHistory& history,
               NodeId* top = nullptr, std::string* refusal = nullptr) {
        std::string why;
        PasteChange paste = MakePaste(doc, target, copied, why);
        if (refusal)
            *refusal = why;
        if (!paste.change)
            return false;
        const PasteChange& made = paste;
        if (!history.Push(std::move(paste.change)))
            return false;
        if (top)
            *top = made.Top();
        return true;
    }
};

TEST(NodeClipboard, CopyTakesTheSubtreeAndTheRegionsItsClipsName) {
    Doc d;
    const CopiedNodes seq = CopyNodes(d.doc, d.seq);
    ASSERT_EQ(seq.nodes.size(), 4u);
    EXPECT_EQ(seq.nodes[0], (NodeRecord{0, {NodeKind::Sequence, 0, "Sequence"}}));
    EXPECT_EQ(seq.nodes[1], (NodeRecord{1, {NodeKind::RealMedia, 0x00320005, "main - v.rm"}}));
    EXPECT_EQ(seq.nodes[3].level, 1u);
    ASSERT_EQ(seq.regions.size(), 2u);
    EXPECT_EQ(seq.regions[0].name, "main");
    EXPECT_EQ(seq.regions[1].name, "side");
    const CopiedNodes region = CopyNodes(d.doc, d.side);
    ASSERT_EQ(region.nodes.size(), 1u);
    ASSERT_EQ(region.regions.size(), 1u);
    EXPECT_EQ(region.regions[0].left, 20u);
    // The four fixed nodes are not copied.
    for (NodeId fixed : {d.tree.Root(), d.header, d.body, d.tree.FirstChild(d.header)}) {
        EXPECT_FALSE(CanCopyNode(d.tree, fixed));
        EXPECT_TRUE(CopyNodes(d.doc, fixed).nodes.empty());
    }
}

TEST(NodeClipboard, BytesReadBackAndDamagedBytesAreRefused) {
    Doc d;
    const CopiedNodes copied = CopyNodes(d.doc, d.seq);
    const std::string bytes = EncodeCopiedNodes(copied);
    CopiedNodes back;
    std::string error;
    ASSERT_TRUE(DecodeCopiedNodes(bytes, back, error)) << error;
    EXPECT_EQ(back, copied);
    // Every shorter prefix, and trailing bytes, are refused with a reason.
    for (size_t n = 0; n < bytes.size(); ++n) {
        CopiedNodes none;
        error.clear();
        EXPECT_FALSE(DecodeCopiedNodes(std::string_view(bytes).substr(0, n), none, error)) << n;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(none.nodes.empty());
    }
    EXPECT_FALSE(DecodeCopiedNodes(bytes + "x", back, error));

    // Data of the first version, without the base address (the same bytes up to it), is read
    // with an empty one.
    CopiedNodes noBase = copied;
    noBase.localBase.clear();
    std::string first = EncodeCopiedNodes(noBase);
    ASSERT_EQ(first.back(), '\0'); // the empty base address's length
    first.pop_back();
    first[std::string_view("KelvaneNodes").size()] = '\1';
    ASSERT_TRUE(DecodeCopiedNodes(first, back, error)) << error;
    EXPECT_EQ(back, noBase);

    struct Bad {
        const char* what;
        std::vector<NodeRecord> nodes;
    };
    const std::vector<Bad> bad = {
        {"a second top node",
         {{0, {NodeKind::Sequence, 0, "Sequence"}}, {0, {NodeKind::Text, 1, "t"}}}},
        {"a level skipped",
         {{0, {NodeKind::Sequence, 0, "Sequence"}}, {2, {NodeKind::Text, 1, "t"}}}},
        {"a kind out of range", {{0, {static_cast<NodeKind>(99), 0, "x"}}}},
        {"a fixed node", {{0, {NodeKind::Body, 0, "Body"}}}},
        {"a region holding nodes",
         {{0, {NodeKind::Region, 0, "r"}}, {1, {NodeKind::Text, 1, "t"}}}},
        {"a region under a container",
         {{0, {NodeKind::Sequence, 0, "S"}}, {1, {NodeKind::Region, 0, "r"}}}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        CopiedNodes none;
        EXPECT_FALSE(DecodeCopiedNodes(EncodeCopiedNodes({b.nodes, {}, {}}), none, error));
        EXPECT_TRUE(none.nodes.empty());
    }
}

TEST(NodeClipboard, PasteWithinADocumentFollowsThePlacingRuleAndUndoesExactly) {
    struct Case {
        const char* what;
        NodeId Doc::*target;
        const char* shape; // of the whole tree afterwards
    };
    const std::vector<Case> cases = {
        {"onto the Body: its last child", &Doc::body,
         "0:0 1:1 2:3 2:4 2:4 1:2 2:5 3:11 3:15 3:6 2:8 3:14 2:5 3:11 3:15 3:6"},
        {"onto a container: its last child", &Doc::par,
         "0:0 1:1 2:3 2:4 2:4 1:2 2:5 3:11 3:15 3:6 4:5 5:11 5:15 5:6 2:8 3:14"},
        {"onto a clip: right after it", &Doc::clipMain,
         "0:0 1:1 2:3 2:4 2:4 1:2 2:5 3:11 3:5 4:11 4:15 4:6 3:15 3:6 2:8 3:14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc d;
        const CopiedNodes copied = CopyNodes(d.doc, d.seq);
        const std::string before = DocumentState(d.doc);
        ChangeHistory history(d.doc);
        NodeId top = kNoNode;
        ASSERT_TRUE(d.Paste(d.*c.target, copied, history, &top));
        EXPECT_EQ(Shape(d.tree), c.shape);
        EXPECT_EQ(d.tree.Kind(top), NodeKind::Sequence);
        EXPECT_NE(top, d.seq);
        EXPECT_EQ(d.doc.Regions().GetRegionCount(), 2u); // both regions exist: none added
        const std::string after = DocumentState(d.doc);
        history.Undo();
        EXPECT_EQ(DocumentState(d.doc), before);
        history.Redo();
        EXPECT_EQ(DocumentState(d.doc), after);
    }
}

TEST(NodeClipboard, PasteIntoAnotherDocumentBringsMissingRegionsAlong) {
    Doc source;
    const std::string bytes = EncodeCopiedNodes(CopyNodes(source.doc, source.seq));
    // Another document (another process): main exists there with other bounds, side does not.
    CKelvaneDoc other;
    other.OnNewDocument();
    PresentationTree& t = other.Tree();
    other.Regions().AddRegion(CSmilRegion("main", "", 1, 2, 3, 4, kNoColor, -1));
    t.AppendChild(GetHeaderNode(t), {NodeKind::Region, 0, "main"});
    const std::string before = DocumentState(other);

    CopiedNodes copied;
    std::string error;
    ASSERT_TRUE(DecodeCopiedNodes(bytes, copied, error)) << error;
    PasteChange paste = MakePaste(other, GetBodyNode(t), copied, error);
    ASSERT_TRUE(paste.change) << error;
    ChangeHistory history(other);
    ASSERT_TRUE(history.Push(std::move(paste.change)));
    // main plays where the document's main is; side came along at the end, record and node.
    ASSERT_EQ(other.Regions().GetRegionCount(), 2u);
    EXPECT_EQ(other.Regions().At(0).left, 1u);
    EXPECT_EQ(other.Regions().At(1).name, "side");
    EXPECT_EQ(other.Regions().At(1).left, 20u);
    EXPECT_EQ(t.Label(t.LastChild(GetHeaderNode(t))), "side");
    EXPECT_EQ(Shape(t), "0:0 1:1 2:3 2:4 2:4 1:2 2:5 3:11 3:15 3:6");
    EXPECT_EQ(t.Label(t.FirstChild(t.FirstChild(GetBodyNode(t)))), "main - v.rm");
    history.Undo();
    EXPECT_EQ(DocumentState(other), before);
}

// Copied under one local base address and pasted under another, a clip still names the same
// file: a relative location is read against the copy's base address and written relative to
// the document's where it lies below it.
TEST(NodeClipboard, PasteUnderAnotherBaseAddressNamesTheSameFiles) {
    struct Case {
        const char* from;
        const char* to;
        const char* label;
        const char* pasted;
    };
    const std::vector<Case> cases = {
        {"/srv/show/", "/srv/", "main - v.rm", "main - show/v.rm"},
        {"/srv/show/", "/srv/", "/srv/other/p.gif", "other/p.gif"},
        {"/srv/show/", "/srv/", "/elsewhere/t.txt", "/elsewhere/t.txt"},
        {"/srv/show/", "", "side - a b.ra", "side - /srv/show/a b.ra"},
        {"C:\\Media\\", "c:\\media\\clips\\", "C:\\Media\\clips\\x.rm", "x.rm"},
        {"/same/", "/same/", "v.rm", "v.rm"},
        {"", "/srv/", "v.rm", "v.rm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << ": " << c.label);
        Doc source;
        source.doc.SetBaseAddressesRaw(c.from, "");
        source.tree.SetLabel(source.clipMain, c.label);
        CopiedNodes copied;
        std::string error;
        ASSERT_TRUE(
            DecodeCopiedNodes(EncodeCopiedNodes(CopyNodes(source.doc, source.seq)), copied, error))
            << error;
        EXPECT_EQ(copied.localBase, c.from);

        Doc target;
        target.doc.SetBaseAddressesRaw(c.to, "");
        ChangeHistory history(target.doc);
        NodeId top = kNoNode;
        ASSERT_TRUE(target.Paste(target.body, copied, history, &top));
        EXPECT_EQ(target.tree.Label(target.tree.FirstChild(top)), c.pasted);
        // Labels that are not clips' stay as they were.
        EXPECT_EQ(target.tree.Label(top), "Sequence");
    }
}

TEST(NodeClipboard, PastedRegionTakesTheFirstFreeName) {
    Doc d;
    d.AddRegion("side 2", 30);
    const CopiedNodes copied = CopyNodes(d.doc, d.side);
    ChangeHistory history(d.doc);
    NodeId top = kNoNode;
    // Onto the region itself: right after it.
    ASSERT_TRUE(d.Paste(d.side, copied, history, &top));
    EXPECT_EQ(d.tree.Label(top), "side 3");
    EXPECT_EQ(d.tree.PrevSibling(top), d.side);
    EXPECT_EQ(d.doc.Regions().At(d.doc.Regions().GetRegionCount() - 1).name, "side 3");
    EXPECT_EQ(d.doc.Regions().At(d.doc.Regions().GetRegionCount() - 1).left, 20u);
    // Onto the Header: its last child, the next free name.
    ASSERT_TRUE(d.Paste(d.header, copied, history, &top));
    EXPECT_EQ(d.tree.Label(top), "side 4");
    EXPECT_EQ(d.tree.LastChild(d.header), top);
    // Into a document without that name: the name stays.
    CKelvaneDoc other;
    other.OnNewDocument();
    std::string refusal;
    PasteChange paste = MakePaste(other, GetHeaderNode(other.Tree()), copied, refusal);
    ASSERT_TRUE(paste.change);
    ASSERT_TRUE(paste.change->Apply(other));
    EXPECT_EQ(other.Regions().At(0).name, "side");
}

TEST(NodeClipboard, RefusedPlacesSayWhy) {
    struct Case {
        const char* what;
        NodeId Doc::*copy;
        NodeId Doc::*target;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"Body nodes onto the Header", &Doc::seq, &Doc::header, kRefuseBodyIntoHeader},
        {"Body nodes onto a region", &Doc::clipMain, &Doc::main, kRefuseBodyIntoHeader},
        {"Body nodes onto the Root Layout", &Doc::seq, &Doc::rootLayout, kRefuseBodyIntoHeader},
        {"Body nodes onto the Script", &Doc::seq, &Doc::script, kRefuseBodyOutsideBody},
        {"an anchor into an anchor", &Doc::anchor, &Doc::anchor, kRefuseAnchorInAnchor},
        {"an anchor after a clip inside an anchor", &Doc::anchor, &Doc::image,
         kRefuseAnchorInAnchor},
        {"a region into the Body", &Doc::main, &Doc::body, kRefuseRegionOutsideHeader},
        {"a region after a clip", &Doc::main, &Doc::clipSide, kRefuseRegionOutsideHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc d;
        const CopiedNodes copied = CopyNodes(d.doc, d.*c.copy);
        const std::string before = DocumentState(d.doc);
        std::string refusal;
        PasteChange paste = MakePaste(d.doc, d.*c.target, copied, refusal);
        EXPECT_FALSE(paste.change);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(DocumentState(d.doc), before);
    }
    // The Script and the Root Layout take no Body nodes either.
    Doc d;
    std::string refusal;
    EXPECT_FALSE(MakePaste(d.doc, d.tree.Root(), CopyNodes(d.doc, d.seq), refusal).change);
    EXPECT_FALSE(
        MakePaste(d.doc, d.tree.FirstChild(d.header), CopyNodes(d.doc, d.seq), refusal).change);
    // A clip (no anchor) may go into an anchor.
    EXPECT_TRUE(MakePaste(d.doc, d.image, CopyNodes(d.doc, d.clipMain), refusal).change);
}

TEST(NodeClipboard, TextIsTheWritersSmilForTheCopiedNodes) {
    Doc d;
    ScriptInputs inputs = ScriptInputs::FromDocument(d.doc, 3, true);
    const std::string text = SmilFragment(CopyNodes(d.doc, d.seq), inputs);
    std::vector<std::string> lines;
    for (size_t p = 0; p < text.size();) {
        const size_t eol = text.find('\n', p);
        ASSERT_NE(eol, std::string::npos) << "every line ends with LF";
        lines.push_back(text.substr(p, eol - p));
        p = eol + 1;
    }
    ASSERT_EQ(lines.size(), 6u) << text;
    EXPECT_EQ(lines[0], "<seq>");
    EXPECT_EQ(lines[1],
              "   <video src=\"v.rm\" region=\"main\" clip-begin=\"0.5s\" clip-end=\"5.0s\"/>");
    EXPECT_EQ(lines[2], "   <text src=\"t.txt\" region=\"side\" dur=\"3.0s\"/>");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4].rfind("   <!-- Warning: Empty Parallel", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], "</seq>");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find("Generated"), std::string::npos);
    // A region gives its region element.
    EXPECT_EQ(SmilFragment(CopyNodes(d.doc, d.side), inputs),
              "<region id=\"side\" left=\"20\" top=\"0\" width=\"100\" height=\"80\"/>\n");
}

TEST(NodeClipboard, TextIndentsEachLevelAsAScriptWithTheTopNodeAtLevelZero) {
    // seq > par > seq > par > seq > (clip, empty par): six levels, a warning at the deepest.
    Doc d;
    NodeId n = d.seq;
    for (int i = 0; i < 4; ++i)
        n = d.tree.AppendChild(n, {i % 2 ? NodeKind::Sequence : NodeKind::Parallel, 0, "c"});
    d.tree.AppendChild(n, {NodeKind::RealMedia, 0, "main - deep.rm"});
    d.tree.AppendChild(n, {NodeKind::Parallel, 0, "Parallel Elements"});
    CopiedNodes copied = CopyNodes(d.doc, d.seq);
    // Only the chain: the top Sequence's other children go.
    copied.nodes.erase(copied.nodes.begin() + 1, copied.nodes.begin() + 4);
    ASSERT_EQ(copied.nodes.size(), 7u);
    ASSERT_EQ(copied.nodes[1].level, 1u);

    for (int32_t indent : {0, 1, 3, 10, 13, 30}) {
        SCOPED_TRACE(indent);
        ScriptInputs inputs = ScriptInputs::FromDocument(d.doc, indent, false);
        auto pad = [&](int level) {
            return std::string(std::min(level * indent, SmilWriter::kMaxIndent), ' ');
        };
        // The warning as the writer writes a comment of that level.
        PresentationTree plain;
        const std::string warning =
            SmilWriter(plain, inputs)
                .FormatComment("Warning: Empty Parallel Elements container", 5);
        const std::string expected =
            "<seq>\n" + pad(1) + "<par>\n" + pad(2) + "<seq>\n" + pad(3) + "<par>\n" + pad(4) +
            "<seq>\n" + pad(5) + "<video src=\"deep.rm\" region=\"main\"/>\n\n" + warning + pad(4) +
            "</seq>\n" + pad(3) + "</par>\n" + pad(2) + "</seq>\n" + pad(1) + "</par>\n</seq>\n";
        EXPECT_EQ(SmilFragment(copied, inputs), expected);
        // A region's element at indent 0 whatever the indent.
        EXPECT_EQ(SmilFragment(CopyNodes(d.doc, d.side), inputs),
                  "<region id=\"side\" left=\"20\" top=\"0\" width=\"100\" height=\"80\"/>\n");
    }
}

} // namespace
} // namespace kelvane
