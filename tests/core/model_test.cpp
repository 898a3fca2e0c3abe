// The presentation tree, its labels and data words, the tree operations, the region list and
// the tree records of the document stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/archive.h"
#include "model/compound_file.h"
#include "model/document.h"
#include "model/labels.h"
#include "model/presentation_tree.h"
#include "model/region.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "model_test_support.h"

namespace kelvane {
namespace {

using namespace std::string_literals;
using testing::Bytes;
using testing::Shape;

// The data word means different things by kind: a duration in milliseconds for images and text, a
// packed begin and end for timed media.
PresentationNode Clip(NodeKind kind, std::string label, uint32_t data = 0) {
    return {kind, data, std::move(label)};
}
// Containers carry the fixed label of their kind and no data.
PresentationNode Container(NodeKind kind) {
    return {kind, 0, FixedLabel(kind)};
}

// The initial tree and the nodes a test adds to it.
struct Presentation {
    PresentationTree tree;
    // Members are initialised in the order they are declared, so tree must stay first and this
    // line must stay ahead of the two lookups, which need the nodes it builds. BuildInitialTree
    // returns the Root Layout, not the root.
    NodeId rootLayout = BuildInitialTree(tree);
    NodeId body = GetBodyNode(tree);
    NodeId header = GetHeaderNode(tree);
};

// --- labels ------------------------------------------------------------------------------

TEST(ClipLabel, SplitsAtTheFirstSeparator) {
    struct Case {
        const char* label;
        const char* region;
        const char* location;
    };
    const Case cases[] = {
        {"a - b - c", "a", "b - c"},
        {"Sequence", "", "Sequence"},
        {"v - a.rm", "v", "a.rm"},
        {" - x", "", "x"},     // begins with the separator
        {"v - ", "v", ""},     // region without location
        {"a-b", "", "a-b"},    // a hyphen alone is no separator
        {"a  - b", "a ", "b"}, // the first exact " - " decides
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Region and location are two views of one label: without a separator the whole label is
        // the location and the region is empty.
        EXPECT_EQ(GetNodeRegion(c.label), c.region);
        EXPECT_EQ(GetNodeLocation(c.label), c.location);
    }
}

// An empty region drops the separator, but an empty location keeps it: "v - " splits back into
// region "v", while a bare "v" would be read as a location. Region nodes in the Header use " : "
// between name and fit instead, again cut at the first exact match, so "a:b" is a name as a whole.
TEST(ClipLabel, MakeAndRegionNodeNames) {
    EXPECT_EQ(MakeClipLabel("v", "a.rm"), "v - a.rm");
    EXPECT_EQ(MakeClipLabel("", "a.rm"), "a.rm");
    EXPECT_EQ(MakeClipLabel("v", ""), "v - ");
    EXPECT_EQ(GetRegionNodeName("r1 : fill"), "r1");
    EXPECT_EQ(GetRegionNodeName("r1"), "r1");
    EXPECT_EQ(GetRegionNodeName("a : b : c"), "a");
    EXPECT_EQ(GetRegionNodeName("a:b"), "a:b");
    EXPECT_EQ(MakeRegionLabel("r1", "meet"), "r1 : meet");
    EXPECT_EQ(MakeRegionLabel("r1", ""), "r1");
}

// Begin sits in the low 16 bits of the data word and end in the high 16 bits, in steps of 100 ms
// rounded down: 850 is stored as 8 and reads back as 800, 12345 as 123 and 12300. Setting one half
// must leave the other alone.
TEST(ClipData, BeginAndEndAreKeptApartInHundredsOfMilliseconds) {
    PresentationTree tree;
    NodeId n = tree.InsertRoot(Clip(NodeKind::RealMedia, "v - a.rm"));
    EXPECT_EQ(GetClipBegin(tree, n), 0u);
    EXPECT_EQ(GetClipEnd(tree, n), 0u);

    SetClipBegin(tree, n, 850);
    EXPECT_EQ(tree.Data(n), 8u);
    EXPECT_EQ(GetClipBegin(tree, n), 800u);
    SetClipEnd(tree, n, 12345);
    EXPECT_EQ(GetClipEnd(tree, n), 12300u);
    EXPECT_EQ(GetClipBegin(tree, n), 800u);
    SetClipBegin(tree, n, 99);
    EXPECT_EQ(GetClipBegin(tree, n), 0u);
    EXPECT_EQ(GetClipEnd(tree, n), 12300u);
    EXPECT_EQ(tree.Data(n), 123u << 16);

    // The largest value each half holds; anything beyond stays in its own half.
    SetClipBegin(tree, n, 6553500);
    // 65535 steps of 100 ms make 6553500, the largest time a half can hold.
    EXPECT_EQ(GetClipBegin(tree, n), 6553500u);
    EXPECT_EQ(GetClipEnd(tree, n), 12300u);
    SetClipBegin(tree, n, 0xFFFFFFFFu);
    EXPECT_EQ(GetClipEnd(tree, n), 12300u);
    SetClipEnd(tree, n, 0xFFFFFFFFu);
    // 0xFFFFFFFF ms would be 42949672 steps; the value is held at 65535 instead of spilling into
    // the other half or wrapping.
    EXPECT_EQ(GetClipEnd(tree, n), 6553500u);
    EXPECT_EQ(GetClipBegin(tree, n), 6553500u);

    NodeId img = tree.AppendChild(n, Clip(NodeKind::Image, "i.gif"));
    // An image uses the whole data word for its duration, so 7001 comes back without rounding.
    SetDuration(tree, img, 7001);
    EXPECT_EQ(GetDuration(tree, img), 7001u);
}

// Case is folded by character, not by byte: U+0178 and U+00FF match although both of their bytes
// differ. What follows the base is returned in its own spelling, and a path equal to the base
// leaves an empty string.
TEST(StripLocalBase, IsAPlainPrefixTestIgnoringCase) {
    struct Case {
        const char* path;
        const char* base;
        const char* result;
    };
    const Case cases[] = {
        {"C:\\Media\\x.rm", "c:\\media\\", "x.rm"},
        {"C:\\Media\\x.rm", "c:\\med", "ia\\x.rm"}, // no check of folder boundaries
        {"C:\\Media\\x.rm", "", "C:\\Media\\x.rm"},
        {"D:\\Media\\x.rm", "c:\\media\\", "D:\\Media\\x.rm"},
        {"c:\\me", "c:\\media\\", "c:\\me"}, // shorter than the base
        {"/home/ann/media/x.rm", "/home/ann/", "media/x.rm"},
        {"/home/ann/media/x.rm", "/home/Ann/Media/x.rm", ""},
        {"/home/\xC3\x84NN/x.rm", "/home/\xC3\xA4nn/", "x.rm"}, // Ä and ä
        {"/\xC4\xB9/x", "/\xC4\xBA/", "x"},                     // U+0139 and U+013A
        {"/\xC4\xBA/x", "/\xC4\xBB/", "/\xC4\xBA/x"},           // U+013A is not U+013B
        {"/\xC5\xB8/x", "/\xC3\xBF/", "x"},                     // U+0178 and U+00FF
        {"/\xD0\x96/x", "/\xD0\xB6/", "x"},                     // Cyrillic Zhe
        // An overlong form is no character: its bytes do not fold like the letter they spell.
        {"/\xC1\x81/x", "/a/", "/\xC1\x81/x"},
        {"/a/x", "/\xC1\x81/", "/a/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " | " + c.base);
        EXPECT_EQ(StripLocalBase(c.path, c.base), c.result);
    }
}

// --- tree structure and walks --------------------------------------------------------------

TEST(PresentationTree, InitialTreeHoldsTheFourFixedNodesExpanded) {
    Presentation p;
    const PresentationTree& t = p.tree;
    // The shape string lists the nodes in pre-order as depth:kind.
    EXPECT_EQ(Shape(t), testing::kInitialShape);
    EXPECT_EQ(t.NodeCount(), 4u);
    EXPECT_EQ(t.Label(t.Root()), "Script");
    EXPECT_EQ(t.Label(p.header), "Header");
    EXPECT_EQ(t.Label(p.body), "Body");
    EXPECT_EQ(t.Kind(p.rootLayout), NodeKind::RootLayout);
    EXPECT_EQ(t.Label(p.rootLayout), "Root Layout");
    for (NodeId n : {t.Root(), p.header, p.body, p.rootLayout}) {
        EXPECT_TRUE(t.IsExpanded(n));
        EXPECT_EQ(t.Data(n), 0u);
    }
    // A second root is refused.
    PresentationTree& mt = p.tree;
    // A tree has one root at most, so both calls return kNoNode on a tree that is already filled.
    EXPECT_EQ(mt.InsertRoot(Container(NodeKind::Script)), kNoNode);
    EXPECT_EQ(BuildInitialTree(mt), kNoNode);
}

// Rows, siblings and the node count have to follow each insertion and removal, while the ids of
// the other nodes stay usable.
TEST(PresentationTree, NavigationAndRemovalKeepRowsInStep) {
    Presentation p;
    PresentationTree& t = p.tree;
    std::vector<NodeId> clips;
    for (int i = 0; i < 5; ++i)
        clips.push_back(t.AppendChild(p.body, Clip(NodeKind::RealAudio, "a" + std::to_string(i))));
    // Inserting at row 2 pushes a2 to row 3 and leaves a0 and a1 where they were.
    NodeId mid = t.InsertAt(p.body, 2, Container(NodeKind::Sequence));
    t.AppendChild(mid, Clip(NodeKind::Image, "x.gif"));
    EXPECT_EQ(t.Row(mid), 2u);
    EXPECT_EQ(t.Row(clips[2]), 3u);
    EXPECT_EQ(t.NextSibling(clips[1]), mid);
    EXPECT_EQ(t.PrevSibling(clips[2]), mid);
    EXPECT_EQ(t.PrevSibling(clips[0]), kNoNode);
    EXPECT_EQ(t.NextSibling(clips[4]), kNoNode);
    EXPECT_EQ(t.Depth(t.FirstChild(mid)), 3u);
    // Four fixed nodes, five clips, the Sequence and its image make 11.
    EXPECT_EQ(t.NodeCount(), 11u);

    // Removing a node takes its subtree along, so the count drops by two, and its id is no longer
    // valid afterwards.
    t.Remove(mid);
    EXPECT_EQ(t.NodeCount(), 9u);
    EXPECT_EQ(t.Row(clips[2]), 2u);
    EXPECT_EQ(t.NextSibling(clips[1]), clips[2]);
    EXPECT_FALSE(t.IsValid(mid));
    NodeId after = t.InsertAfter(clips[4], Clip(NodeKind::Flash, "f.swf"));
    EXPECT_EQ(t.LastChild(p.body), after);
    EXPECT_EQ(t.InsertAfter(t.Root(), Container(NodeKind::Body)), kNoNode); // no sibling of a root
}

// Levels count from the start node, which is 0, and so do its later siblings. The walk does not
// climb to the parent, so starting at a first child covers the whole list of children. A caller
// that wants one subtree alone has to allow for the siblings.
TEST(TreeOps, WalkVisitsTheStartsLaterSiblingsToo) {
    Presentation p;
    PresentationTree& t = p.tree;
    NodeId seq = t.AppendChild(p.body, Container(NodeKind::Sequence));
    NodeId inner = t.AppendChild(seq, Clip(NodeKind::Image, "a.gif"));
    NodeId second = t.AppendChild(p.body, Clip(NodeKind::Text, "b.txt"));
    std::vector<std::pair<NodeId, int32_t>> seen;
    WalkTree(t, seq, [&](NodeId n, int32_t level) { seen.emplace_back(n, level); });
    std::vector<std::pair<NodeId, int32_t>> expected{{seq, 0}, {inner, 1}, {second, 0}};
    EXPECT_EQ(seen, expected);
}

// ContainsAnchor looks down from a node and IsInsideAnchor looks up from it; both count the node
// itself. The tree nests an Anchor in two containers and puts another beside a clip, so that a
// search straying to siblings would be caught.
TEST(TreeOps, AnchorQueries) {
    Presentation p;
    PresentationTree& t = p.tree;
    NodeId seq = t.AppendChild(p.body, Container(NodeKind::Sequence));
    NodeId par = t.AppendChild(seq, Container(NodeKind::Parallel));
    NodeId anchor = t.AppendChild(par, Container(NodeKind::Anchor));
    NodeId inAnchor = t.AppendChild(anchor, Clip(NodeKind::RealText, "r - t.rt"));
    NodeId clip = t.AppendChild(p.body, Clip(NodeKind::Image, "i.gif"));
    NodeId laterAnchor = t.AppendChild(p.body, Container(NodeKind::Anchor));

    EXPECT_TRUE(ContainsAnchor(t, seq)); // two levels down
    EXPECT_TRUE(ContainsAnchor(t, anchor));
    EXPECT_TRUE(ContainsAnchor(t, p.body));
    EXPECT_FALSE(ContainsAnchor(t, clip)); // its later sibling does not count
    EXPECT_FALSE(ContainsAnchor(t, inAnchor));

    EXPECT_TRUE(IsInsideAnchor(t, anchor));
    EXPECT_TRUE(IsInsideAnchor(t, inAnchor));
    EXPECT_TRUE(IsInsideAnchor(t, laterAnchor));
    EXPECT_FALSE(IsInsideAnchor(t, par));
    EXPECT_FALSE(IsInsideAnchor(t, clip));
    EXPECT_FALSE(IsInsideAnchor(t, p.body));
}

// The target decides the place: the Body and a container take the new node as their last child,
// while a clip gets it as its next sibling, inside the same parent.
TEST(TreeOps, PlacementOfANewNode) {
    Presentation p;
    PresentationTree& t = p.tree;
    NodeId seq = t.AppendChild(p.body, Container(NodeKind::Sequence));
    NodeId first = t.AppendChild(seq, Clip(NodeKind::RealMedia, "a.rm"));
    NodeId last = t.AppendChild(seq, Clip(NodeKind::RealMedia, "b.rm"));
    NodeId region = t.AppendChild(p.header, Clip(NodeKind::Region, "r1"));

    NodeId n = PlaceNewNode(t, p.body, Clip(NodeKind::Image, "x"));
    EXPECT_EQ(t.Parent(n), p.body);
    EXPECT_EQ(t.LastChild(p.body), n);
    n = PlaceNewNode(t, seq, Clip(NodeKind::Image, "x"));
    EXPECT_EQ(t.LastChild(seq), n);
    n = PlaceNewNode(t, first, Clip(NodeKind::Image, "x")); // right after the clip
    EXPECT_EQ(t.Parent(n), seq);
    EXPECT_EQ(t.PrevSibling(n), first);
    EXPECT_EQ(t.NextSibling(n), last);

    // Refused targets give kNoNode, which callers have to check before using the result.
    for (NodeId target : {t.Root(), p.header, p.rootLayout, region})
        EXPECT_EQ(PlaceNewNode(t, target, Clip(NodeKind::Image, "x")), kNoNode);
    // Dropped files also go into the Root Layout and the Regions.
    n = PlaceNewNode(t, p.rootLayout, Clip(NodeKind::Image, "x"), true);
    EXPECT_EQ(t.Parent(n), p.rootLayout);
    n = PlaceNewNode(t, region, Clip(NodeKind::Image, "x"), true);
    EXPECT_EQ(t.Parent(n), region);
    // Even dropped files do not go directly below the Header.
    EXPECT_EQ(PlaceNewNode(t, p.header, Clip(NodeKind::Image, "x"), true), kNoNode);

    // A 0 as the last argument refuses a target that 1 allows, so a good position alone is not
    // enough.
    EXPECT_FALSE(CanInsertMedia(t, p.body, 0));
    EXPECT_TRUE(CanInsertMedia(t, p.body, 1));
    EXPECT_TRUE(CanInsertMedia(t, first, 1));
    EXPECT_FALSE(CanInsertMedia(t, p.rootLayout, 1));
}

// A relative location is completed with the old base and then stripped of the new one: "b\x.rm"
// becomes "c:\a\b\x.rm" and then "x.rm", so the clip still means the same file. "z.gif" becomes
// "c:\a\z.gif", which does not begin with the new base and stays absolute. Absolute locations are
// not joined to the old base, the region part of a label is kept, and containers are left as they
// are.
TEST(TreeOps, RebaseLocations) {
    Presentation p;
    PresentationTree& t = p.tree;
    NodeId seq = t.AppendChild(p.body, Container(NodeKind::Sequence));
    NodeId rel = t.AppendChild(seq, Clip(NodeKind::RealMedia, "v - b\\x.rm"));
    NodeId other = t.AppendChild(seq, Clip(NodeKind::RealMedia, "d:\\y.rm"));
    NodeId plain = t.AppendChild(seq, Clip(NodeKind::Image, "z.gif"));
    NodeId empty = t.AppendChild(seq, Clip(NodeKind::Image, "v - "));
    NodeId anchor = t.AppendChild(p.body, Container(NodeKind::Anchor));
    NodeId dropped = t.AppendChild(p.rootLayout, Clip(NodeKind::Image, "b\\q.gif"));

    RebaseLocations(t, "c:\\a\\", "c:\\a\\b\\");
    EXPECT_EQ(t.Label(rel), "v - x.rm");
    EXPECT_EQ(t.Label(other), "d:\\y.rm");
    EXPECT_EQ(t.Label(plain), "c:\\a\\z.gif"); // no longer below the base
    EXPECT_EQ(t.Label(empty), "v - ");
    EXPECT_EQ(t.Label(seq), "Sequence");
    EXPECT_EQ(t.Label(anchor), "Anchor");
    EXPECT_EQ(t.Label(p.body), "Body");
    EXPECT_EQ(t.Label(dropped), "b\\q.gif"); // outside the Body

    // Empty bases change nothing.
    RebaseLocations(t, "", "");
    EXPECT_EQ(t.Label(rel), "v - x.rm");
    EXPECT_EQ(t.Label(plain), "c:\\a\\z.gif");

    // POSIX paths: a path beginning with "/" is absolute too.
    NodeId posix = t.AppendChild(p.body, Clip(NodeKind::RealAudio, "r - clip.ra"));
    NodeId abs = t.AppendChild(p.body, Clip(NodeKind::RealAudio, "r - /srv/x.ra"));
    // The new base is one folder up here, so the location grows: "/home/ann/media/clip.ra" loses
    // "/home/ann/" and leaves "media/clip.ra".
    RebaseLocations(t, "/home/ann/media/", "/home/ann/");
    EXPECT_EQ(t.Label(posix), "r - media/clip.ra");
    EXPECT_EQ(t.Label(abs), "r - /srv/x.ra");
}

// Only labels below the Body whose region part equals the old name, case included, are changed,
// and the return value counts them. "r10" must not match as a prefix, and the label "r1" without a
// separator is a location, not a region.
TEST(TreeOps, RenameRegionReferences) {
    Presentation p;
    PresentationTree& t = p.tree;
    NodeId seq = t.AppendChild(p.body, Container(NodeKind::Sequence));
    NodeId a = t.AppendChild(seq, Clip(NodeKind::RealMedia, "r1 - a.rm"));
    NodeId b = t.AppendChild(p.body, Clip(NodeKind::Image, "r1 - b - c.gif"));
    NodeId longer = t.AppendChild(p.body, Clip(NodeKind::Image, "r10 - x.gif"));
    NodeId upper = t.AppendChild(p.body, Clip(NodeKind::Image, "R1 - x.gif"));
    NodeId bare = t.AppendChild(p.body, Clip(NodeKind::Image, "r1"));
    NodeId regionNode = t.AppendChild(p.header, Clip(NodeKind::Region, "r1 - odd"));

    EXPECT_EQ(RenameRegionReferences(t, "r1", "main"), 2u);
    EXPECT_EQ(t.Label(a), "main - a.rm");
    EXPECT_EQ(t.Label(b), "main - b - c.gif");
    EXPECT_EQ(t.Label(longer), "r10 - x.gif");
    EXPECT_EQ(t.Label(upper), "R1 - x.gif");
    EXPECT_EQ(t.Label(bare), "r1");
    EXPECT_EQ(t.Label(regionNode), "r1 - odd"); // the Header is not walked
}

// --- regions ------------------------------------------------------------------------------

CSmilRegion Region(const std::string& name, uint32_t left, uint32_t top, uint32_t width,
                   uint32_t height) {
    // The fit is empty and the colour and z-index are unset, as these tests look at names and
    // geometry alone.
    return CSmilRegion(name, "", left, top, width, height, kNoColor, -1);
}

// The name list runs from the last region to the first, with a bar on both sides of each name, so
// "|a|" can be searched for without hitting a longer name. The right and bottom extents may come
// from different regions. Here the right is 200 + 20 = 220 and the bottom 0 + 300 = 300, both from
// "b".
TEST(RegionList, QueriesAndRemoval) {
    RegionList list;
    EXPECT_EQ(list.GetRegionNameList(), "|");
    EXPECT_EQ(list.GetRegionsRight(), 0u);
    EXPECT_EQ(list.GetRegionsBottom(), 0u);
    EXPECT_EQ(list.FindRegion("a"), -1);

    list.AddRegion(Region("a", 10, 20, 100, 50));
    list.AddRegion(Region("b", 200, 0, 20, 300));
    EXPECT_EQ(list.GetRegionNameList(), "|b|a|");
    EXPECT_EQ(list.GetRegionsRight(), 220u);
    EXPECT_EQ(list.GetRegionsBottom(), 300u);
    list.AddRegion(Region("a", 0, 0, 1, 1));
    // Names are not forced to be unique; a lookup runs from the end, and it is case-sensitive.
    EXPECT_EQ(list.FindRegion("a"), 2); // the later of two alike
    EXPECT_EQ(list.FindRegion("A"), -1);
    EXPECT_EQ(list.FindRegion("b"), 1);

    list.RemoveRegionAt(0);
    ASSERT_EQ(list.GetRegionCount(), 2u);
    // The regions behind the removed one move up, so indexes held from before are out of date.
    EXPECT_EQ(list.At(0).name, "b");
    EXPECT_EQ(list.At(1).name, "a");
    list.RemoveRegionAt(7); // out of range: nothing
    EXPECT_EQ(list.GetRegionCount(), 2u);
    list.RemoveAllRegions();
    EXPECT_EQ(list.GetRegionCount(), 0u);
}

// A region that reaches beyond the new size is cut to what is left of it: 250 - 100 = 150. One
// that starts at or beyond the edge keeps its place with width 0; the subtraction must not go
// below zero, since the fields are unsigned.
TEST(RegionList, ClippingToASmallerPlayer) {
    struct Case {
        const char* what;
        uint32_t left, width;
        uint32_t newWidth;
        uint32_t expectWidth;
    };
    const Case cases[] = {
        {"reaches beyond", 100, 200, 250, 150},
        {"ends exactly at the edge", 100, 200, 300, 200},
        {"starts at the edge", 250, 40, 250, 0},
        {"starts beyond the edge", 400, 40, 250, 0},
        {"extent beyond 32 bits", 10, 0xFFFFFFF0u, 250, 240},
        {"inside", 0, 10, 250, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegionList w;
        w.AddRegion(Region("r", c.left, 5, c.width, 7));
        w.ClipRegionWidths(c.newWidth);
        EXPECT_EQ(w.At(0).width, c.expectWidth);
        EXPECT_EQ(w.At(0).left, c.left); // never moved
        EXPECT_EQ(w.At(0).height, 7u);   // the other direction is untouched

        // The same numbers are turned by 90 degrees, so both directions have to follow one rule.
        RegionList h;
        h.AddRegion(Region("r", 5, c.left, 7, c.width));
        h.ClipRegionHeights(c.newWidth);
        EXPECT_EQ(h.At(0).height, c.expectWidth);
        EXPECT_EQ(h.At(0).top, c.left);
        EXPECT_EQ(h.At(0).width, 7u);
    }
    RegionList big;
    // 10 + 0xFFFFFFFF would wrap to 9 in 32 bits.
    big.AddRegion(Region("r", 10, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_EQ(big.GetRegionsRight(), 0xFFFFFFFFu); // held at the largest value, not wrapped
    EXPECT_EQ(big.GetRegionsBottom(), 0xFFFFFFFFu);
}

// Red is the lowest byte of the colour word, so 0x00563412 reads backwards as #123456. kNoColor
// comes out as black, which means a caller must test for it first if "not set" matters.
TEST(RegionList, FormatColor) {
    EXPECT_EQ(FormatColor(0x00563412), "#123456");
    EXPECT_EQ(FormatColor(kNoColor), "#000000");
    EXPECT_EQ(FormatColor(0x00FFFFFF), "#FFFFFF");
    EXPECT_EQ(FormatColor(0x000000AB), "#AB0000");
}

// --- archive codec --------------------------------------------------------------------------

TEST(Archive, TextLengthForms) {
    // Up to 254 the length is a single byte. From 255 a 0xFF is followed by 16 bits, and from
    // 65534 by 0xFFFF and 32 bits, low byte first: 70000 is 0x00011170, stored as 70 11 01 00. The
    // s suffix keeps the zero bytes inside the literals.
    struct Case {
        size_t length;
        std::string prefix;
    };
    const Case cases[] = {
        {0, "\x00"s},
        {254, "\xFE"s},
        {255, "\xFF\xFF\x00"s},
        {65533, "\xFF\xFD\xFF"s},
        {65534, "\xFF\xFF\xFF\xFE\xFF\x00\x00"s},
        {70000, "\xFF\xFF\xFF\x70\x11\x01\x00"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'q');
        ArchiveWriter w;
        w.WriteString(text);
        ASSERT_EQ(w.Bytes().size(), c.prefix.size() + c.length);
        EXPECT_EQ(w.Bytes().substr(0, c.prefix.size()), c.prefix);
        ArchiveReader r(w.Bytes());
        EXPECT_EQ(r.ReadString(), text);
        // The reader must end exactly behind the text, or the next field would be read from the
        // wrong place.
        EXPECT_TRUE(r.AtEnd());
    }
    // A length beyond the bytes that follow.
    const std::string longer[] = {"\x05"
                                  "abc"s,
                                  "\xFF\x10\x00"
                                  "abc"s,
                                  "\xFF\xFF\xFF\xF0\xFF\xFF\xFF"
                                  "abc"s,
                                  "\xFF\x01"s};
    // The length has to be checked against the remaining bytes before it is used. The last input
    // breaks off inside the 16-bit length itself.
    for (const std::string& bad : longer) {
        ArchiveReader r(bad);
        EXPECT_THROW(r.ReadString(), ArchiveError);
    }
}

// The first region is preceded by the tag 0xFFFF, a schema number and the class name with its
// length; later ones refer back to that class with 0x8001. The count comes first.
TEST(Archive, RegionListForm) {
    RegionList list;
    list.AddRegion(CSmilRegion("a", "fill", 1, 2, 3, 4, 0x00112233, 5));
    list.AddRegion(CSmilRegion("bb", "", 6, 7, 8, 9, kNoColor, -1));
    list.AddRegion(CSmilRegion("c", "meet", 0, 0, 0, 0, 0, 0));
    ArchiveWriter w;
    list.Store(w);
    // name, fit, top, left, width, height, colour, z-index
    Bytes expected;
    // Top is stored before left, the reverse of the constructor: region "a" has left 1 and top 2,
    // and the file holds 2, then 1.
    expected.u16(3)
        .u16(0xFFFF)
        .u16(1)
        .u16(11)
        .raw("CSmilRegion")
        .str("a")
        .str("fill")
        .u32(2)
        .u32(1)
        .u32(3)
        .u32(4)
        .u32(0x00112233)
        .i32(5)
        .u16(0x8001)
        .str("bb")
        .str("")
        .u32(7)
        .u32(6)
        .u32(8)
        .u32(9)
        .u32(kNoColor)
        .i32(-1)
        .u16(0x8001)
        .str("c")
        .str("meet")
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(0)
        .i32(0);
    EXPECT_EQ(w.Bytes(), expected.str());

    RegionList back;
    ArchiveReader r(w.Bytes());
    back.Load(r);
    // Loading what was stored gives equal regions, so no field is lost or swapped on the way back.
    EXPECT_EQ(back.All(), list.All());
}

TEST(Archive, RegionListRefusesOtherObjects) {
    // Valid region fields follow the tag in most cases, so that the tag or class header is what
    // gets the stream refused and not a lack of data.
    auto fields = [](Bytes& b) {
        b.str("a").str("").u32(0).u32(0).u32(1).u32(1).u32(kNoColor).i32(-1);
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        b.u16(1).u16(0xFFFF).u16(1).u16(11).raw("CSmilRegioX");
        fields(b);
        cases.push_back({"another class", b});
    }
    {
        Bytes b;
        b.u16(1).u16(0xFFFF).u16(2).u16(11).raw("CSmilRegion");
        fields(b);
        cases.push_back({"another schema", b});
    }
    {
        Bytes b;
        b.u16(1).u16(0x8001);
        fields(b);
        cases.push_back({"a class reference before the class", b});
    }
    {
        Bytes b;
        b.u16(2).u16(0xFFFF).u16(1).u16(11).raw("CSmilRegion");
        fields(b);
        // One class has been named so far, and 0x8001 would refer to it; 0x8002 names no class.
        b.u16(0x8002);
        fields(b);
        cases.push_back({"a reference to an unknown class", b});
    }
    {
        Bytes b;
        b.u16(1).u16(0);
        fields(b);
        cases.push_back({"a null object", b});
    }
    {
        Bytes b;
        // A count of 0xFFFF announces a 32-bit count. The reader must not reserve room for that
        // many regions before it finds the stream too short.
        b.u16(0xFFFF).u32(0xFFFFFFFFu).u16(0xFFFF);
        cases.push_back({"a count far beyond the stream", b});
    }
    {
        Bytes b;
        // The name length claims 65535 bytes, far more than the fields that follow.
        b.u16(1).u16(0xFFFF).u16(1).u16(0xFFFF);
        fields(b);
        cases.push_back({"the class name runs beyond the stream", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegionList list;
        // The list is filled beforehand, so a Load that cleared it or added to it before finding
        // the damage would show.
        list.AddRegion(Region("kept", 0, 0, 1, 1));
        ArchiveReader r(c.bytes.str());
        EXPECT_THROW(list.Load(r), ArchiveError);
        ASSERT_EQ(list.GetRegionCount(), 1u); // nothing half-read is taken over
        EXPECT_EQ(list.At(0).name, "kept");
    }
}

// --- tree records -------------------------------------------------------------------------

TEST(TreeRecords, ClipRecordsSplitTheLabel) {
    Presentation p;
    PresentationTree& t = p.tree;
    NodeId v = t.AppendChild(p.body, Clip(NodeKind::RealMedia, "v - a.rm"));
    SetClipBegin(t, v, 900);
    // An empty region in front of the separator does not survive: the record holds "" and "x", and
    // loading joins them to plain "x".
    t.AppendChild(p.body, Clip(NodeKind::Text, " - x", 4000));
    t.AppendChild(p.header, Clip(NodeKind::Region, "r1 : fill"));
    ArchiveWriter w;
    SaveTreeRecords(t, w);

    Bytes expected;
    // Records follow in pre-order, each with its level, kind and location, then the region,
    // duration, begin and end where given. A timed clip has -1 for its duration and its times in
    // milliseconds, while the text clip stores 4000 as its duration. A region node's label is
    // stored whole, since " : " is not the clip separator.
    expected.u32(7)
        .record(0, 0, "Script")
        .record(1, 1, "Header")
        .record(2, 3, "Root Layout")
        .record(2, 4, "r1 : fill")
        .record(1, 2, "Body")
        .record(2, 11, "a.rm", "v", -1, 900, 0)
        .record(2, 15, "x", "", 4000);
    EXPECT_EQ(w.Bytes(), expected.str());

    PresentationTree back;
    ArchiveReader r(w.Bytes());
    LoadTreeRecords(back, r, GetProgramVersion());
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(Shape(back), "0:0 1:1 2:3 2:4 1:2 2:11 2:15");
    NodeId body = GetBodyNode(back);
    NodeId clip = back.FirstChild(body);
    EXPECT_EQ(back.Label(clip), "v - a.rm");
    // The stored 900 ms are packed again into 9 steps of 100 ms.
    EXPECT_EQ(back.Data(clip), 9u);
    EXPECT_EQ(back.Label(back.NextSibling(clip)), "x"); // the leading separator is gone
    EXPECT_EQ(back.Data(back.NextSibling(clip)), 4000u);
    EXPECT_EQ(back.Label(back.LastChild(GetHeaderNode(back))), "r1 : fill");
    back.ForEachInSubtree(back.Root(),
                          [&](NodeId n, uint32_t) { EXPECT_TRUE(back.IsExpanded(n)); });
}

// In these cases a node's depth is the smaller of its stored level and one more than the depth of
// the node before it. For levels 0, 1, 3, 3 that gives 0, 1, 2, 3: the second 3 is reached because
// the record before it landed at 2.
TEST(TreeRecords, PlacementByLevel) {
    struct Case {
        std::vector<int32_t> levels;
        const char* shape; // depth of each node as rebuilt, in pre-order
    };
    const Case cases[] = {
        {{0, 1, 2, 1}, "0 1 2 1"},
        {{0, 1, 2, 3, 3, 1}, "0 1 2 3 3 1"},
        {{0, 1, 2, 3, 2, 1, 2}, "0 1 2 3 2 1 2"},
        {{0, 1, 2, 3, 4, 1}, "0 1 2 3 4 1"}, // climbs several levels at once
        {{0, 3}, "0 1"},                     // a jump goes one level down only
        {{0, 1, 3, 3}, "0 1 2 3"},           // each deeper record goes one further down
        {{0, 5, 5, 1}, "0 1 2 1"},
        {{0}, "0"},
    };
    for (const Case& c : cases) {
        Bytes b;
        b.u32(static_cast<uint32_t>(c.levels.size()));
        // Kind and label are the same throughout, so nothing but the level can decide the place.
        for (int32_t level : c.levels)
            b.record(level, 5, "Sequence");
        SCOPED_TRACE(c.shape);
        PresentationTree t;
        ArchiveReader r(b.str());
        LoadTreeRecords(t, r, GetProgramVersion());
        std::string shape;
        t.ForEachInSubtree(t.Root(), [&](NodeId, uint32_t depth) {
            if (!shape.empty())
                shape += ' ';
            shape += std::to_string(depth);
        });
        EXPECT_EQ(shape, c.shape);
        // A level that is too deep moves the node but does not drop it.
        EXPECT_EQ(t.NodeCount(), c.levels.size());
    }
}

TEST(TreeRecords, RefusesTreesWithoutExactlyOneRoot) {
    struct Case {
        const char* what;
        std::vector<int32_t> levels;
        // Kept apart from levels so that the count in the stream can differ from the records that
        // follow it.
        uint32_t count;
    };
    const Case cases[] = {
        {"no record", {}, 0},
        {"first record below the root", {1, 2}, 2},
        {"a second root", {0, 1, 0}, 3},
        {"a negative level", {0, 1, -1}, 3},
        {"more records named than held", {0, 1}, 3},
        {"a count far beyond the stream", {0}, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b;
        b.u32(c.count);
        for (int32_t level : c.levels)
            b.record(level, 5, "Sequence");
        PresentationTree t;
        ArchiveReader r(b.str());
        EXPECT_THROW(LoadTreeRecords(t, r, GetProgramVersion()), ArchiveError);
    }
}

// Up to version 65567 the kinds from 7 on had lower numbers: 7 to 10 go up by two and 11 to 13 by
// three, so 10 becomes 12 and 11 becomes 14. Kinds up to 6 stay the same. From 65568 on numbers
// are taken as stored, and converting them again would turn one kind into another.
TEST(TreeRecords, OldKindNumbersAreConverted) {
    struct Case {
        uint32_t version;
        int32_t stored;
        int32_t loaded;
    };
    const Case cases[] = {
        {65567, 0, 0},   {65567, 4, 4},   {65567, 6, 6},   {65567, 7, 9},   {65567, 8, 10},
        {65567, 9, 11},  {65567, 10, 12}, {65567, 11, 14}, {65567, 12, 15}, {65567, 13, 16},
        {65555, 7, 9},   {65568, 7, 7},   {65568, 12, 12}, {65571, 15, 15}, {70000, 9, 9},
        {65571, 16, 16}, {65571, -3, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " kind " + std::to_string(c.stored));
        Bytes b;
        b.u32(2).record(0, 0, "Script").record(1, c.stored, "n");
        PresentationTree t;
        ArchiveReader r(b.str());
        // Kinds this program has no use for are kept as they are.
        LoadTreeRecords(t, r, c.version);
        EXPECT_EQ(static_cast<int32_t>(t.Kind(t.FirstChild(t.Root()))), c.loaded);
    }
}

// A stored -1 means "not set" and counts as 0 in the data word. A duration fills the word by
// itself; begin and end are rounded down to steps of 100 ms and packed, so 850 and 12399 give 8 in
// the low half and 123 in the high half.
TEST(TreeRecords, DataWordFromTheStoredTimes) {
    struct Case {
        int32_t duration, begin, end;
        uint32_t data;
    };
    const Case cases[] = {
        {-1, -1, -1, 0},
        {5000, -1, -1, 5000},
        {-1, 900, 0, 9},
        {-1, 850, 12399, (123u << 16) | 8u},
        {-1, -1, 6553500, 0xFFFFu << 16},
        {-1, -200, -1, 0xFFFF}, // damaged: held within its half
    };
    for (const Case& c : cases) {
        Bytes b;
        b.u32(2).record(0, 0, "Script").record(1, 11, "a.rm", "", c.duration, c.begin, c.end);
        PresentationTree t;
        ArchiveReader r(b.str());
        LoadTreeRecords(t, r, GetProgramVersion());
        EXPECT_EQ(t.Data(t.FirstChild(t.Root())), c.data)
            << c.duration << " " << c.begin << " " << c.end;
    }
}

// Counts the reset notifications a rebuild sends, and refuses any per-node insert notice.
class ResetCounter : public TreeObserver {
  public:
    // Counting is enough here, as the test then expects zero: a rebuild is announced as a whole
    // and not node by node.
    void BeforeInsert(NodeId, uint32_t) override { ++inserts; }
    void BeforeReset() override { ++before; }
    void AfterReset() override { ++after; }
    int inserts = 0, before = 0, after = 0;
};

// AfterReset has to follow BeforeReset even when LoadTreeRecords throws, or an observer would be
// left waiting in the middle of a reset. The counters run on across both loads, so one pair for
// each gives 2 at the end.
TEST(TreeRecords, ObserverSeesOneResetAlsoWhenLoadingFails) {
    Presentation p;
    ResetCounter obs;
    p.tree.AddObserver(&obs);
    Bytes good;
    good.u32(4).initialRecords();
    ArchiveReader r(good.str());
    LoadTreeRecords(p.tree, r, GetProgramVersion());
    EXPECT_EQ(obs.inserts, 0);
    EXPECT_EQ(obs.before, 1);
    EXPECT_EQ(obs.after, 1);

    Bytes bad;
    // Two records at level 0 make a second root, which is found only after the rebuild has begun.
    bad.u32(4).record(0, 0, "Script").record(0, 1, "Header");
    ArchiveReader rb(bad.str());
    EXPECT_THROW(LoadTreeRecords(p.tree, rb, GetProgramVersion()), ArchiveError);
    EXPECT_EQ(obs.before, 2);
    EXPECT_EQ(obs.after, 2);
    EXPECT_TRUE(p.tree.HasObserver(&obs));
    // The observer is destroyed before the tree, which would otherwise keep a pointer to it.
    p.tree.RemoveObserver(&obs);
}

// A stream without a root could not be loaded again, so saving refuses to write one.
TEST(TreeRecords, EmptyTreeIsNotSaved) {
    PresentationTree t;
    ArchiveWriter w;
    EXPECT_THROW(SaveTreeRecords(t, w), ArchiveError);
}

TEST(DocumentTree, NewRebaseSaveAndLoadGoThroughTheDocument) {
    CKelvaneDoc doc;
    // The reference is used right through New, save and load, so the document must refill this
    // tree in place and not exchange it for another.
    PresentationTree& tree = doc.Tree();
    EXPECT_TRUE(tree.Empty());
    doc.OnNewDocument();
    EXPECT_EQ(Shape(tree), testing::kInitialShape);

    NodeId clip = tree.AppendChild(GetBodyNode(tree), Clip(NodeKind::RealMedia, "v - b/x.rm"));
    // The raw setter stores the bases and leaves the labels alone; it gives the next call an old
    // base to work from. That call rebases: "/m/" + "b/x.rm" loses "/m/b/" and leaves "x.rm".
    doc.SetBaseAddressesRaw("/m/", "");
    doc.SetBaseAddresses("/m/b/", "");
    EXPECT_EQ(tree.Label(clip), "v - x.rm");

    ArchiveWriter w;
    CompoundFileStorage storage;
    doc.Serialize(w, storage);
    // Clearing the document between save and load proves that the clip seen below came from the
    // stream.
    doc.OnNewDocument();
    EXPECT_EQ(tree.NodeCount(), 4u);

    ArchiveReader r(w.Bytes());
    // The same Serialize name loads or saves depending on the archive passed, and loading gets the
    // storage that was used for saving.
    doc.Serialize(r, storage);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(tree.NodeCount(), 5u);
    EXPECT_EQ(tree.Label(tree.FirstChild(GetBodyNode(tree))), "v - x.rm");
}

} // namespace
} // namespace kelvane
