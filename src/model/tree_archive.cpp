#include "model/tree_archive.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/little_endian.h"
#include "model/document.h"
#include "model/labels.h"
#include "model/tree_ops.h"

namespace kelvane {

namespace {

// The smallest record: five 32-bit numbers and two empty texts (one length byte each).
constexpr size_t kMinRecordBytes = 5 * 4 + 2;
constexpr int32_t kNotSet = -1;

// Splits a label at its first " - " without copying it.
void SplitClipLabel(std::string_view label, std::string_view& region, std::string_view& location) {
    size_t p = label.find(kClipSeparator);
    if (p == std::string_view::npos) {
        region = {};
        location = label;
    } else {
        region = label.substr(0, p);
        location = label.substr(p + kClipSeparator.size());
    }
}

void WriteRecord(const PresentationTree& tree, ArchiveWriter& ar, NodeId n, int32_t level) {
    const NodeKind kind = tree.Kind(n);
    const uint32_t data = tree.Data(n);
    std::string_view region, location;
    SplitClipLabel(tree.Label(n), region, location);
    // The numbers before and after the two texts go in as one block each.
    char head[8];
    StoreLittleEndian(head, static_cast<uint32_t>(level));
    StoreLittleEndian(head + 4, static_cast<uint32_t>(static_cast<int32_t>(kind)));
    ar.WriteBytes(std::string_view(head, sizeof head));
    ar.WriteString(location);
    ar.WriteString(region);
    const bool stream = IsStreamClip(kind);
    char tail[12];
    StoreLittleEndian(tail, IsTimedClip(kind) ? data : static_cast<uint32_t>(kNotSet));
    StoreLittleEndian(tail + 4, stream ? ClipBeginMs(data) : static_cast<uint32_t>(kNotSet));
    StoreLittleEndian(tail + 8, stream ? ClipEndMs(data) : static_cast<uint32_t>(kNotSet));
    ar.WriteBytes(std::string_view(tail, sizeof tail));
}

// Old files numbered the media kinds without the Region, Sequence and Parallel gap of today:
// old 7..10 are now 9..12 and old 11 and 12 are now 14 and 15.
int32_t ConvertOldKind(int32_t kind) {
    // Wraps like the 32-bit arithmetic of the files' own era rather than overflowing.
    auto add = [](int32_t k, uint32_t n) {
        return static_cast<int32_t>(static_cast<uint32_t>(k) + n);
    };
    if (kind > 10)
        return add(kind, 3);
    if (kind > 6)
        return add(kind, 2);
    return kind;
}

// Mutes the tree's observers while the tree is rebuilt; they hear of it once, as a reset,
// also when the rebuild fails half-way.
class ResetScope {
  public:
    explicit ResetScope(PresentationTree& tree) : tree_(tree) { tree_.MuteNotices(); }
    ~ResetScope() { tree_.UnmuteNotices(); }
    ResetScope(const ResetScope&) = delete;
    ResetScope& operator=(const ResetScope&) = delete;

  private:
    PresentationTree& tree_;
};

} // namespace

void SaveTreeRecords(const PresentationTree& tree, ArchiveWriter& ar) {
    if (tree.Empty())
        throw ArchiveError("there is no presentation tree to save");
    size_t count = tree.NodeCount();
    if (count > INT32_MAX)
        throw ArchiveError("the presentation tree has too many nodes");
    ar.Reserve(ar.Size() + count * (kMinRecordBytes + 16) + 64);
    ar.WriteU32(static_cast<uint32_t>(count));

    // Pre-order: a node, then its children, then its next sibling; the level is the depth.
    NodeId n = tree.Root();
    int32_t level = 0;
    while (n != kNoNode) {
        WriteRecord(tree, ar, n, level);
        if (tree.HasChildren(n)) {
            n = tree.FirstChild(n);
            ++level;
            continue;
        }
        // Climb until a node with a later sibling; the root has none, which ends the walk.
        while (n != kNoNode) {
            NodeId next = tree.NextSibling(n);
            if (next != kNoNode) {
                n = next;
                break;
            }
            n = tree.Parent(n);
            --level;
        }
    }
}

namespace {

struct TreeRecord {
    int32_t level, kind;
    int32_t duration, clipBegin, clipEnd;
};

// Reads record i, its label put together in `label` (location is scratch room), and refuses
// what cannot be placed. The location is copied before the region is read, since reading
// may refill the reader's buffer under the view of it.
TreeRecord ReadTreeRecord(ArchiveReader& ar, uint32_t i, std::string& label,
                          std::string& location) {
    TreeRecord r;
    r.level = ar.ReadI32();
    r.kind = ar.ReadI32();
    location.assign(ar.ReadStringView());
    const std::string_view region = ar.ReadStringView();
    label.clear();
    if (!region.empty()) {
        label += region;
        label += kClipSeparator;
    }
    label += location;
    r.duration = ar.ReadI32();
    r.clipBegin = ar.ReadI32();
    r.clipEnd = ar.ReadI32();
    if (r.level < 0)
        throw ArchiveError("the presentation tree holds a node at a negative level");
    if (i == 0 && r.level != 0)
        throw ArchiveError("the presentation tree does not begin with its root");
    if (i > 0 && r.level == 0)
        throw ArchiveError("the presentation tree holds more than one root");
    return r;
}

} // namespace

void LoadTreeRecords(PresentationTree& tree, ArchiveReader& ar, uint32_t fileVersion) {
    ResetScope reset(tree);
    tree.Clear();

    uint32_t count = ar.ReadU32();
    if (count == 0)
        throw ArchiveError("the document holds no presentation tree");
    if (count > ar.Remaining() / kMinRecordBytes)
        throw ArchiveError("the node count exceeds what the document stream holds");
    // The labels are at most the records' texts plus a separator each; the room is only taken
    // as it is filled, and beyond a bound the label store grows by blocks.
    constexpr uint64_t kMaxLabelRoom = uint64_t{256} << 20;
    const uint64_t texts = ar.Remaining() - uint64_t{count} * kMinRecordBytes;
    PresentationTree::Builder builder(
        tree, count,
        static_cast<size_t>(
            std::min(texts + uint64_t{count} * kClipSeparator.size(), kMaxLabelRoom)));

    const bool oldKinds = fileVersion < kVersionNewKinds;
    std::string label, location;
    for (uint32_t i = 0; i < count; ++i) {
        const TreeRecord r = ReadTreeRecord(ar, i, label, location);
        int32_t kind = r.kind;
        if (oldKinds)
            kind = ConvertOldKind(kind);
        // A kind outside 0..15 (a foreign file) is kept as it is: it has no element in the
        // script and no picture of its own, but the document keeps its bytes.

        uint32_t data = 0;
        if (r.duration != kNotSet)
            data = static_cast<uint32_t>(r.duration);
        if (r.clipBegin != kNotSet)
            data = WithClipBegin(data, static_cast<uint32_t>(r.clipBegin));
        if (r.clipEnd != kNotSet)
            data = WithClipEnd(data, static_cast<uint32_t>(r.clipEnd));

        // A later sibling of the previous node or of one of its ancestors, or one level
        // deeper than the previous node whatever deeper level the record names. Every node
        // is expanded after a load.
        const uint32_t depth = std::min(static_cast<uint32_t>(r.level), builder.Depth());
        if (builder.Add(depth, static_cast<NodeKind>(kind), data, label, true) == kNoNode)
            throw ArchiveError("the presentation tree cannot be rebuilt");
    }
}

} // namespace kelvane
