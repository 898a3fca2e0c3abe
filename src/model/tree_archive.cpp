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

// Refuses record i when it cannot be placed by its level.
void CheckLevel(const TreeRecord& r, uint32_t i) {
    if (r.level < 0)
        throw ArchiveError("the presentation tree holds a node at a negative level");
    if (i == 0 && r.level != 0)
        throw ArchiveError("the presentation tree does not begin with its root");
    if (i > 0 && r.level == 0)
        throw ArchiveError("the presentation tree holds more than one root");
}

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
    CheckLevel(r, i);
    return r;
}

int32_t LoadI32(const char* p) {
    return static_cast<int32_t>(LoadLittleEndian<uint32_t>(p));
}

// Reads the record at p, when it lies wholly before end and both its texts are shorter
// than 255 bytes (a one-byte length, as nearly every record has), and moves p past it;
// its texts are views of those bytes. False, with p left as it was, for any other record:
// it is read through the reader instead.
bool ParseShortRecord(const char*& p, const char* end, TreeRecord& r, std::string_view& location,
                      std::string_view& region) {
    const char* q = p;
    if (end - q < 9)
        return false;
    r.level = LoadI32(q);
    r.kind = LoadI32(q + 4);
    size_t n = static_cast<unsigned char>(q[8]);
    q += 9;
    if (n == 0xFF || static_cast<size_t>(end - q) < n + 1)
        return false;
    location = std::string_view(q, n);
    q += n;
    n = static_cast<unsigned char>(*q++);
    if (n == 0xFF || static_cast<size_t>(end - q) < n + 12)
        return false;
    region = std::string_view(q, n);
    q += n;
    r.duration = LoadI32(q);
    r.clipBegin = LoadI32(q + 4);
    r.clipEnd = LoadI32(q + 8);
    p = q + 12;
    return true;
}

// Builds the node of record r, its label region + separator + location (location alone when
// the region is empty).
void AddRecord(PresentationTree::Builder& builder, const TreeRecord& r, bool oldKinds,
               std::string_view region, std::string_view location) {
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
    const std::string_view separator = region.empty() ? std::string_view() : kClipSeparator;
    if (builder.AddJoined(depth, static_cast<NodeKind>(kind), data, region, separator, location,
                          true) == kNoNode)
        throw ArchiveError("the presentation tree cannot be rebuilt");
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
    uint32_t i = 0;
    while (i < count) {
        // The records whose bytes are all at hand are read in place, their texts copied once,
        // into the tree; the first one that is not goes through the reader, which reads on.
        // The reader moves past each record before it is placed, so that a refusal finds it
        // where a record read through it would leave it.
        const std::string_view at = ar.Buffered();
        const char* p = at.data();
        const char* const end = p + at.size();
        TreeRecord r;
        std::string_view region, loc;
        for (const char* from = p; i < count && ParseShortRecord(p, end, r, loc, region);
             from = p) {
            ar.Skip(static_cast<size_t>(p - from));
            CheckLevel(r, i);
            AddRecord(builder, r, oldKinds, region, loc);
            ++i;
        }
        if (i == count)
            break;
        r = ReadTreeRecord(ar, i, label, location);
        AddRecord(builder, r, oldKinds, {}, label);
        ++i;
    }
}

} // namespace kelvane
