/*
 * Checks a presentation tree and its region list for mistakes, and turns each finding into a
 * severity, a place and a sentence. CheckPresentation walks the tree once, noting which region
 * names the Body's clips use, and then goes through the regions with those notes. Missing media
 * can be looked for in the same pass, or separately: CollectMediaFiles gathers the paths,
 * FindMissingMedia tests them and MergeProblems joins the two lists. Both routes rest on the same
 * walk and the same path rules. The pre-order index stored in a problem is what the merge and
 * ProblemPlaces match on, so the tree must stay unchanged between checking and placing.
 */
#include "model/problems.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "base/utf8.h"
#include "model/labels.h"
#include "model/tree_ops.h"

namespace kelvane {

namespace {

constexpr std::string_view kPathStep = " \u203A ";
constexpr std::string_view kPathGap = "\u2026";
// A path longer than this many steps shows its first two and last four.
constexpr size_t kPathHead = 2;
// With a head of 2 and a tail of 4, JoinPath writes up to 7 steps in full. From 8 steps on it
// shows 6 of them and the gap.
constexpr size_t kPathTail = 4;

// The region part of a clip label, without a copy: before the first " - ", or empty.
std::string_view RegionPart(std::string_view label) {
    const size_t at = label.find(kClipSeparator);
    return at == std::string_view::npos ? std::string_view{} : label.substr(0, at);
}
// Only the first separator splits the label: "main - a - b.rm" gives region "main" and location "a
// - b.rm". A label without a separator is all location, so it names no region.
std::string_view LocationPart(std::string_view label) {
    const size_t at = label.find(kClipSeparator);
    return at == std::string_view::npos ? label : label.substr(at + kClipSeparator.size());
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The location begins with a URL scheme of two or more characters and its colon ("http:",
// "rtsp:", "file:"); a single letter before the colon is a drive letter.
bool HasUrlScheme(std::string_view location) {
    const size_t colon = location.find(':');
    if (colon == std::string_view::npos || colon < 2 || !IsAlpha(location[0]))
        return false;
    // Each character before the colon must be one a scheme may hold, so a slash there rules the
    // scheme out: "clips/a:b.rm" is a relative path, not a URL.
    for (size_t i = 1; i < colon; ++i) {
        const char c = location[i];
        if (!IsAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// The gaps between the ranges count: 0xD7 (the multiplication sign), 0xF7 (the division sign) and
// 0x37E (the Greek question mark) are left out on purpose of the XML grammar, as are the
// surrogates above 0xD7FF. Joining neighbouring ranges would accept them.
bool IsNameStartChar(char32_t c) {
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Seconds with one digit of tenths, as the script writes them: 1500 ms as "1.5s".
std::string Seconds(uint64_t ms) {
    // Tenths are cut off, not rounded: 1999 ms gives 1999 / 1000 = 1 and 1999 / 100 % 10 = 9, so
    // "1.9s".
    return std::to_string(ms / 1000) + "." + std::to_string(ms / 100 % 10) + "s";
}

// The name of a node's kind in a sentence: the fixed label where the kind has one.
const char* KindName(NodeKind k) {
    switch (k) {
    case NodeKind::Region:
        return "Region";
    case NodeKind::Area:
        return "Area";
    case NodeKind::Image:
        return "image";
    case NodeKind::Text:
        return "text";
    default:
        break;
    }
    // The pointer is read at once, so FixedLabel has to return an empty string, not null, for a
    // kind without a fixed label.
    const char* fixed = FixedLabel(k);
    if (*fixed != '\0')
        return fixed;
    return IsClip(k) ? "clip" : "unknown";
}

// Where the walk is, for the nodes it visits.
enum class Zone : uint8_t {
    Outside, // not in the Body's subtree
    Body,    // in the Body, written by the script
    InClip,  // a child of a clip in the Body: the script writes nothing below a clip
    Skipped, // below a node the script leaves out: not looked at
};

// The walk shared by the checker and the media collection: every node in pre-order with its
// index and zone, and the number of anchors above it inside the Body. visit returns the zone
// of the node's children.
template <typename Visit> void WalkZones(const PresentationTree& tree, Visit&& visit) {
    // The code below reads the root, so an empty tree has to leave here; visit is then not called
    // at all.
    if (tree.Empty())
        return;
    const NodeId body = GetBodyNode(tree);
    struct Frame {
        NodeId node;
        uint32_t next, count;
        Zone childZone;
        uint32_t anchors; // anchors above the children, inside the Body
    };
    std::vector<Frame> stack;
    uint32_t index = 0;
    // Handles one node on arrival: asks visit for the children's zone, counts the node, and pushes
    // a frame if it has children. The Body node itself is not passed to visit, yet it still takes
    // an index. Children of a Skipped node are walked as well, which keeps the indices equal to a
    // plain pre-order count of the whole tree.
    auto enter = [&](NodeId n, Zone zone, uint32_t anchors) {
        Zone childZone;
        if (n == body)
            childZone = Zone::Body;
        else
            childZone = visit(n, index, zone, anchors);
        ++index;
        const uint32_t count = tree.ChildCount(n);
        if (count != 0) {
            // Tests the node's own zone, not its children's. An anchor entered with 0 anchors
            // above it hands 1 to its children, so an anchor at any depth below it sees at least
            // 1; other containers pass the count on unchanged.
            const bool anchor = zone == Zone::Body && tree.Kind(n) == NodeKind::Anchor;
            stack.push_back({n, 0, count, childZone, anchors + (anchor ? 1u : 0u)});
        }
    };
    enter(tree.Root(), Zone::Outside, 0);
    // The stack is explicit, so a deep tree costs heap memory and not call depth.
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.count) {
            stack.pop_back();
            continue;
        }
        // The position moves on before the child is entered, so when this frame is on top again it
        // continues with the next sibling.
        const NodeId child = tree.Child(f.node, f.next++);
        const Zone zone = f.childZone;
        const uint32_t anchors = f.anchors;
        enter(child, zone, anchors); // may move the stack: f is not used after this
    }
}

} // namespace

ProblemSeverity SeverityOf(ProblemCode code) {
    switch (code) {
    case ProblemCode::AnchorWithoutReference:
    case ProblemCode::UnknownRegion:
    case ProblemCode::InvalidRegionId:
    case ProblemCode::DuplicateRegionId:
    case ProblemCode::NestedAnchor:
        return ProblemSeverity::Error;
    case ProblemCode::UnusedRegion:
        return ProblemSeverity::Info;
    // A code not listed above counts as a warning, so a new error or info code needs its own case
    // here.
    default:
        return ProblemSeverity::Warning;
    }
}

const char* CodeName(ProblemCode code) {
    switch (code) {
    case ProblemCode::AnchorWithoutReference:
        return "anchor-without-reference";
    case ProblemCode::EmptyContainer:
        return "empty-container";
    case ProblemCode::UnknownRegion:
        return "unknown-region";
    case ProblemCode::InvalidRegionId:
        return "invalid-region-id";
    case ProblemCode::DuplicateRegionId:
        return "duplicate-region-id";
    case ProblemCode::NestedAnchor:
        return "nested-anchor";
    case ProblemCode::UnwrittenNode:
        return "unwritten-node";
    case ProblemCode::ClipOutsideBody:
        return "clip-outside-body";
    case ProblemCode::ClipTimes:
        return "clip-times";
    case ProblemCode::ZeroDuration:
        return "zero-duration";
    case ProblemCode::RegionOutsidePlayer:
        return "region-outside-player";
    case ProblemCode::UnusedRegion:
        return "unused-region";
    case ProblemCode::MissingMedia:
        return "missing-media";
    }
    return "";
}

const char* SeverityName(ProblemSeverity severity) {
    switch (severity) {
    case ProblemSeverity::Error:
        return "error";
    case ProblemSeverity::Warning:
        return "warning";
    case ProblemSeverity::Info:
        return "info";
    }
    return "";
}

bool FileExistsOnDisk(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, and any failure
    // reads as "not there". status follows symbolic links, so a link with no target gives false.
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

namespace {

// Answers existence questions from a cache of folder listings. A folder is read on the first
// question about it and not again, so files that come or go later are not noticed by the same
// listing. Exists changes the cache without a lock, so one listing serves one thread at a time.
class FolderListing {
  public:
    bool Exists(const std::string& path) {
        const size_t slash = path.rfind('/');
        // The slash stays with the folder, so "/a.rm" is looked up in "/" and not in an empty
        // path. "media/a.rm" splits into "media/" and "a.rm"; a bare name belongs to the current
        // folder. Only '/' is searched for, as LocalMediaPath has already turned backslashes
        // round.
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // A directory listing does not contain ".", ".." or an empty name (a path ending in a
        // slash), so these go to the file system directly.
        if (name.empty() || name == "." || name == "..")
            return FileExistsOnDisk(path);
        auto it = folders_.find(folder);
        if (it == folders_.end())
            it = folders_.emplace(folder, Read(folder)).first;
        const Folder& f = it->second;
        if (!f.listed)
            return FileExistsOnDisk(path);
        if (f.files.count(name) != 0)
            return true;
        // The listing shows that the link is there, not what it leads to, so the target still has
        // to be looked up. Links to folders and broken links give false this way.
        return f.links.count(name) != 0 && FileExistsOnDisk(path);
    }

  private:
    struct Folder {
        bool listed = false; // false: ask the file system for each file
        std::unordered_set<std::string> files, links;
    };
    static Folder Read(const std::string& folder) {
        namespace fs = std::filesystem;
        Folder f;
        std::error_code ec;
        const auto status = fs::status(folder, ec);
        // An error from status is treated like a missing folder: the empty result is marked as
        // listed, and later questions about this folder answer false without a look-up.
        if (ec || !fs::exists(status)) {
            f.listed = true; // a missing folder holds nothing
            return f;
        }
        fs::directory_iterator it(folder, ec);
        if (ec)
            return f;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec)
                return Folder{};
            // symlink_status describes the entry itself; status would follow a link and hide that
            // it is one. Folders go into neither set, so Exists answers false for them, as
            // FileExistsOnDisk does.
            const fs::file_type type = it->symlink_status(ec).type();
            if (ec)
                return Folder{};
            std::string name = it->path().filename().string();
            if (type == fs::file_type::symlink)
                f.links.insert(std::move(name));
            else if (type != fs::file_type::directory)
                f.files.insert(std::move(name));
        }
        f.listed = true;
        return f;
    }
    std::unordered_map<std::string, Folder> folders_;
};

} // namespace

FileExists FolderListingFileExists() {
    // Copies of the returned function share this one listing, so a folder read through one copy is
    // known to the others. The shared pointer keeps it alive as long as any copy exists.
    auto listing = std::make_shared<FolderListing>();
    return [listing](const std::string& path) { return listing->Exists(path); };
}

bool IsXmlName(std::string_view text) {
    if (text.empty())
        return false;
    size_t i = 0;
    bool first = true;
    while (i < text.size()) {
        char32_t c;
        // DecodeUtf8 has to move i past the character it reads, since nothing else in the loop
        // advances it.
        if (!DecodeUtf8(text, i, c))
            return false;
        if (first ? !IsNameStartChar(c) : !IsNameChar(c))
            return false;
        first = false;
    }
    return true;
}

std::string DocumentFolder(std::string_view documentPath) {
    const size_t at = documentPath.find_last_of("/\\");
    // The last separator is dropped, and LocalMediaPath adds one again when it joins:
    // "shows/a.smi" gives "shows".
    return at == std::string_view::npos ? std::string() : std::string(documentPath.substr(0, at));
}

std::optional<std::string> LocalMediaPath(std::string_view location, std::string_view localBase,
                                          std::string_view documentFolder) {
    if (HasUrlScheme(location))
        return std::nullopt;
    std::string path;
    // A leading backslash counts as absolute here, so "\clips\a.rm" becomes "/clips/a.rm" and is
    // not joined to a base.
    if (IsAbsoluteLocation(location) || (!location.empty() && location.front() == '\\')) {
        path = location;
    } else {
        const std::string_view base = localBase.empty() ? documentFolder : localBase;
        if (base.empty())
            return std::nullopt;
        path = base;
        // A base that already ends in either separator gets no second one. Base "media" with
        // location "a\b.rm" becomes "media/a\b.rm" here and "media/a/b.rm" after the replacement
        // below.
        if (path.back() != '/' && path.back() != '\\')
            path += '/';
        path += location;
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::vector<Problem> CheckPresentation(const CheckInputs& in, const FileExists& fileExists) {
    // Both pointers in the inputs default to null and are followed here unchecked, so the caller
    // must set the tree and the regions.
    const PresentationTree& tree = *in.tree;
    const std::vector<CSmilRegion>& regions = *in.regions;
    std::vector<Problem> out;

    // Region names to whether a clip in the Body names them.
    std::unordered_map<std::string_view, bool> used;
    // The keys are views into the region names, so the region list must not change during the
    // call. Regions with the same name share one entry, and a clip naming it marks them all as
    // used.
    used.reserve(regions.size() * 2);
    for (const CSmilRegion& r : regions)
        used.emplace(r.name, false);

    auto add = [&](ProblemCode code, NodeId n, uint32_t index) {
        out.push_back({code, n, index, kNoRegion, {}});
    };
    WalkZones(tree, [&](NodeId n, uint32_t index, Zone zone, uint32_t anchors) -> Zone {
        const NodeKind kind = tree.Kind(n);
        switch (zone) {
        case Zone::Skipped:
            return Zone::Skipped;
        case Zone::InClip:
            // Only the top node of an unwritten subtree is reported; returning Skipped keeps its
            // descendants silent.
            add(ProblemCode::UnwrittenNode, n, index);
            return Zone::Skipped;
        case Zone::Outside:
            if (IsClip(kind))
                add(ProblemCode::ClipOutsideBody, n, index);
            // The zone carries on downwards, so a clip at any depth outside the Body is reported.
            return Zone::Outside;
        case Zone::Body:
            break;
        }
        if (IsContainer(kind)) {
            const bool anchor = kind == NodeKind::Anchor;
            // The checks on one node must add their problems in the order of the ProblemCode
            // enumerators, because MergeProblems relies on it. An empty anchor inside another one,
            // still labelled kAnchorLabel, gives AnchorWithoutReference, EmptyContainer and
            // NestedAnchor, in that order.
            if (anchor && tree.Label(n) == kAnchorLabel)
                add(ProblemCode::AnchorWithoutReference, n, index);
            if (!tree.HasChildren(n))
                add(ProblemCode::EmptyContainer, n, index);
            if (anchor && anchors > 0)
                add(ProblemCode::NestedAnchor, n, index);
            return Zone::Body;
        }
        if (!IsClip(kind)) {
            add(ProblemCode::UnwrittenNode, n, index);
            return Zone::Skipped;
        }
        const std::string_view label = tree.Label(n);
        // A clip whose label has no region part is not checked against the regions and marks none
        // as used.
        if (const std::string_view region = RegionPart(label); !region.empty()) {
            const auto it = used.find(region);
            if (it == used.end())
                add(ProblemCode::UnknownRegion, n, index);
            else
                it->second = true;
        }
        const uint32_t data = tree.Data(n);
        if (IsStreamClip(kind)) {
            // An end of 0 means that no end is set. Equal times are reported too: begin 5000 and
            // end 5000 leave nothing to play.
            const uint32_t end = ClipEndMs(data);
            if (end != 0 && end <= ClipBeginMs(data))
                add(ProblemCode::ClipTimes, n, index);
        } else if (data == 0 || data == UINT32_MAX) {
            // For a clip that is not a stream, data is the duration itself, and both 0 and
            // UINT32_MAX count as having none.
            add(ProblemCode::ZeroDuration, n, index);
        }
        // An empty function tests false, which is how a caller leaves the media check out. A
        // location without a local path is passed over, not reported as missing.
        if (fileExists) {
            auto path = LocalMediaPath(LocationPart(label), in.localBase, in.documentFolder);
            if (path && !fileExists(*path))
                out.push_back({ProblemCode::MissingMedia, n, index, kNoRegion, std::move(*path)});
        }
        return Zone::InClip;
    });

    std::unordered_map<std::string_view, uint32_t> seen;
    seen.reserve(regions.size() * 2);
    for (uint32_t i = 0; i < regions.size(); ++i) {
        const CSmilRegion& r = regions[i];
        // Hides the outer add: these problems carry a region index and no node, which makes
        // OnRegion true.
        auto add = [&](ProblemCode code) { out.push_back({code, kNoNode, 0, i, {}}); };
        if (!IsXmlName(r.name))
            add(ProblemCode::InvalidRegionId);
        // emplace fails when the name is already there, so the first holder stays clean of this
        // problem and the later ones get it: for names a, b, a only index 2 is reported.
        if (!seen.emplace(r.name, i).second)
            add(ProblemCode::DuplicateRegionId);
        // Widened before adding, so a large sum is compared and does not wrap to a small one. In a
        // player 320 wide, left 200 with width 120 ends at 320 and fits; width 121 is reported. A
        // player size of 0 switches off the test for that side.
        const uint64_t right = uint64_t{r.left} + r.width;
        const uint64_t bottom = uint64_t{r.top} + r.height;
        if ((in.player.width != 0 && right > in.player.width) ||
            (in.player.height != 0 && bottom > in.player.height))
            add(ProblemCode::RegionOutsidePlayer);
        // at cannot throw here: each region's name was entered in the map before the walk.
        if (!used.at(r.name))
            add(ProblemCode::UnusedRegion);
    }
    return out;
}

std::vector<MediaFile> CollectMediaFiles(const CheckInputs& in) {
    const PresentationTree& tree = *in.tree;
    std::vector<MediaFile> files;
    WalkZones(tree, [&](NodeId n, uint32_t index, Zone zone, uint32_t) -> Zone {
        // The zones and clip tests have to match those in CheckPresentation; otherwise the
        // two-step media check would give other results than passing fileExists directly.
        if (zone != Zone::Body)
            return zone == Zone::Outside ? Zone::Outside : Zone::Skipped;
        const NodeKind kind = tree.Kind(n);
        if (IsContainer(kind))
            return Zone::Body;
        if (!IsClip(kind))
            return Zone::Skipped;
        if (auto path =
                LocalMediaPath(LocationPart(tree.Label(n)), in.localBase, in.documentFolder))
            files.push_back({n, index, std::move(*path)});
        return Zone::Skipped;
    });
    return files;
}

std::vector<Problem> FindMissingMedia(const std::vector<MediaFile>& files,
                                      const FileExists& fileExists) {
    std::vector<Problem> out;
    // Works on the collected list alone, without the tree. fileExists is called untested, so
    // unlike in CheckPresentation it must not be empty. The order of files is kept, as
    // MergeProblems needs it.
    for (const MediaFile& f : files)
        if (!fileExists(f.path))
            out.push_back({ProblemCode::MissingMedia, f.node, f.index, kNoRegion, f.path});
    return out;
}

std::vector<Problem> MergeProblems(std::vector<Problem> structural, std::vector<Problem> media) {
    // With no media problems the first list is already the answer and is handed back as it is.
    if (media.empty())
        return structural;
    // Node problems come first in pre-order, each node's in code order; region problems
    // follow in region order.
    auto before = [](const Problem& a, const Problem& b) {
        if (a.OnRegion() != b.OnRegion())
            return !a.OnRegion();
        if (a.OnRegion())
            return a.region < b.region;
        if (a.index != b.index)
            return a.index < b.index;
        return a.code < b.code;
    };
    std::vector<Problem> out;
    out.reserve(structural.size() + media.size());
    // std::merge needs both inputs sorted by the same rule and takes from the first list on a tie.
    // MissingMedia is the last code, so it lands after the node's other problems: ClipTimes at
    // index 4, then MissingMedia at index 4, then index 5. The move iterators hand the path
    // strings over instead of copying them.
    std::merge(std::make_move_iterator(structural.begin()),
               std::make_move_iterator(structural.end()), std::make_move_iterator(media.begin()),
               std::make_move_iterator(media.end()), std::back_inserter(out), before);
    return out;
}

namespace {

// The path of the steps given from the top (the root's child) down.
std::string JoinPath(const PresentationTree& tree, const NodeId* steps, size_t count) {
    std::string s;
    auto step = [&](NodeId n) {
        if (!s.empty())
            s += kPathStep;
        s += tree.Label(n);
    };
    // The extra 1 avoids a gap that would stand for a single step: 7 steps are written out, while
    // 8 become steps 1 and 2, the gap, and steps 5 to 8.
    if (count <= kPathHead + kPathTail + 1) {
        for (size_t i = 0; i < count; ++i)
            step(steps[i]);
        return s;
    }
    for (size_t i = 0; i < kPathHead; ++i)
        step(steps[i]);
    s += kPathStep;
    s += kPathGap;
    for (size_t i = count - kPathTail; i < count; ++i)
        step(steps[i]);
    return s;
}

} // namespace

std::string NodePath(const PresentationTree& tree, NodeId node) {
    if (!tree.IsValid(node))
        return {};
    // The root is left out of other nodes' paths, so its own path would be empty; it gets its
    // label instead.
    if (tree.Parent(node) == kNoNode)
        return std::string(tree.Label(node));
    std::vector<NodeId> up;
    // Climbs from the node and stops before the root, so the steps come out bottom first and are
    // reversed for JoinPath.
    for (NodeId n = node; tree.Parent(n) != kNoNode; n = tree.Parent(n))
        up.push_back(n);
    std::reverse(up.begin(), up.end());
    return JoinPath(tree, up.data(), up.size());
}

std::vector<std::string> ProblemPlaces(const std::vector<Problem>& problems,
                                       const PresentationTree& tree,
                                       const std::vector<CSmilRegion>& regions) {
    std::vector<std::string> places(problems.size());
    // Node problems come in pre-order: one walk keeps the chain of ancestors, so that a path
    // costs its shown steps only, however deep the node lies.
    size_t next = 0;
    // Region problems follow the node problems in the checker's order, so this reaches the end
    // when there are no node problems, and the walk is then saved.
    while (next < problems.size() && problems[next].OnRegion())
        ++next;
    if (next < problems.size() && !tree.Empty()) {
        std::vector<NodeId> chain;
        uint32_t index = 0;
        tree.ForEachInSubtree(tree.Root(), [&](NodeId n, uint32_t depth) {
            // Shrinking to the current depth drops what is left of a deeper branch, so chain holds
            // exactly the path from the root to n.
            chain.resize(depth + 1);
            chain[depth] = n;
            // A loop, because one node can have several problems with the same index. Problems and
            // nodes advance together, so a list out of pre-order would leave later places empty.
            while (next < problems.size() && !problems[next].OnRegion() &&
                   problems[next].index == index) {
                // chain[0] is the root, so the path starts one entry further on and has depth
                // steps: at depth 3 it is chain[1] to chain[3].
                places[next] = depth == 0 ? std::string(tree.Label(n))
                                          : JoinPath(tree, chain.data() + 1, depth);
                ++next;
            }
            ++index;
        });
    }
    for (size_t i = 0; i < problems.size(); ++i)
        if (problems[i].OnRegion())
            places[i] = ProblemPlace(problems[i], tree, regions);
    return places;
}

std::string ProblemPlace(const Problem& p, const PresentationTree& tree,
                         const std::vector<CSmilRegion>& regions) {
    if (p.OnRegion())
        return p.region < regions.size() ? regions[p.region].name : std::string();
    return NodePath(tree, p.node);
}

std::string ProblemMessage(const Problem& p, const PresentationTree& tree,
                           const std::vector<CSmilRegion>& regions,
                           const PlayerAttributes& player) {
    // Node and region are both checked again before use, since the tree or the region list may
    // have changed after the check; the cases below fall back to general words or empty text.
    const bool haveNode = !p.OnRegion() && tree.IsValid(p.node);
    const bool haveRegion = p.OnRegion() && p.region < regions.size();
    const NodeKind kind = haveNode ? tree.Kind(p.node) : NodeKind::Script;
    const std::string label = haveNode ? std::string(tree.Label(p.node)) : std::string();
    const CSmilRegion* r = haveRegion ? &regions[p.region] : nullptr;
    switch (p.code) {
    case ProblemCode::AnchorWithoutReference:
        return "The anchor has no hyperlink reference; the script leaves out its tags.";
    case ProblemCode::EmptyContainer:
        return std::string("The ") + (haveNode ? FixedLabel(kind) : "container") +
               " container is empty; the script writes nothing for it.";
    case ProblemCode::UnknownRegion:
        return "The clip plays in region '" + std::string(RegionPart(label)) +
               "', which the document does not have.";
    case ProblemCode::InvalidRegionId:
        return "The region name '" + (r ? r->name : std::string()) +
               "' is not a valid region id: it must be an XML name (no blanks, not "
               "beginning with a digit, hyphen or point).";
    case ProblemCode::DuplicateRegionId:
        return "An earlier region has the same name '" + (r ? r->name : std::string()) + "'.";
    case ProblemCode::NestedAnchor:
        return "The anchor lies inside another anchor; anchors cannot nest.";
    case ProblemCode::UnwrittenNode:
        // A clip standing directly in a Body container is written, so a clip with this code can
        // only be one below another clip.
        if (haveNode && !IsClip(kind))
            return std::string("A ") + KindName(kind) +
                   " node in the Body is not written to the script, nor anything below it.";
        return "A node below a clip is not written to the script, nor anything below it.";
    case ProblemCode::ClipOutsideBody:
        return "The clip lies outside the Body and is never published.";
    case ProblemCode::ClipTimes: {
        const uint32_t data = haveNode ? tree.Data(p.node) : 0;
        return "The clip end (" + Seconds(ClipEndMs(data)) + ") is not after the clip begin (" +
               Seconds(ClipBeginMs(data)) + ").";
    }
    case ProblemCode::ZeroDuration:
        return std::string("The ") + (haveNode ? KindName(kind) : "clip") +
               " has no duration: it shows for no time at all.";
    case ProblemCode::RegionOutsidePlayer: {
        if (!r)
            return "The region reaches beyond the player window.";
        std::string s = "The region reaches beyond the player window:";
        const uint64_t right = uint64_t{r->left} + r->width;
        const uint64_t bottom = uint64_t{r->top} + r->height;
        // Says whether the width part was left out, which decides between a blank and "; " before
        // the height part. The two tests repeat those in CheckPresentation, so the same player
        // must be passed for at least one part to appear.
        bool first = true;
        if (player.width != 0 && right > player.width) {
            s += " left + width is " + std::to_string(right) + ", the player is " +
                 std::to_string(player.width) + " wide";
            first = false;
        }
        if (player.height != 0 && bottom > player.height) {
            s += first ? " " : "; ";
            s += "top + height is " + std::to_string(bottom) + ", the player is " +
                 std::to_string(player.height) + " high";
        }
        return s + ".";
    }
    case ProblemCode::UnusedRegion:
        return "No clip in the Body plays in this region.";
    case ProblemCode::MissingMedia:
        return "The media file '" + p.path + "' does not exist.";
    }
    return {};
}

ProblemCounts CountProblems(const std::vector<Problem>& problems) {
    ProblemCounts c;
    for (const Problem& p : problems) {
        // Goes through SeverityOf, so the totals follow any change of severity made there.
        switch (SeverityOf(p.code)) {
        case ProblemSeverity::Error:
            ++c.errors;
            break;
        case ProblemSeverity::Warning:
            ++c.warnings;
            break;
        case ProblemSeverity::Info:
            ++c.infos;
            break;
        }
    }
    return c;
}

} // namespace kelvane
