// Moving a node by dragging (CanDropOn, CopyChildren, CopyDraggedNode) and the extension table
// files dropped on the tree are recognised by.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/media_clip_table.h"
#include "model/presentation_tree.h"
#include "model/tree_ops.h"

namespace kelvane {
namespace {

// A compact outline of a node's subtree: "label" for a leaf, "label(child child ...)" for a
// node with children. Small trees only (it recurses).
std::string Outline(const PresentationTree& t, NodeId n) {
    std::string s(t.Label(n));
    if (!t.HasChildren(n))
        return s;
    s += '(';
    for (NodeId c = t.FirstChild(n); c != kNoNode; c = t.NextSibling(c)) {
        if (c != t.FirstChild(n))
            s += ' ';
        s += Outline(t, c);
    }
    return s + ')';
}

// Every node of a subtree in pre-order as "depth:kind:label:data".
std::vector<std::string> Dump(const PresentationTree& t, NodeId n) {
    std::vector<std::string> out;
    t.ForEachInSubtree(n, [&](NodeId id, uint32_t depth) {
        out.push_back(std::to_string(depth) + ":" + std::to_string(static_cast<int>(t.Kind(id))) +
                      ":" + std::string(t.Label(id)) + ":" + std::to_string(t.Data(id)));
    });
    return out;
}

// Script
//   Header: Root Layout, "main : fill"
//   Body
//     seq1: a.rt, anchor1 (b.gif), c.rm
//     seq2: par1 (anchor2 (d.swf)), e.txt
//     f.rm
//     area (a stray kind 7 node from a foreign file)
struct Sample {
    PresentationTree tree;
    Sample() {
        BuildInitialTree(tree);
        tree.AppendChild(GetHeaderNode(tree), {NodeKind::Region, 0, "main : fill"});
        const NodeId body = GetBodyNode(tree);
        const NodeId seq1 = tree.AppendChild(body, {NodeKind::Sequence, 0, "seq1"});
        tree.AppendChild(seq1, {NodeKind::RealText, 0x00020001, "a.rt"});
        const NodeId anchor1 = tree.AppendChild(seq1, {NodeKind::Anchor, 0, "anchor1"});
        tree.AppendChild(anchor1, {NodeKind::Image, 5000, "b.gif"});
        tree.AppendChild(seq1, {NodeKind::RealMedia, 0, "c.rm"});
        const NodeId seq2 = tree.AppendChild(body, {NodeKind::Sequence, 0, "seq2"});
        const NodeId par1 = tree.AppendChild(seq2, {NodeKind::Parallel, 0, "par1"});
        const NodeId anchor2 = tree.AppendChild(par1, {NodeKind::Anchor, 0, "anchor2"});
        tree.AppendChild(anchor2, {NodeKind::Flash, 0x00640000, "d.swf"});
        tree.AppendChild(seq2, {NodeKind::Text, 3000, "e.txt"});
        tree.AppendChild(body, {NodeKind::RealMedia, 0, "f.rm"});
        tree.AppendChild(body, {NodeKind::Area, 0, "area"});
    }
    NodeId operator[](const std::string& label) const {
        NodeId found = kNoNode;
        tree.ForEachInSubtree(tree.Root(), [&](NodeId n, uint32_t) {
            if (found == kNoNode && tree.Label(n) == label)
                found = n;
        });
        EXPECT_NE(found, kNoNode) << label;
        return found;
    }
};

TEST(CanDropOn, FollowsTheStructuralRules) {
    struct Case {
        const char* dragged;
        const char* target; // nullptr: no target
        bool allowed;
    };
    const Case cases[] = {
        {"a.rt", "c.rm", true},         // a clip onto a clip
        {"a.rt", "seq2", true},         // onto a container
        {"a.rt", "seq1", true},         // onto its own parent
        {"a.rt", "Body", true},         // onto the Body
        {"seq2", "f.rm", true},         // a container onto a clip
        {"anchor1", "f.rm", true},      // an Anchor outside any Anchor
        {"a.rt", "a.rt", false},        // onto itself
        {"a.rt", nullptr, false},       // no target
        {"a.rt", "Script", false},      // onto the fixed nodes and the layout
        {"a.rt", "Header", false},      //
        {"a.rt", "Root Layout", false}, //
        {"a.rt", "main : fill", false}, //
        {"a.rt", "area", false},        // a kind with no behaviour
        {"Body", "seq1", false},        // only containers and clips move
        {"main : fill", "Body", false}, //
        {"Root Layout", "Body", false}, //
        {"area", "Body", false},        //
        // Anchors never nest.
        {"a.rt", "anchor1", true}, // a clip without anchors goes into an Anchor
        {"e.txt", "b.gif", true},  // and next to a clip inside one,
        {"a.rt", "b.gif", true},   // even when an Anchor follows it among its siblings
        {"anchor1", "d.swf", false},
        {"anchor1", "anchor2", false},
        {"seq2", "b.gif", false}, // seq2 holds an Anchor two levels down
        {"par1", "anchor1", false},
        // A node never goes into its own subtree.
        {"seq2", "e.txt", false},
        {"seq2", "par1", false},
        {"seq1", "c.rm", false},
        {"par1", "d.swf", false},
    };
    Sample s;
    for (const Case& c : cases) {
        const NodeId target = c.target ? s[c.target] : kNoNode;
        EXPECT_EQ(CanDropOn(s.tree, s[c.dragged], target), c.allowed)
            << c.dragged << " onto " << (c.target ? c.target : "nothing");
    }
}

TEST(CanDropOn, NoContainerOrAnchorBelowTheHeader) {
    // Clips dropped as files onto the layout lie below the Root Layout and a region.
    PresentationTree t;
    const NodeId rootLayout = BuildInitialTree(t);
    const NodeId region = t.AppendChild(GetHeaderNode(t), {NodeKind::Region, 0, "main : fill"});
    const NodeId underLayout = t.AppendChild(rootLayout, {NodeKind::RealMedia, 0, "l.rm"});
    const NodeId underRegion = t.AppendChild(region, {NodeKind::Image, 0, "r.gif"});
    const NodeId body = GetBodyNode(t);
    const NodeId seq = t.AppendChild(body, {NodeKind::Sequence, 0, "seq"});
    const NodeId par = t.AppendChild(body, {NodeKind::Parallel, 0, "par"});
    const NodeId anchor = t.AppendChild(body, {NodeKind::Anchor, 0, "anchor"});
    const NodeId clip = t.AppendChild(seq, {NodeKind::Text, 0, "c.txt"});
    struct Case {
        NodeId dragged, target;
        bool allowed;
        const char* what;
    };
    const Case cases[] = {
        {seq, underRegion, false, "a Sequence onto a clip under a region"},
        {par, underLayout, false, "a Parallel onto a clip under the Root Layout"},
        {anchor, underRegion, false, "an Anchor onto a clip under a region"},
        {anchor, underLayout, false, "an Anchor onto a clip under the Root Layout"},
        {clip, underRegion, true, "a clip still goes next to a clip there"},
        {par, clip, true, "a container onto a clip in the Body"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanDropOn(t, c.dragged, c.target), c.allowed) << c.what;
}

TEST(CopyDraggedNode, PlacesTheCopyByTarget) {
    struct Case {
        const char* name;
        const char* dragged;
        const char* target;
        bool releasedOnNode;
        const char* body; // the Body's outline after the dragged node is removed
    };
    const Case cases[] = {
        {"onto the next clip: order unchanged", "anchor1", "c.rm", true,
         "Body(seq1(a.rt anchor1(b.gif) c.rm) seq2(par1(anchor2(d.swf)) e.txt) f.rm area)"},
        {"onto a clip two places further: just before it", "a.rt", "c.rm", true,
         "Body(seq1(anchor1(b.gif) a.rt c.rm) seq2(par1(anchor2(d.swf)) e.txt) f.rm area)"},
        {"onto the first child: the parent's first child", "c.rm", "a.rt", true,
         "Body(seq1(c.rm a.rt anchor1(b.gif)) seq2(par1(anchor2(d.swf)) e.txt) f.rm area)"},
        {"into an Anchor: its last child", "a.rt", "anchor1", true,
         "Body(seq1(anchor1(b.gif a.rt) c.rm) seq2(par1(anchor2(d.swf)) e.txt) f.rm area)"},
        {"onto a container: its last child", "f.rm", "seq2", true,
         "Body(seq1(a.rt anchor1(b.gif) c.rm) seq2(par1(anchor2(d.swf)) e.txt f.rm) area)"},
        {"onto the Body: its last child", "a.rt", "Body", true,
         "Body(seq1(anchor1(b.gif) c.rm) seq2(par1(anchor2(d.swf)) e.txt) f.rm area a.rt)"},
        {"empty space, Body target: the Body's last child", "seq2", "Body", false,
         "Body(seq1(a.rt anchor1(b.gif) c.rm) f.rm area seq2(par1(anchor2(d.swf)) e.txt))"},
        {"empty space, clip target: last child of its parent", "a.rt", "c.rm", false,
         "Body(seq1(anchor1(b.gif) c.rm a.rt) seq2(par1(anchor2(d.swf)) e.txt) f.rm area)"},
        {"empty space, container target: last child of its parent", "a.rt", "seq2", false,
         "Body(seq1(anchor1(b.gif) c.rm) seq2(par1(anchor2(d.swf)) e.txt) f.rm area a.rt)"},
        {"a subtree onto a clip: whole, before it", "seq2", "a.rt", true,
         "Body(seq1(seq2(par1(anchor2(d.swf)) e.txt) a.rt anchor1(b.gif) c.rm) f.rm area)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s;
        const NodeId dragged = s[c.dragged];
        const std::vector<std::string> before = Dump(s.tree, dragged);
        const size_t count = s.tree.NodeCount();
        const NodeId copy = CopyDraggedNode(s.tree, dragged, s[c.target], c.releasedOnNode);
        ASSERT_NE(copy, kNoNode);
        // The copy is whole and the original is still there for the caller to remove.
        EXPECT_EQ(Dump(s.tree, copy), before);
        EXPECT_EQ(s.tree.NodeCount(), count + before.size());
        s.tree.Remove(dragged);
        EXPECT_EQ(Outline(s.tree, GetBodyNode(s.tree)), c.body);
    }
}

TEST(CopyDraggedNode, OtherTargetsTakeNothing) {
    for (const char* target : {"Script", "Header", "Root Layout", "main : fill", "area"}) {
        Sample s;
        const size_t count = s.tree.NodeCount();
        EXPECT_EQ(CopyDraggedNode(s.tree, s["a.rt"], s[target], true), kNoNode) << target;
        EXPECT_EQ(s.tree.NodeCount(), count) << target;
    }
}

TEST(CopyChildren, KeepsShapeOrderAndDataAndStartsCollapsed) {
    Sample s;
    const NodeId seq2 = s["seq2"];
    ExpandFrom(s.tree, s.tree.Root());
    const NodeId to = s.tree.AppendChild(GetBodyNode(s.tree), {NodeKind::Parallel, 0, "to"});
    CopyChildren(s.tree, seq2, to);
    std::vector<std::string> from = Dump(s.tree, seq2);
    std::vector<std::string> copied = Dump(s.tree, to);
    from.erase(from.begin());
    copied.erase(copied.begin());
    EXPECT_EQ(copied, from);
    s.tree.ForEachInSubtree(to, [&](NodeId n, uint32_t depth) {
        if (depth > 0) {
            EXPECT_FALSE(s.tree.IsExpanded(n)) << s.tree.Label(n);
        }
    });
    // The source is untouched.
    EXPECT_EQ(Outline(s.tree, seq2), "seq2(par1(anchor2(d.swf)) e.txt)");
}

TEST(CopyChildren, IntoItsOwnSubtreeCopiesOnce) {
    Sample s;
    const NodeId seq2 = s["seq2"];
    CopyChildren(s.tree, seq2, s["par1"]);
    EXPECT_EQ(Outline(s.tree, seq2), "seq2(par1(anchor2(d.swf) par1(anchor2(d.swf)) e.txt) e.txt)");
}

TEST(CopyChildren, DeepChainIsCopiedWithoutRecursion) {
    // Far deeper than a recursive copy could go on the stack.
    constexpr int kDepth = 100000;
    PresentationTree t;
    BuildInitialTree(t);
    const NodeId body = GetBodyNode(t);
    const NodeId top = t.AppendChild(body, {NodeKind::Sequence, 0, "top"});
    NodeId n = top;
    for (int i = 0; i < kDepth; ++i)
        n = t.AppendChild(n, {NodeKind::Sequence, 0, "Sequence"});
    const NodeId bottom = t.AppendChild(n, {NodeKind::Text, 1234, "bottom.txt"});
    // Follows a chain of only children down: the number of levels and the last node.
    auto chainBelow = [&t](NodeId from) {
        uint32_t levels = 0;
        while (t.ChildCount(from) == 1) {
            from = t.FirstChild(from);
            ++levels;
        }
        return std::make_pair(levels, from);
    };

    const NodeId to = t.AppendChild(body, {NodeKind::Parallel, 0, "to"});
    CopyChildren(t, top, to);
    ASSERT_EQ(t.NodeCount(), 4u + 2u * (kDepth + 1u) + 2u);
    const auto [levels, copiedBottom] = chainBelow(to);
    EXPECT_EQ(levels, kDepth + 1u);
    EXPECT_EQ(t.Label(copiedBottom), "bottom.txt");
    EXPECT_EQ(t.Data(copiedBottom), 1234u);
    EXPECT_FALSE(t.HasChildren(copiedBottom));

    // The whole move: CanDropOn's own-subtree test and the copy run iteratively as well.
    EXPECT_FALSE(CanDropOn(t, top, bottom));
    const NodeId clip = t.AppendChild(body, {NodeKind::RealMedia, 0, "k.rm"});
    ASSERT_TRUE(CanDropOn(t, top, clip));
    const NodeId moved = CopyDraggedNode(t, top, clip, true);
    ASSERT_NE(moved, kNoNode);
    t.Remove(top);
    EXPECT_EQ(t.Row(moved) + 1, t.Row(clip));
    const auto [movedLevels, movedBottom] = chainBelow(moved);
    EXPECT_EQ(movedLevels, kDepth + 1u);
    EXPECT_EQ(t.Label(movedBottom), "bottom.txt");
}

TEST(MediaExtension, TableAndFileNameRule) {
    struct Case {
        const char* path;
        const char* extension;
        int kind; // -1: not in the table
    };
    const Case cases[] = {
        {"/m/a.rt", "rt", 9},
        {"/m/a.rp", "rp", 10},
        {"/m/a.rm", "rm", 11}, // always video, although the audio chooser offers *.rm
        {"/m/a.ra", "ra", 12},
        {"/m/a.swf", "swf", 13},
        {"/m/a.jpg", "jpg", 14},
        {"/m/a.gif", "gif", 14},
        {"/m/a.txt", "txt", 15},
        {"/m/A.RM", "rm", 11},
        {"C:\\Media\\Clip.GiF", "gif", 14},
        {"/m/a.rmj", "rmj", -1},
        {"/m/a.jpeg", "jpeg", -1},
        {"/m/report.doc", "doc", -1},
        {"/m/archive.tar.rm", "rm", 11}, // after the last dot
        {"/m/README", "", -1},
        {"/m/trailing.", "", -1},
        {"/m/v1.2/notes", "", -1},    // a dot in a folder name is no extension
        {"C:\\v1.rm\\notes", "", -1}, //
        {"/m/.rm", "rm", 11},         // a name that is only an extension
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameExtension(c.path), c.extension) << c.path;
        const MediaExtensionRow* row = FindMediaExtension(FileNameExtension(c.path));
        EXPECT_EQ(row ? static_cast<int>(row->kind) : -1, c.kind) << c.path;
    }
    EXPECT_EQ(MediaExtensionTable().size(), 8u);
}

} // namespace
} // namespace kelvane
