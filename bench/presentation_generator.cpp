#include "presentation_generator.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "model/labels.h"
#include "model/region.h"
#include "model/tree_ops.h"

namespace kelvane::bench {

namespace {

// A small, fast generator whose sequence is the same on every platform (the standard
// distributions are not), so that every run benches the same presentation.
class Random {
  public:
    explicit Random(uint32_t seed) : state_(0x9E3779B97F4A7C15ull ^ seed) {
        for (int i = 0; i < 4; ++i)
            Next();
    }
    uint64_t Next() {
        // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
    // True with a chance of percent in a hundred.
    bool Percent(uint32_t percent) { return Below(100) < percent; }

  private:
    uint64_t state_;
};

struct RegionSpec {
    const char* name;
    const char* fit;
    uint32_t left, top, width, height;
    ColorValue color;
    int32_t zIndex;
};

// A 640 x 480 player: a main picture with a caption strip, a logo corner, a side bar and a
// news ticker, and two regions that cover the whole window.
constexpr std::array<RegionSpec, 8> kRegions = {{
    {"main", "fill", 0, 0, 480, 360, kNoColor, -1},
    {"video", "meet", 0, 0, 480, 360, 0x00000000u, 1},
    {"caption", "", 0, 360, 480, 60, 0x00FFFFFFu, 2},
    {"logo", "meet", 560, 0, 80, 60, kNoColor, 5},
    {"sidebar", "fill", 480, 60, 160, 300, 0x00402010u, -1},
    {"ticker", "", 0, 420, 640, 60, 0x00202020u, 3},
    {"slide", "fill", 0, 0, 640, 480, kNoColor, 0},
    {"credits", "meet", 80, 60, 480, 360, 0x00000080u, 4},
}};

struct KindSpec {
    NodeKind kind;
    const char* folder;
    const char* extension;
};

constexpr std::array<KindSpec, 7> kClipKinds = {{
    {NodeKind::RealText, "text", ".rt"},
    {NodeKind::RealPix, "slides", ".rp"},
    {NodeKind::RealMedia, "video", ".rm"},
    {NodeKind::RealAudio, "audio", ".ra"},
    {NodeKind::Flash, "flash", ".swf"},
    {NodeKind::Image, "images", ".jpg"},
    {NodeKind::Text, "notes", ".txt"},
}};

// Words that make up the clip file names; one of them holds an ampersand, which the script
// has to write as an entity.
constexpr std::array<std::string_view, 12> kWords = {
    "intro",   "interview", "chapter", "summary", "news & weather", "keynote",
    "opening", "closing",   "teaser",  "q-and-a", "demo",           "panel"};

void AppendNumber(std::string& out, uint64_t n, int width) {
    char digits[24];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (int i = len; i < width; ++i)
        out += '0';
    while (len > 0)
        out += digits[--len];
}

// A clip location: mostly relative to the local base address, some absolute POSIX or
// drive-letter paths, some stream or web addresses.
std::string MakeLocation(Random& rnd, const KindSpec& k, uint64_t serial) {
    std::string s;
    const uint32_t form = rnd.Below(100);
    if (form < 60) {
        // relative: below the local base address
    } else if (form < 75) {
        s = "/srv/archive/";
    } else if (form < 85) {
        s = "C:\\Media\\";
    } else if (k.kind == NodeKind::Image || k.kind == NodeKind::Text) {
        s = "http://www.example.com/show/";
    } else {
        s = "rtsp://stream.example.com/show/";
    }
    const char folderSep = form >= 75 && form < 85 ? '\\' : '/';
    s += k.folder;
    s += folderSep;
    s += kWords[rnd.Below(static_cast<uint32_t>(kWords.size()))];
    s += '-';
    AppendNumber(s, serial, 6);
    s += k.extension;
    return s;
}

std::string MakeAnchorLabel(Random& rnd, uint64_t serial) {
    // An anchor without a link keeps the fixed label, which the writer reports as an error.
    if (rnd.Percent(10))
        return std::string(kAnchorLabel);
    std::string s = "http://www.example.com/more/page";
    AppendNumber(s, serial, 5);
    s += ".html";
    return s;
}

PresentationNode MakeClip(Random& rnd, uint64_t serial) {
    const KindSpec& k = kClipKinds[rnd.Below(static_cast<uint32_t>(kClipKinds.size()))];
    std::string_view region;
    if (rnd.Percent(85))
        region = kRegions[rnd.Below(static_cast<uint32_t>(kRegions.size()))].name;
    PresentationNode node{k.kind, 0, MakeClipLabel(region, MakeLocation(rnd, k, serial))};
    if (IsTimedClip(k.kind)) {
        // Whole and tenths of seconds up to a minute; a few without duration.
        node.data = rnd.Percent(5) ? 0 : (1 + rnd.Below(600)) * 100;
    } else if (rnd.Percent(70)) {
        const uint32_t begin = rnd.Below(6000) * 100; // up to ten minutes in
        const uint32_t end = begin + (1 + rnd.Below(3000)) * 100;
        node.data = WithClipEnd(WithClipBegin(0, begin), end);
    }
    return node;
}

} // namespace

PresentationShape GeneratePresentation(CKelvaneDoc& doc, PresentationTree& tree, size_t nodeCount,
                                       uint32_t seed) {
    if (!tree.Empty())
        throw std::invalid_argument("the tree must be empty");
    if (nodeCount < 16)
        throw std::invalid_argument("a presentation needs at least 16 nodes");
    Random rnd(seed);
    tree.Reserve(nodeCount);

    // Layout: the player, the regions and their nodes.
    BuildInitialTree(tree);
    doc.SetPlayer(PlayerAttributes{480, 640, 0x00101010u});
    doc.Regions().RemoveAllRegions();
    const NodeId header = GetHeaderNode(tree);
    for (const RegionSpec& r : kRegions) {
        doc.Regions().AddRegion(
            CSmilRegion(r.name, r.fit, r.left, r.top, r.width, r.height, r.color, r.zIndex));
        tree.AppendChild(header,
                         PresentationNode{NodeKind::Region, 0, MakeRegionLabel(r.name, r.fit)});
    }
    doc.SetBaseAddressesRaw("/home/ann/media/", "stream.example.com/show/");
    if (SummaryInfo* s = doc.Summary()) {
        s->SetTitle("Evening show");
        s->SetSubject("News, interviews and the weather");
        s->SetAuthor("Ann Example");
        s->SetComments(
            "The evening show as it streams: an opening, the news with its pictures, two "
            "interviews with their slides, the weather and the credits.");
    }

    // The Body: a stack of open containers, each taking a chosen number of children before
    // it closes. The Body holds parts (sequences), a part holds scenes (mostly sequences and
    // parallel groups), and below that about one child in eight is a container, so subtrees
    // stay finite and most clips sit a few levels down. The Body itself never closes.
    struct Open {
        NodeId node;
        uint32_t wanted; // children this container gets
        uint32_t made;
        bool inAnchor; // it or an ancestor is an anchor: no anchor may go inside
    };
    constexpr uint32_t kMaxOpenDepth = 14;
    std::vector<Open> open;
    open.push_back({GetBodyNode(tree), UINT32_MAX, 0, false});
    uint64_t serial = 0;
    while (tree.NodeCount() < nodeCount) {
        Open& top = open.back();
        if (top.made >= top.wanted) {
            open.pop_back();
            continue;
        }
        ++top.made;
        ++serial;
        const NodeId parent = top.node;
        const bool inAnchor = top.inAnchor;
        const size_t depth = open.size(); // of the new node below the Body
        // Per mille: sequence, parallel group, anchor; the rest are clips.
        uint32_t seq = 60, par = 50, anchor = inAnchor ? 0 : 15;
        if (depth == 1)
            seq = 1000, par = 0, anchor = 0;
        else if (depth == 2)
            seq = 300, par = 300, anchor = inAnchor ? 0 : 50;
        else if (depth >= kMaxOpenDepth)
            seq = 0, par = 0, anchor = 0;
        const uint32_t pick = rnd.Below(1000);
        NodeKind kind = NodeKind::RealMedia;
        if (pick < seq)
            kind = NodeKind::Sequence;
        else if (pick < seq + par)
            kind = NodeKind::Parallel;
        else if (pick < seq + par + anchor)
            kind = NodeKind::Anchor;

        if (!IsContainer(kind)) {
            PlaceNewNode(tree, parent, MakeClip(rnd, serial));
            continue;
        }
        PresentationNode node{kind, 0,
                              kind == NodeKind::Anchor ? MakeAnchorLabel(rnd, serial)
                                                       : std::string(FixedLabel(kind))};
        const NodeId added = PlaceNewNode(tree, parent, std::move(node));
        // A parallel group plays a few streams together; a sequence runs longer.
        uint32_t wanted = kind == NodeKind::Parallel ? 2 + rnd.Below(4) : 2 + rnd.Below(12);
        if (depth == 1)
            wanted = 4 + rnd.Below(20);
        else if (rnd.Percent(2))
            wanted = 0; // left empty: a warning in the script
        open.push_back({added, wanted, 0, inAnchor || kind == NodeKind::Anchor});
    }
    ExpandFrom(tree, tree.Root());
    return DescribeTree(tree);
}

size_t SumLabelBytes(const PresentationTree& tree) {
    if (tree.Empty())
        return 0;
    size_t bytes = 0;
    tree.ForEachInSubtree(tree.Root(), [&](NodeId n, uint32_t) { bytes += tree.Label(n).size(); });
    return bytes;
}

PresentationShape DescribeTree(const PresentationTree& tree) {
    PresentationShape s;
    if (tree.Empty())
        return s;
    tree.ForEachInSubtree(tree.Root(), [&](NodeId n, uint32_t depth) {
        ++s.nodes;
        s.labelBytes += tree.Label(n).size();
        if (depth > s.maxDepth)
            s.maxDepth = depth;
        const NodeKind k = tree.Kind(n);
        switch (k) {
        case NodeKind::Region:
            ++s.regions;
            break;
        case NodeKind::Sequence:
            ++s.sequences;
            break;
        case NodeKind::Parallel:
            ++s.parallels;
            break;
        case NodeKind::Anchor:
            ++s.anchors;
            break;
        default:
            if (IsClip(k))
                ++s.clips;
            break;
        }
        if (IsContainer(k) && !tree.HasChildren(n))
            ++s.emptyContainers;
    });
    return s;
}

} // namespace kelvane::bench
